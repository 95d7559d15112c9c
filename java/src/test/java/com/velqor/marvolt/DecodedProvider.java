package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * An axiom provider decoded from a byte string, the way the native kb fuzz
 * target decodes its terminologies, with the faults a Java provider can
 * commit: it throws (its own exception or error), returns null lists and
 * descriptions, hands out null or short vocabularies, handles far out of the
 * usual range (0, negative, the largest), told subsumers and equivalences
 * that name themselves, each other or nothing described, odd number-restriction
 * lists and cardinalities beyond 32 bits, null and cyclic universal
 * restrictions, fillers nested past the library's limit, and huge arrays.
 *
 * <p>Answers are decoded on first use and then kept, so the provider answers
 * the same call the same way. It records whether it failed (threw, or returned
 * null where a description is required) and whether it was called after that.
 */
final class DecodedProvider extends AxiomProvider {
    static final long TOP = 1, BOTTOM = 2;
    /** Handles drawn now and then instead of the small ones. */
    private static final long[] WILD = {0, -1, Long.MIN_VALUE, Long.MAX_VALUE, 0xFFFFFFFFL, TOP, BOTTOM, 999};

    private final byte[] bytes;
    private int at;
    private final Map<Long, SemDesc> concepts = new LinkedHashMap<>();
    private final Map<Long, SemDesc> individuals = new LinkedHashMap<>();
    private long[] conceptList, individualList;
    private boolean conceptListDecoded, individualListDecoded;

    /** What the provider threw, if it did. */
    Throwable thrown;
    /** Whether it threw or returned a null description. */
    boolean failed;
    /** Whether the library called it after it failed. */
    boolean calledAfterFailure;
    /** Whether some answer was huge (the test keeps count). */
    boolean huge;

    /** The fault this provider commits, if any, and at which description call. */
    private enum Fault { NONE, THROW, ERROR, NULL_DESCRIPTION, NULL_FILLER, CYCLIC_FILLER, TOO_DEEP, THROW_LIST }
    private final Fault fault;
    private final int faultAt;
    private int descriptionCalls;

    DecodedProvider(byte[] bytes) {
        this.bytes = bytes;
        // Half the providers commit no fault, the others one, so that both
        // the refusals and the reasoners built come up often.
        Fault[] faults = Fault.values();
        fault = oneIn(2) ? Fault.NONE : faults[1 + below(faults.length - 1)];
        faultAt = below(10);
        int v = below(24);
        vocabularyPtrs = switch (v) {
            case 0 -> null;
            case 1 -> new long[0];
            case 2 -> new long[] {TOP};
            case 3 -> new long[] {TOP, TOP};  // top and bottom one handle
            case 4 -> new long[] {TOP, BOTTOM, 3};
            default -> new long[] {TOP, BOTTOM};
        };
    }

    // ---- reading the bytes; past their end every read is 0 ----

    private int next() {
        return at < bytes.length ? bytes[at++] & 0xFF : 0;
    }

    /** A number in 0 .. n - 1. */
    private int below(int n) {
        return n <= 256 ? next() % n : (next() << 8 | next()) % n;
    }

    /** True one time in n; false past the end, where the rare cases would otherwise pile up. */
    private boolean oneIn(int n) {
        return below(n) == n - 1;
    }

    /** A concept handle, mostly 10 .. 17, sometimes wild. */
    private long handle() {
        return oneIn(12) ? WILD[below(WILD.length)] : 10 + below(8);
    }

    private long role() {
        return oneIn(16) ? WILD[below(WILD.length)] : 30 + below(3);
    }

    private long[] fillerAtoms() {
        long[] out = new long[below(4)];
        for (int i = 0; i < out.length; i++) out[i] = 40 + below(8);
        return out;
    }

    private long[] handles(int max) {
        long[] out = new long[below(max + 1)];
        for (int i = 0; i < out.length; i++) out[i] = handle();
        return out;
    }

