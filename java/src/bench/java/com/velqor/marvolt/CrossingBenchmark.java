package com.velqor.marvolt;

import java.util.Arrays;

/**
 * Calls per second through the natives of a description abduction (with the
 * hypothesis released, as a Java caller must) and a compatibility test, on the
 * offer/request pair that bench/jni_crossing.cpp times from C, and of the
 * cheapest native (the bare crossing).
 *
 * <p>Prints one line per case: {@code name ns_per_call calls_per_second}.
 */
public final class CrossingBenchmark {
    private CrossingBenchmark() {}

    private static final class Empty extends AxiomProvider {
        Empty() {
            vocabularyPtrs = new long[] {1, 2};
        }

        @Override
        public long[] getAtomicConceptPtrs() {
            return null;
        }

        @Override
        public SemDesc getConceptDescription(long c) {
            return new SemDesc();
        }

        @Override
        public long[] getIndividualPtrs() {
            return null;
        }

        @Override
        public SemDesc getIndividualDescription(long i) {
            return new SemDesc();
        }
    }

    private static long filler(long[] atoms, long numberRole, long atLeast) {
        long f = SemanticDescription.Native.alloc();
        for (long a : atoms) SemanticDescription.Native.addAtomic(f, a);
        if (atLeast != 0) SemanticDescription.Native.addGtRole(f, numberRole, atLeast);
        return f;
    }

    private static void addFiller(long d, long role, long[] atoms, long numberRole, long atLeast) {
        long f = filler(atoms, numberRole, atLeast);
        SemanticDescription.Native.addUvRole(d, role, f);
        SemanticDescription.Native.free(f);
    }

    private static long request(long r) {
        long d = SemanticDescription.Native.alloc();
        for (long c : new long[] {4, 18, 43, 9}) SemanticDescription.Native.addAtomic(d, c);
        for (long c : new long[] {6, 62}) SemanticDescription.Native.addNegated(d, c);
        SemanticDescription.Native.addGtRole(d, 10001, 3);
        SemanticDescription.Native.addGtRole(d, 10002, 1);
        SemanticDescription.Native.addLtRole(d, 10003, 4);
        SemanticDescription.Native.addLtRole(d, 10004, 2);
        addFiller(d, 10005, new long[] {91, 92}, 10008, 2);
        addFiller(d, 10006, new long[] {96}, 0, 0);
        Reasoner.Native.descNormalize(r, d);
        return d;
    }

    private static long offer(long r) {
        long d = SemanticDescription.Native.alloc();
        for (long c : new long[] {4, 12, 43, 13, 14, 15, 16, 17}) SemanticDescription.Native.addAtomic(d, c);
        for (long c : new long[] {6, 71, 72}) SemanticDescription.Native.addNegated(d, c);
        SemanticDescription.Native.addGtRole(d, 10001, 2);
        SemanticDescription.Native.addGtRole(d, 10007, 1);
        SemanticDescription.Native.addLtRole(d, 10003, 6);
        addFiller(d, 10005, new long[] {91, 94}, 10008, 1);
        Reasoner.Native.descNormalize(r, d);
        return d;
    }

    interface Body {
        long run(int n);
    }

    /** The fastest of nine rounds of about 0.3 s each, in ns per call, after warming up (the least disturbed round on a busy machine). */
    private static double time(Body body) {
        int n = 1000;
        long sink = 0;
        for (long start = System.nanoTime(); System.nanoTime() - start < 1_000_000_000L;) sink += body.run(n);
        double[] rounds = new double[9];
        for (int i = 0; i < rounds.length; ++i) {
            long start = System.nanoTime(), calls = 0;
            while (System.nanoTime() - start < 300_000_000L) {
                sink += body.run(n);
                calls += n;
            }
            rounds[i] = (System.nanoTime() - start) / (double) calls;
        }
        if (sink == 42) System.out.print("");
        Arrays.sort(rounds);
        return rounds[0];
    }

    private static void report(String name, double ns) {
        System.out.printf("%s %.1f %.0f%n", name, ns, 1e9 / ns);
    }

    public static void main(String[] args) {
        long r = Reasoner.Native.alloc(new Empty());
        long request = request(r), offer = offer(r);
        report("java_abduction", time(n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) {
                long[] a = Reasoner.Native.descAbduction(offer, request);
                s += a[1];
                SemanticDescription.Native.free(a[0]);
            }
            return s;
        }));
        report("java_compatibility", time(n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += Reasoner.Native.descIsCompatible(r, offer, request) ? 1 : 0;
            return s;
        }));
        report("java_bare_crossing", time(n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += ReasonerMetadata.Native.getMaxRSS();
            return s;
        }));
        SemanticDescription.Native.free(request);
        SemanticDescription.Native.free(offer);
        Reasoner.Native.free(r);
    }
}
