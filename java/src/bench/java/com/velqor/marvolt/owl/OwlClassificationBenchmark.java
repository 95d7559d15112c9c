package com.velqor.marvolt.owl;

import com.velqor.marvolt.Reasoner;
import java.io.BufferedWriter;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.OWLOntology;

/**
 * Loading and classifying a generated OWL ontology through the adapter, phase
 * by phase: parsing the functional-syntax file with the OWL API, mapping the
 * ontology ({@link FragmentMapper}), building the engine's reasoner from the
 * mapped terminology, and classifying it. The last two are what
 * {@link MarvoltReasoner} does when created and asked to precompute the class
 * hierarchy.
 *
 * <p>Arguments: the class counts (default 10000 100000); {@code -Dreps=N} sets
 * the repetitions per size (default 3). Prints, per size and phase, the
 * fastest and the median repetition in milliseconds and the fastest in
 * microseconds per class.
 */
public final class OwlClassificationBenchmark {
    private OwlClassificationBenchmark() {}

    private static final String[] PHASES = {"parse", "map", "load", "classify", "total"};

    public static void main(String[] args) throws Exception {
        int[] sizes = args.length == 0 ? new int[] {10_000, 100_000}
                                       : Arrays.stream(args).mapToInt(Integer::parseInt).toArray();
        int reps = Integer.getInteger("reps", 3);
        for (int size : sizes) {
            run(size, reps);
        }
    }

    private static void run(int size, int reps) throws Exception {
        GeneratedOntology generated = GeneratedOntology.of(size, 20261221L);
        Path file = Files.createTempFile("marvolt-bench-", ".ofn");
        try {
            try (BufferedWriter w = Files.newBufferedWriter(file, StandardCharsets.UTF_8)) {
                generated.write(w);
            }
            System.out.printf("%d classes: %s (%.1f MB)%n", size, file, Files.size(file) / 1e6);
            List<long[]> times = new ArrayList<>();
            for (int rep = 0; rep < reps; rep++) {
                times.add(once(file.toFile(), size, rep == 0));
                System.gc();
            }
            for (int p = 0; p < PHASES.length; p++) {
                long[] ns = new long[reps];
                for (int rep = 0; rep < reps; rep++) {
                    ns[rep] = times.get(rep)[p];
                }
                Arrays.sort(ns);
                System.out.printf("  %-9s best %9.1f ms  median %9.1f ms  %8.2f us/class%n", PHASES[p], ns[0] / 1e6,
                                  ns[reps / 2] / 1e6, ns[0] / 1e3 / size);
            }
        } finally {
            Files.deleteIfExists(file);
        }
    }

    /** One repetition: the nanoseconds of each phase and their total. */
    private static long[] once(File file, int size, boolean describe) throws Exception {
        long t0 = System.nanoTime();
        OWLOntology ontology = OWLManager.createOWLOntologyManager().loadOntologyFromOntologyDocument(file);
        long t1 = System.nanoTime();
        MappedOntology mapped = FragmentMapper.map(ontology);
        long t2 = System.nanoTime();
        try (Reasoner reasoner = new Reasoner(mapped.terminology())) {
            long t3 = System.nanoTime();
            reasoner.classify();
            long t4 = System.nanoTime();
            if (describe) {
                FragmentReport report = mapped.report();
                System.out.printf("  %d logical axioms, %d mapped, %d findings; %d unsatisfiable classes%n",
                                  ontology.getLogicalAxiomCount(), report.mappedAxioms(), report.findings().size(),
                                  reasoner.equivalentClasses(EntityHandles.BOTTOM).size() - 1);
                if (mapped.terminology().concepts().size() != size + 2) {
                    throw new IllegalStateException("mapped " + mapped.terminology().concepts().size()
                                                    + " concepts of " + size);
                }
            }
            return new long[] {t1 - t0, t2 - t1, t3 - t2, t4 - t3, t4 - t0};
        }
    }
}
