package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.List;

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

    /** The reasoner of the ranking cases, over an empty terminology; the C side loads its offers. */
    private static Reasoner ranking;
    private static List<Long> offers;

    /** Builds the ranking cases' reasoner; its native handle, for the C side to load and rank with. */
    public static long rankingReasoner() throws ReflectiveOperationException {
        ranking = new Reasoner(Terminology.builder(1, 2).build());
        java.lang.reflect.Field handle = Reasoner.class.getDeclaredField("handle");
        handle.setAccessible(true);
        return handle.getLong(ranking);
    }

    /** The offers the C side loaded, in the order both sides rank them. */
    public static void rankingOffers(long[] handles) {
        offers = new ArrayList<>(handles.length);
        for (long h : handles) offers.add(h);
    }

    /** One Matchmaker.top call: the best k of the first n offers for the request individual; the sum of their handles. */
    public static long top(long request, int n, int k, int threads) {
        List<Matchmaker.Match> best = new Matchmaker(ranking).top(request, offers.subList(0, n), k,
                                                                  new Matchmaker.Options(threads, true));
        long sum = 0;
        for (Matchmaker.Match m : best) sum += m.offer();
        return sum;
    }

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