    /** A handle list: null, empty, a few (repeats included), or huge. */
    private long[] list() {
        int kind = below(16);
        if (kind == 15) return null;
        if (kind == 14) return new long[0];
        if (kind == 13) {
            huge = true;
            long[] out = new long[100_000];
            for (int i = 0; i < out.length; i++) out[i] = 10 + i % 8;  // the same few handles over and over
            return out;
        }
        return handles(10);
    }

    /** Cardinalities of every kind: small, 0, unbounded, negative, beyond 32 bits. */
    private long cardinality() {
        return switch (below(8)) {
            case 0 -> 0;
            case 1 -> 0xFFFFFFFFL;
            case 2 -> -1 - below(4);
            case 3 -> (1L << 32) + below(4);
            default -> below(6);
        };
    }

    private long[] pairs() {
        if (oneIn(3)) return null;
        long[] out = new long[below(7)];  // an odd length leaves its last element alone
        for (int i = 0; i < out.length; i++) out[i] = i % 2 == 0 ? role() : cardinality();
        return out;
    }

    /**
     * A description; depth limits the nesting of ordinary fillers. Atoms
     * inside fillers are not concepts (40 .. 47): a named concept on a cycle
     * through fillers makes the engine's normal forms grow with each
     * unfolding (a finding of the kb fuzz target, which covers those shapes),
     * and this test is about the binding.
     */
    private SemDesc description(int depth) {
        SemDesc d = new SemDesc();
        if (!oneIn(4)) d.atomics = depth == 0 ? handles(4) : fillerAtoms();
        if (oneIn(3)) d.negated = depth == 0 ? handles(2) : fillerAtoms();
        d.gtRoles = pairs();
        d.ltRoles = pairs();
        if (depth < 3 && oneIn(2)) {
            d.uvRoles = new SemDesc[below(3) + 1];
            for (int i = 0; i < d.uvRoles.length; i++) {
                d.uvRoles[i] = description(depth + 1);
                d.uvRoles[i].entityPtr = role();
            }
        }
        if (depth == 0) {
            switch (below(60)) {
                // Deep, within the library's limit (the JNI checker of the child JVM
                // counts live references at each call, so depth costs it dearly).
                case 58 -> d.uvRoles = new SemDesc[] {nested(120)};
                case 59 -> {
                    huge = true;
                    d.atomics = new long[200_000];
                    // 2,000 distinct atoms, each a hundred times: structural
                    // subsumption searches atoms linearly, so 150,000 distinct
                    // ones took 30 s per test (left as a finding).
                    for (int i = 0; i < d.atomics.length; i++) d.atomics[i] = 1000 + i % 2_000;
                }
                default -> {}
            }
        }
        return d;
    }

    private SemDesc nested(int levels) {
        SemDesc root = new SemDesc();
        SemDesc d = root;
        for (int i = 0; i < levels; i++) {
            SemDesc filler = new SemDesc();
            filler.entityPtr = 30;
            d.uvRoles = new SemDesc[] {filler};
            d = filler;
        }
        d.atomics = new long[] {40};
        return root;
    }

    /** The answer for one description call, or the provider's fault. */
    private SemDesc answer(boolean concept) {
        SemDesc d = description(0);
        if (concept) {
            if (oneIn(2)) d.toldSubsumers = oneIn(12) ? list() : handles(3);
            if (oneIn(4)) d.namedEquivalences = handles(2);
            d.equivalentToExpression = oneIn(3);
        }
        if (descriptionCalls++ != faultAt) return d;
        switch (fault) {
            case THROW -> throw fail(new IllegalStateException("decoded provider fault"));
            case ERROR -> throw fail(new AssertionError("decoded provider error"));
            case NULL_DESCRIPTION -> {
                failed = true;
                return null;
            }
            case NULL_FILLER -> {
                SemDesc filler = description(1);
                filler.entityPtr = role();
                d.uvRoles = new SemDesc[] {filler, null};
            }
            case CYCLIC_FILLER -> {  // a filler that is the description itself
                d.entityPtr = role();
                d.uvRoles = new SemDesc[] {d};
            }
            case TOO_DEEP -> d.uvRoles = new SemDesc[] {nested(1010)};
            default -> {}
        }
        return d;
    }

