package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Function;
import org.junit.jupiter.api.Test;

/** Many threads sharing one reasoner get the answers of a serial run. */
class SharedReasonerTest {
    static final long TOP = 1, BOTTOM = 2;
    static final int CONCEPTS = 40, INDIVIDUALS = 60, THREADS = 16, CALLS_PER_THREAD = 250;
    static final long FIRST_CONCEPT = 10, FIRST_ROLE = 500, FIRST_INDIVIDUAL = 1000, SCRATCH = 5000;

    /** A tree of primitive concepts with a few disjoint siblings, and random individuals over it. */
    static Terminology generated(Random random) {
        Terminology.Builder t = Terminology.builder(TOP, BOTTOM);
        for (int i = 0; i < CONCEPTS; i++) {
            DescriptionBuilder d = new DescriptionBuilder();
            if (i > 0) {
                d.atom(FIRST_CONCEPT + (i - 1) / 2);
            }
            if (i % 7 == 2) {
                d.not(FIRST_CONCEPT + i + 1);
            }
            if (i % 5 == 3) {
                d.atLeast(FIRST_ROLE + i % 3, 1 + i % 4);
            }
            t.primitive(FIRST_CONCEPT + i, d.content());
        }
        for (int i = 0; i < INDIVIDUALS; i++) {
            t.individual(FIRST_INDIVIDUAL + i, randomDescription(random, 2));
        }
        return t.build();
    }

    static DescriptionContent randomDescription(Random random, int depth) {
        DescriptionBuilder d = new DescriptionBuilder();
        for (int k = random.nextInt(4); k > 0; k--) {
            d.atom(FIRST_CONCEPT + random.nextInt(CONCEPTS));
        }
        if (random.nextInt(3) == 0) {
            d.not(FIRST_CONCEPT + random.nextInt(CONCEPTS));
        }
        if (random.nextBoolean()) {
            d.atLeast(FIRST_ROLE + random.nextInt(3), 1 + random.nextInt(4));
        }
        if (random.nextInt(3) == 0) {
            d.atMost(FIRST_ROLE + random.nextInt(3), random.nextInt(4));
        }
        if (depth > 0 && random.nextInt(3) == 0) {
            d.all(FIRST_ROLE + random.nextInt(3), randomDescription(random, depth - 1));
        }
        return d.content();
    }

    /** One call of a mixed workload, answered as text so that runs can be compared. */
    static Function<Reasoner, String> call(Random random) {
        long a = FIRST_INDIVIDUAL + random.nextInt(INDIVIDUALS);
        long b = FIRST_INDIVIDUAL + random.nextInt(INDIVIDUALS);
        long c = FIRST_CONCEPT + random.nextInt(CONCEPTS);
        long e = FIRST_CONCEPT + random.nextInt(CONCEPTS);
        switch (random.nextInt(10)) {
            case 0: return r -> "subsumes " + r.subsumes(c, e) + " " + r.isSatisfiable(c);
            case 1: return r -> "instance " + r.isInstance(a, c) + " " + r.isConsistent(a);
            case 2: return r -> "compatible " + r.isCompatible(a, b);
            case 3: return r -> {
                try (AbductionResult x = r.abduction(a, b)) {
                    return "abduction " + x.hypothesis().content() + " " + x.penalty();
                }
            };
            case 4: return r -> {
                try (AbductionResult x = r.bonus(a, b)) {
                    return "bonus " + x.hypothesis().content() + " " + x.penalty();
                }
            };
            case 5: return r -> {
                try (ContractionResult x = r.contraction(a, b)) {
                    return "contraction " + x.keep().content() + " " + x.giveUp().content() + " " + x.penalty();
                }
            };
            case 6: return r -> {
                try (CoveringResult x = r.covering(a)) {
                    return "covering " + x.selected().keySet() + " " + x.uncovered().content();
                }
            };
            case 7: return r -> {
                try (SemanticDescription x = r.difference(a, b)) {
                    return "difference " + x.content() + " " + r.maxPenalty(a);
                }
            };
            case 8: return r -> "descriptions " + r.individualDescription(a).content() + " "
                                + r.conceptDescription(c).content();
            default: return r -> {
                SemanticDescription x = r.individualDescription(a);
                SemanticDescription y = r.individualDescription(b);
                return "descriptions " + r.isCompatible(x, y) + " " + r.subsumes(x, y) + " " + x.maxPenalty();
            };
        }
    }

    @Test
    void sixteenThreadsGetTheAnswersOfASerialRun() throws Exception {
        Random random = new Random(20261221);
        Terminology terminology = generated(random);
        List<Function<Reasoner, String>> calls = new ArrayList<>();
        for (int i = 0; i < THREADS * CALLS_PER_THREAD; i++) {
            calls.add(call(random));
        }
        List<String> serial = new ArrayList<>();
        try (Reasoner r = new Reasoner(terminology)) {
            for (Function<Reasoner, String> f : calls) {
                serial.add(f.apply(r));
            }
        }

        assertTrue(new java.util.HashSet<>(serial).size() > 500, "a workload of varied answers: " + new java.util.HashSet<>(serial).size());

        String[] shared = new String[calls.size()];
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try (Reasoner r = new Reasoner(terminology)) {
            List<Future<?>> done = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                final int thread = t;
                done.add(pool.submit(() -> {
                    long scratch = SCRATCH + thread;
                    for (int i = thread, k = 0; i < calls.size(); i += THREADS, k++) {
                        shared[i] = calls.get(i).apply(r);
                        // Writes between the reads: an individual of type 2 of this
                        // thread's own, which no call above reads or covers.
                        if (k % 2 == 0) {
                            r.loadIndividual(scratch, new DescriptionBuilder().atom(FIRST_CONCEPT + i % CONCEPTS)
                                    .content(), 2);
                        } else {
                            r.unloadIndividual(scratch);
                        }
                    }
                    return null;
                }));
            }
            for (Future<?> f : done) {
                f.get();
            }
        } finally {
            pool.shutdown();
        }
        for (int i = 0; i < calls.size(); i++) {
            assertEquals(serial.get(i), shared[i], "call " + i);
        }
    }
}
