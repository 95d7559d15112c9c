package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.TerminologyTest.ANIMAL;
import static com.velqor.marvolt.TerminologyTest.CAT;
import static com.velqor.marvolt.TerminologyTest.DOG;
import static com.velqor.marvolt.TerminologyTest.PUPPY;
import static com.velqor.marvolt.TerminologyTest.set;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner.Native;
import java.util.Set;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Individuals loaded, typed, read back, reasoned about and unloaded through the natives. */
class IndividualsTest {
    static final long REX = 100, TOM = 101, FIDO = 102;

    private long r;

    @BeforeEach
    void build() {
        r = Native.alloc(TerminologyTest.animals().individual(REX, atoms(PUPPY)).individual(TOM, atoms(CAT)));
    }

    @AfterEach
    void release() {
        Native.free(r);
    }

    /** The individuals of the pairs, checking each description against individualGetDesc. */
    private Set<Long> individualsOf(long[] pairs) {
        Set<Long> handles = new java.util.HashSet<>();
        for (int i = 0; i < pairs.length; i += 2) {
            handles.add(pairs[i]);
            assertEquals(Native.individualGetDesc(r, pairs[i]), pairs[i + 1]);
        }
        return handles;
    }

    @Test
    void providerIndividualsLoadWithType1() {
        assertEquals(Set.of(REX, TOM), individualsOf(Native.getABox(r)));
        assertEquals(Set.of(REX, TOM), individualsOf(Native.getIndividuals(r, 1)));
        long[] none = Native.getIndividuals(r, 2);
        assertEquals(0, none.length, "no match: an empty array, not null");
        assertEquals(0L, Native.individualGetDesc(r, FIDO));
    }

    @Test
    void loadTypeAndUnload() {
        long d = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addAtomic(d, DOG);
        Native.loadIndividual(r, FIDO, d, 0x102);  // only the low 8 bits: type 2
        assertEquals(Set.of(FIDO), individualsOf(Native.getIndividuals(r, 2)));
        assertTrue(Native.individualIsInstance(r, FIDO, ANIMAL));

        Native.tellIndividualType(r, REX, 4);
        assertEquals(Set.of(REX), individualsOf(Native.getIndividuals(r, 4)));
        assertEquals(Set.of(TOM), individualsOf(Native.getIndividuals(r, 1)));

        assertEquals(Set.of(REX, FIDO), set(Native.unloadIndividuals(r, 6)));
        assertEquals(0L, Native.individualGetDesc(r, REX));
        assertNull(Native.unloadIndividuals(r, 6), "nothing unloaded: null");
        Native.unloadIndividual(r, TOM);
        assertEquals(0, Native.getABox(r).length);
    }

    @Test
    void loadIndividualsAddsTheProvidersWithTheType() {
        TestProvider more = new TestProvider().individual(FIDO, atoms(DOG)).individual(REX, atoms(ANIMAL));
        Native.loadIndividuals(r, more, 8);
        assertEquals(Set.of(FIDO, REX), individualsOf(Native.getIndividuals(r, 8)));
        assertEquals(Set.of(TOM), individualsOf(Native.getIndividuals(r, 1)), "REX was replaced");
        assertFalse(Native.individualIsInstance(r, REX, PUPPY));
        assertEquals(java.util.List.of("individuals", "individual " + FIDO, "individual " + REX), more.calls);
    }

    @Test
    void standardServicesOnIndividuals() {
        assertTrue(Native.individualIsConsistent(r, REX));
        assertTrue(Native.individualIsInstance(r, REX, DOG));
        assertFalse(Native.individualIsInstance(r, TOM, DOG));
        assertFalse(Native.individualSubsumes(r, REX, TOM));
        assertFalse(Native.individualIsCompatible(r, REX, TOM), "a cat is not a dog");
        assertTrue(Native.individualIsCompatible(r, REX, REX));
    }

    @Test
    void matchmakingOnIndividuals() {
        long[] a = Native.individualAbduction(r, TOM, REX);
        long hypothesis = a[0];
        assertTrue(set(SemanticDescription.Native.getAtomics(hypothesis)).contains(PUPPY));
        double penalty = Double.longBitsToDouble(a[1]);
        assertTrue(penalty > 0 && penalty <= Native.individualMaxPenalty(r, REX));

        long[] c = Native.individualContraction(r, TOM, REX);
        long keep = c[0], giveUp = c[1];
        assertTrue(set(SemanticDescription.Native.getAtomics(giveUp)).contains(DOG));
        assertNotEquals(0L, Double.longBitsToDouble(c[2]));

        long[] b = Native.individualBonus(r, REX, TOM);
        long bonus = b[0];
        long difference = Native.individualDifference(r, REX, TOM);
        assertArrayEquals(SemanticDescription.Native.getAtomics(bonus), SemanticDescription.Native.getAtomics(difference));
        for (long d : new long[] {hypothesis, keep, giveUp, bonus, difference}) SemanticDescription.Native.free(d);
    }
}