    private RuntimeException fail(Throwable t) {
        failed = true;
        thrown = t;
        if (t instanceof Error e) throw e;
        return (RuntimeException) t;
    }

    /** With -Dmarvolt.trace=true, prints each description answer (to replay a seed by hand). */
    private static final boolean TRACE = Boolean.getBoolean("marvolt.trace");

    private static SemDesc trace(String what, SemDesc d) {
        if (TRACE) System.out.println("  " + what + ": " + text(d, 0));
        return d;
    }

    private static String text(SemDesc d, int depth) {
        if (d == null) return "null";
        if (depth > 4) return "...";
        StringBuilder b = new StringBuilder();
        if (d.atomics != null) b.append(d.atomics.length > 20 ? d.atomics.length + " atoms" : "atoms " + Arrays.toString(d.atomics));
        if (d.negated != null) b.append(" not ").append(Arrays.toString(d.negated));
        if (d.gtRoles != null) b.append(" min ").append(Arrays.toString(d.gtRoles));
        if (d.ltRoles != null) b.append(" max ").append(Arrays.toString(d.ltRoles));
        if (d.uvRoles != null) {
            for (SemDesc u : d.uvRoles) b.append(" all ").append(u == null ? "null" : u.entityPtr + " (" + text(u, depth + 1) + ")");
        }
        if (d.toldSubsumers != null) b.append(" told ").append(d.toldSubsumers.length > 20 ? d.toldSubsumers.length + " handles" : Arrays.toString(d.toldSubsumers));
        if (d.namedEquivalences != null) b.append(" equiv ").append(Arrays.toString(d.namedEquivalences));
        if (d.equivalentToExpression) b.append(" defined");
        return b.toString().strip();
    }

    private void called() {
        if (failed) calledAfterFailure = true;
    }

    /** A list call's answer, or the provider's fault. */
    private long[] listAnswer() {
        if (fault == Fault.THROW_LIST && oneIn(2)) throw fail(new IllegalStateException("decoded provider fault"));
        return list();
    }

    // ---- the provider ----

    @Override
    public long[] getAtomicConceptPtrs() {
        called();
        if (!conceptListDecoded) {
            conceptListDecoded = true;
            conceptList = listAnswer();
        }
        return conceptList;
    }

    @Override
    public SemDesc getConceptDescription(long conceptPtr) {
        called();
        if (!concepts.containsKey(conceptPtr)) {
            // Top and bottom get empty descriptions: a described top or bottom
            // on a cycle makes the engine's normal forms grow with each
            // unfolding (see description()).
            SemDesc d = conceptPtr == TOP || conceptPtr == BOTTOM ? new SemDesc() : answer(true);
            concepts.put(conceptPtr, trace("concept " + conceptPtr, d));
        }
        return concepts.get(conceptPtr);
    }

    @Override
    public long[] getIndividualPtrs() {
        called();
        if (!individualListDecoded) {
            individualListDecoded = true;
            individualList = listAnswer();
        }
        return individualList;
    }

    @Override
    public SemDesc getIndividualDescription(long individualPtr) {
        called();
        if (!individuals.containsKey(individualPtr)) {
            individuals.put(individualPtr, trace("individual " + individualPtr, answer(false)));
        }
        return individuals.get(individualPtr);
    }

    /** The concepts the provider listed (null entries and repeats left out). */
    List<Long> listedConcepts() {
        List<Long> out = new ArrayList<>();
        if (conceptList != null) {
            for (long c : conceptList) if (!out.contains(c)) out.add(c);
        }
        return out;
    }
}
