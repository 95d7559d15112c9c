package com.velqor.marvolt;

import com.velqor.marvolt.Reasoner.Native;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;

/**
 * Run in a child JVM by {@link ProviderPropertyTest}: builds reasoners from
 * the providers that seeds FIRST .. FIRST + COUNT - 1 decode to (see
 * {@link DecodedProvider}) and checks each outcome. A refused provider must
 * give a Java exception, the provider's own when it threw, and must not be
 * called after its failure; an accepted one must not have failed, and its
 * reasoner must classify and answer consistently. Each seed is printed before
 * it runs, so a crash names it; at the end the outcomes are counted.
 */
public final class ProviderPropertyProbe {
    private ProviderPropertyProbe() {}

    private static long seed;

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError("seed " + seed + ": " + what);
    }

    static byte[] bytes(long seed) {
        Random random = new Random(seed);
        byte[] b = new byte[random.nextInt(800)];
        random.nextBytes(b);
        return b;
    }

    /** The outcome of a native call that threw t while reading p. */
    static String refused(DecodedProvider p, Throwable t) {
        if (p.thrown != null) {
            check(t == p.thrown, "the provider threw " + p.thrown + ", the call " + t);
        } else {
            check(t instanceof NullPointerException || t instanceof IllegalArgumentException
                  || t instanceof OutOfMemoryError, "unexpected " + t);
            if (p.failed) check(t instanceof NullPointerException, "a null description gave " + t);
            check(t.getMessage() != null && !t.getMessage().isEmpty(), "no message: " + t);
        }
        check(!p.calledAfterFailure, "the provider was called after it failed");
        return "refused " + t.getClass().getSimpleName();
    }

    static long[] orEmpty(long[] a) {
        return a == null ? new long[0] : a;
    }

    /** What a reasoner built from p must answer. */
    static void sound(long r, DecodedProvider p) {
        Native.classify(r);
        check(Native.isClassified(r), "not classified after classify");
        Native.isCoherent(r);
        check(orEmpty(Native.getTBox(r)).length % 2 == 0, "the TBox is not a list of pairs");
        long top = p.vocabularyPtrs[0], bottom = p.vocabularyPtrs[1];
        int checked = 0;
        for (long c : p.listedConcepts()) {
            if (checked++ == 12) break;
            check(Native.classGetDesc(r, c) != 0, c + " is listed but has no description");
            check(Native.classSubsumes(r, c, c), c + " does not subsume itself");
            check(Native.classSubsumes(r, top, c), "top does not subsume " + c);
            if (top != bottom) check(Native.classSubsumes(r, c, bottom), c + " does not subsume bottom");
            for (long a : orEmpty(Native.getSuperClasses(r, c, false)))
                check(Native.classSubsumes(r, a, c), "superclass " + a + " does not subsume " + c);
            for (long s : orEmpty(Native.getSubClasses(r, c, false)))
                check(Native.classSubsumes(r, c, s), "subclass " + s + " is not subsumed by " + c);
            for (long e : orEmpty(Native.equivalentClasses(r, c)))
                check(Native.classSubsumes(r, e, c) && Native.classSubsumes(r, c, e), e + " is not equivalent to " + c);
        }
    }

    static String run() {
        DecodedProvider p = new DecodedProvider(bytes(seed));
        long r;
        try {
            r = Native.alloc(p);
        } catch (Throwable t) {
            return refused(p, t);
        }
        try {
            check(r != 0, "alloc gave 0 without an exception (the provider " + (p.failed ? "failed" : "did not fail") + ", vocabulary " + java.util.Arrays.toString(p.vocabularyPtrs) + ", concepts " + p.listedConcepts() + ")");
            check(!p.failed, "the provider failed, yet alloc succeeded");
            sound(r, p);
            // More individuals from another provider, into the reasoner as it stands.
            DecodedProvider q = new DecodedProvider(bytes(~seed));
            try {
                Native.loadIndividuals(r, q, 3);
                check(!q.failed, "the second provider failed, yet loadIndividuals succeeded");
                sound(r, p);
            } catch (Throwable t) {
                if (t instanceof AssertionError && t.getMessage() != null && t.getMessage().startsWith("seed ")) throw t;
                refused(q, t);
            }
        } finally {
            Native.free(r);
        }
        return p.huge ? "built (huge answers)" : "built";
    }

    public static void main(String[] args) {
        long first = Long.parseLong(args[0]);
        int count = Integer.parseInt(args[1]);
        Map<String, Integer> outcomes = new TreeMap<>();
        for (seed = first; seed < first + count; seed++) {
            System.out.println("seed " + seed);
            System.out.flush();
            long start = System.nanoTime();
            String outcome = run();
            System.out.println("  " + outcome + ", " + (System.nanoTime() - start) / 1_000_000 + " ms");
            outcomes.merge(outcome, 1, Integer::sum);
        }
        System.out.println("ok " + outcomes);
    }
}
