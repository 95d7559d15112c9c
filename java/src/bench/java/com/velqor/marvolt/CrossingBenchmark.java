package com.velqor.marvolt;

/**
 * The Java half of the crossing benchmark: loops of native calls on handles
 * that bench/jni_crossing.cpp made, run through JNI from the same thread of
 * the same process as the loops of C calls they are compared with.
 *
 * <p>Each loop makes {@code n} calls and returns a sum of the results so the
 * calls cannot be dropped.
 */
public final class CrossingBenchmark {
    private CrossingBenchmark() {}

    /** n description abductions of demand by supply, each hypothesis released as a Java caller must. */
    public static long abduction(long supply, long demand, int n) {
        long sum = 0;
        for (int i = 0; i < n; ++i) {
            long[] a = Reasoner.Native.descAbduction(supply, demand);
            sum += a[1];
            SemanticDescription.Native.free(a[0]);
        }
        return sum;
    }

    /** n compatibility tests of supply and demand on the reasoner. */
    public static long compatibility(long reasoner, long supply, long demand, int n) {
        long sum = 0;
        for (int i = 0; i < n; ++i) sum += Reasoner.Native.descIsCompatible(reasoner, supply, demand) ? 1 : 0;
        return sum;
    }

    /** n calls of the cheapest native: the bare cost of a crossing. */
    public static long bareCall(int n) {
        long sum = 0;
        for (int i = 0; i < n; ++i) sum += ReasonerMetadata.Native.getMaxRSS();
        return sum;
    }
}
