package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.atoms;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner.Native;
import java.util.HashMap;
import java.util.Map;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Matchmaking results as arrays: layouts, ownership and the per-length cache. */
class ResultArraysTest {
    static final long A = 10, B = 11, R = 20;

    private long offer, request, r;

    @BeforeEach
    void describe() {
        // offer: A and (>= 2 R); request: A, B and (>= 3 R)
        offer = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addAtomic(offer, A);
        SemanticDescription.Native.addGtRole(offer, R, 2);
        request = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addAtomic(request, A);
        SemanticDescription.Native.addAtomic(request, B);
        SemanticDescription.Native.addGtRole(request, R, 3);
        r = Native.alloc(new TestProvider());
    }

    @AfterEach
    void release() {
        SemanticDescription.Native.free(offer);
        SemanticDescription.Native.free(request);
        Native.free(r);
    }

    @Test
    void abductionArrayHoldsTheHypothesisAndThePenaltyBits() {
        long[] a = Native.descAbduction(offer, request);
        assertEquals(2, a.length);
        long hypothesis = a[0];
        assertArrayEquals(new long[] {B}, SemanticDescription.Native.getAtomics(hypothesis));
        assertArrayEquals(new long[] {R, 3}, SemanticDescription.Native.getGtRoles(hypothesis));
        // B is missing (1) and a third R of three (1/3), added in that order
        assertEquals(Double.doubleToRawLongBits(1.0 + 1.0 / 3.0), a[1]);
        SemanticDescription.Native.free(hypothesis);
    }

    @Test
    void resultsOfOneLengthShareOneArray() {
        long[] abduction = Native.descAbduction(offer, request);
        long hypothesis = abduction[0];
        long[] bonus = Native.descBonus(r, offer, request);
        assertSame(abduction, bonus, "the cached array of length 2");
        assertNotEquals(hypothesis, abduction[0], "overwritten by the second result");
        SemanticDescription.Native.free(hypothesis);
        SemanticDescription.Native.free(bonus[0]);

        long[] contraction = Native.descContraction(r, offer, request);
        assertEquals(3, contraction.length);
        assertNotSame(abduction, contraction);
        long keep = contraction[0], giveUp = contraction[1];
        assertSame(contraction, Native.descContraction(r, offer, request));
        SemanticDescription.Native.free(keep);
        SemanticDescription.Native.free(giveUp);
        SemanticDescription.Native.free(contraction[0]);
        SemanticDescription.Native.free(contraction[1]);
    }

    @Test
    void contractionArrayHoldsKeepGiveUpAndPenalty() {
        long supply = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addNegated(supply, B);
        long[] c = Native.descContraction(r, supply, request);
        long keep = c[0], giveUp = c[1];
        assertArrayEquals(new long[] {B}, SemanticDescription.Native.getAtomics(giveUp));
        assertFalse(SemanticDescription.Native.getAtomics(keep) == null);
        assertEquals(Double.doubleToRawLongBits(1.0), c[2]);
        for (long d : new long[] {keep, giveUp, supply}) SemanticDescription.Native.free(d);
    }

    @Test
    void bonusDifferenceAndMaxPenalty() {
        long[] bonus = Native.descBonus(r, request, offer);  // the request offers B beyond the offer
        long hypothesis = bonus[0];
        assertTrue(contains(SemanticDescription.Native.getAtomics(hypothesis), B));
        long difference = Native.descDifference(r, request, offer);
        assertArrayEquals(SemanticDescription.Native.getAtomics(hypothesis),
                          SemanticDescription.Native.getAtomics(difference));
        assertEquals(3.0, Native.descMaxPenalty(request));  // two atoms and one number restriction
        assertTrue(Native.descIsCompatible(r, offer, request));
        SemanticDescription.Native.free(hypothesis);
        SemanticDescription.Native.free(difference);
    }

    /** A reasoner whose individuals 1000 + k each provide atom 500 + k, k < n. */
    private static long marketplace(int n) {
        TestProvider p = new TestProvider();
        for (int k = 0; k < n; ++k) p.individual(1000 + k, atoms(500 + k));
        return Native.alloc(p);
    }

    private static long requestOf(int n) {
        long d = SemanticDescription.Native.alloc();
        for (int k = 0; k < n; ++k) SemanticDescription.Native.addAtomic(d, 500 + k);
        return d;
    }

    @Test
    void coveringArrayListsTheChosenIndividualsWithTheirDescriptions() {
        long market = marketplace(3);
        long wanted = requestOf(3);
        SemanticDescription.Native.addAtomic(wanted, 999);  // nobody provides it
        long[] c = Native.descCovering(market, wanted);
        assertEquals(7, c.length);
        assertArrayEquals(new long[] {999}, SemanticDescription.Native.getAtomics(c[0]), "the uncovered rest");
        Map<Long, Long> chosen = new HashMap<>();
        for (int i = 1; i < c.length; i += 2) chosen.put(c[i], c[i + 1]);
        assertEquals(3, chosen.size());
        for (long individual = 1000; individual < 1003; ++individual) {
            assertEquals(Native.individualGetDesc(market, individual), chosen.get(individual),
                         "the knowledge base's own description");
        }
        SemanticDescription.Native.free(c[0]);
        SemanticDescription.Native.free(wanted);
        Native.free(market);
    }

    @Test
    void coveringWithNothingChosenHoldsOnlyTheRest() {
        long market = marketplace(2);
        long wanted = requestOf(0);
        SemanticDescription.Native.addAtomic(wanted, 999);
        long[] c = Native.descCovering(market, wanted);
        assertEquals(1, c.length);
        assertArrayEquals(new long[] {999}, SemanticDescription.Native.getAtomics(c[0]));
        SemanticDescription.Native.free(c[0]);
        long[] byIndividual = Native.individualCovering(market, 1000);  // 1000 covers itself
        assertEquals(3, byIndividual.length);
        assertEquals(1000, byIndividual[1]);
        assertNull(SemanticDescription.Native.getAtomics(byIndividual[0]));
        SemanticDescription.Native.free(byIndividual[0]);
        SemanticDescription.Native.free(wanted);
        Native.free(market);
    }

    @Test
    void arraysAbove32AreNewEachTime() {
        long market = marketplace(16);
        long all = requestOf(16), most = requestOf(15);
        java.util.List<Long> rests = new java.util.ArrayList<>();
        java.util.function.LongFunction<long[]> cover = d -> {
            long[] c = Native.descCovering(market, d);
            rests.add(c[0]);
            return c;
        };
        long[] first = cover.apply(all);
        long[] second = cover.apply(all);
        assertEquals(33, first.length);
        assertNotSame(first, second);
        assertArrayEquals(java.util.Arrays.copyOfRange(first, 1, 33), java.util.Arrays.copyOfRange(second, 1, 33));
        long[] third = cover.apply(most);
        assertEquals(31, third.length);
        assertSame(third, cover.apply(most), "31 elements come from the cache");
        for (long rest : rests) SemanticDescription.Native.free(rest);
        SemanticDescription.Native.free(all);
        SemanticDescription.Native.free(most);
        Native.free(market);
    }

    private static boolean contains(long[] a, long x) {
        if (a == null) return false;
        for (long v : a) if (v == x) return true;
        return false;
    }
}
