package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.all;
import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.Descs.withUniversals;

import com.velqor.marvolt.Reasoner.Native;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.LongFunction;

/**
 * Runs each pair-list native named in the arguments (tbox, abox,
 * individuals) while another thread allocates, and prints per list how many
 * collections completed during the native call: "tbox: 17 collections", or
 * "tbox: inconclusive" when no call lasted long enough to tell.
 *
 * <p>The natives normalize as they fill their result; the work is a chain
 * X0 ⊑ ∀R.X1 ⊓ ∀S.X1, X1 ⊑ ∀R.X2 ⊓ ∀S.X2, ..., whose normal forms double in
 * size at every step. The chain grows until one call lasts as long as
 * COLLECTIONS collections forced by the allocating thread alone, so the
 * count is meaningful on a fast machine and a slow one. A native that keeps
 * the collector waiting lets at most one collection begun before it, and one
 * racing its end, complete; the allocating thread stalls in between.
 */
final class CollectorProgressProbe {
    static final long R = 500, S = 501, X0 = 10, INDIVIDUAL = 1000;
    static final int FIRST_DEPTH = 8, LAST_DEPTH = 21, COLLECTIONS = 20;
    static volatile Object sink;

    private CollectorProgressProbe() {}

    static TestProvider chain(int depth) {
        TestProvider p = new TestProvider();
        for (int i = 0; i < depth; i++) {
            long next = X0 + i + 1;
            p.concept(X0 + i, withUniversals(new SemDesc(), all(R, atoms(next)), all(S, atoms(next))));
        }
        p.concept(X0 + depth, new SemDesc());
        return p.individual(INDIVIDUAL, atoms(X0));
    }

    static long collections() {
        long n = 0;
        for (GarbageCollectorMXBean gc : ManagementFactory.getGarbageCollectorMXBeans()) n += gc.getCollectionCount();
        return n;
    }

    static void allocate() {
        sink = new byte[64 * 1024];
    }

    /** Nanoseconds the allocating loop alone takes to force COLLECTIONS collections. */
    static long collectionsNanos() {
        long start = System.nanoTime(), until = collections() + COLLECTIONS;
        while (collections() < until) allocate();
        return System.nanoTime() - start;
    }

    /** Collections completed during call, or -1 when the call was too short to tell. */
    static long during(LongFunction<long[]> call, int depth, long enough) throws InterruptedException {
        long r = Native.alloc(chain(depth));
        AtomicInteger inside = new AtomicInteger();  // 1 while the native runs, 2 after
        long[] counted = new long[1];
        Thread allocator = new Thread(() -> {
            while (inside.get() == 0) Thread.onSpinWait();
            long first = collections();
            while (inside.get() == 1) {
                allocate();
                long now = collections();
                if (inside.get() == 1) counted[0] = now - first;
            }
        });
        allocator.start();
        long start = System.nanoTime();
        inside.set(1);
        long[] pairs = call.apply(r);
        inside.set(2);
        long nanos = System.nanoTime() - start;
        allocator.join();
        Native.free(r);
        if (pairs == null || pairs.length == 0) throw new AssertionError("no pairs at depth " + depth);
        return counted[0] >= 3 || nanos >= enough ? counted[0] : -1;
    }

    public static void main(String[] args) throws InterruptedException {
        long enough = 0;
        for (int i = 0; i < 3; i++) enough = Math.max(enough, collectionsNanos());
        for (String list : args) {
            LongFunction<long[]> call = switch (list) {
                case "tbox" -> Native::getTBox;
                case "abox" -> Native::getABox;
                default -> r -> Native.getIndividuals(r, 0xff);
            };
            String result = "inconclusive";
            for (int depth = FIRST_DEPTH; depth <= LAST_DEPTH; depth++) {
                long n = during(call, depth, enough);
                if (n >= 0) {
                    result = n + " collections";
                    break;
                }
            }
            System.out.println(list + ": " + result);
        }
    }
}
