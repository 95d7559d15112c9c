package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * A reasoner built from a packed terminology holds what one built through the
 * terminology's axiom provider holds, and a malformed array is refused.
 */
class PackedTerminologyTest {
    static final long TOP = 1, BOTTOM = 2;

    /**
     * Random terminologies (primitive and defined concepts, named
     * equivalences, told subsumers the terminology does not list, negations,
     * number and nested universal restrictions, individuals): the same
     * normal forms, hierarchy and individuals either way.
     */
    @Test
    void packedAndProviderBuiltReasonersAgree() {
        for (long seed = 0; seed < 150; seed++) {
            Terminology t = random(new Random(seed));
            try (Reasoner packed = new Reasoner(PackedTerminology.of(t), Reasoner.DEFAULT_MAX_NORMAL_FORM_SIZE);
                 Reasoner provided = new Reasoner(t.axiomProvider())) {
                assertEquals(answers(provided, t), answers(packed, t), "seed " + seed);
            }
        }
    }

    private static Map<String, Object> answers(Reasoner r, Terminology t) {
        Map<String, Object> out = new HashMap<>();
        r.tbox().forEach((c, d) -> out.put("concept " + c, d.content()));
        r.abox().forEach((i, d) -> out.put("individual " + i, d.content()));
        r.classify();
        for (long c : t.concepts().keySet()) {
            out.put("above " + c, r.superClasses(c, false));
            out.put("same " + c, r.equivalentClasses(c));
        }
        out.put("coherent", r.isCoherent());
        return out;
    }

    private static Terminology random(Random random) {
        Terminology.Builder b = Terminology.builder(TOP, BOTTOM);
        int n = 2 + random.nextInt(12);
        for (int i = 0; i < n; i++) {
            long c = 10 + i;
            List<Long> told = new ArrayList<>();
            DescriptionBuilder d = new DescriptionBuilder();
            for (int k = random.nextInt(3); k > 0 && i > 0; k--) {
                long up = 10 + random.nextInt(i);
                d.atom(up);
                told.add(up);
            }
            if (random.nextInt(5) == 0) {
                told.add(99L); // a told subsumer the terminology does not list
            }
            if (random.nextInt(4) == 0 && i > 0) {
                d.not(10 + random.nextInt(i));
            }
            fill(d, random, 2);
            List<Long> equivalent = random.nextInt(6) == 0 && i > 0 ? List.of(10L + random.nextInt(i)) : List.of();
            b.concept(new Terminology.Concept(c, d.content(), told, equivalent, random.nextInt(3) == 0));
        }
        for (int i = random.nextInt(4); i > 0; i--) {
            DescriptionBuilder d = new DescriptionBuilder().atom(10 + random.nextInt(n));
            fill(d, random, 1);
            b.individual(100 + i, d.content());
        }
        return b.build();
    }

    /** Number restrictions on roles 50 and 51, and universals with fillers of their own, to the depth. */
    private static void fill(DescriptionBuilder d, Random random, int depth) {
        if (random.nextBoolean()) {
            d.atLeast(50 + random.nextInt(2), 1 + random.nextInt(3));
        }
        if (random.nextInt(3) == 0) {
            d.atMost(50 + random.nextInt(2), random.nextInt(3));
        }
        if (depth > 0 && random.nextBoolean()) {
            DescriptionBuilder filler = new DescriptionBuilder().atom(10 + random.nextInt(3));
            fill(filler, random, depth - 1);
            d.all(50 + random.nextInt(2), filler.content());
        }
    }

    /** Arrays whose counts do not fit what follows, or that leave elements over, are refused whole. */
    @Test
    void malformedArraysAreRefused() {
        long[] empty = {0, 0, 0, 0, 0};
        long[] deep = new long[6 * 1002 + 5];
        for (int level = 0; level <= 1001; level++) {
            int at = 6 * level;
            deep[at + 4] = 1; // one universal: role, then the filler's description
            deep[at + 5] = 50;
        }
        List<List<long[]>> concepts = List.of(
                List.<long[]>of(new long[] {10, 0, 99}),                    // told count past the end
                List.<long[]>of(new long[] {10, 0, -1, 0, 0, 0, 0, 0, 0}),  // negative count
                List.<long[]>of(new long[] {10, 0, 0, 0, 0, 0, 0}),         // description cut short
                List.<long[]>of(concat(new long[] {10, 0, 0, 0}, empty, new long[] {7})), // element left over
                List.<long[]>of(concat(new long[] {10, 0, 0, 0}, deep)));   // nested past 1000
        for (List<long[]> c : concepts) {
            PackedTerminology p = PackedTerminology.of(TOP, BOTTOM, c, List.of());
            assertThrows(IllegalArgumentException.class,
                         () -> new Reasoner(p, Reasoner.DEFAULT_MAX_NORMAL_FORM_SIZE).close());
        }
        assertThrows(IllegalArgumentException.class, () -> PackedTerminology.of(TOP, TOP, List.of(), List.of()));
        // A well-formed one still builds after the refusals.
        PackedTerminology fine = PackedTerminology.of(TOP, BOTTOM, List.of(concat(new long[] {10, 0, 0, 0}, empty)),
                                                      List.of(concat(new long[] {100}, empty)));
        try (Reasoner r = new Reasoner(fine, Reasoner.DEFAULT_MAX_NORMAL_FORM_SIZE)) {
            assertEquals(1L, r.typeOf(100));
        }
    }

    private static long[] concat(long[]... parts) {
        int n = 0;
        for (long[] p : parts) {
            n += p.length;
        }
        long[] out = new long[n];
        int at = 0;
        for (long[] p : parts) {
            System.arraycopy(p, 0, out, at, p.length);
            at += p.length;
        }
        return out;
    }
}
