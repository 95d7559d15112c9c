package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.Descs.concept;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner.Native;
import java.util.Arrays;
import java.util.Set;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Classification, taxonomy lists and the TBox read back through the natives. */
class TerminologyTest {
    static final long TOP = TestProvider.TOP, BOTTOM = TestProvider.BOTTOM;
    static final long ANIMAL = 10, DOG = 11, PUPPY = 12, HOUND = 13, CAT = 14;

    /** Animal; Dog and Hound (told equivalent) below it; Puppy below Dog; Cat below Animal and not Dog. */
    static TestProvider animals() {
        SemDesc cat = atoms(ANIMAL);
        cat.negated = new long[] {DOG};
        return new TestProvider()
                .concept(ANIMAL, new SemDesc())
                .concept(DOG, concept(atoms(ANIMAL), new long[] {ANIMAL}, new long[] {HOUND}, false))
                .concept(HOUND, concept(new SemDesc(), null, new long[] {DOG}, false))
                .concept(PUPPY, concept(atoms(DOG), new long[] {DOG}, null, false))
                .concept(CAT, concept(cat, new long[] {ANIMAL}, null, false));
    }

    private long r;

    @BeforeEach
    void build() {
        r = Native.alloc(animals());
    }

    @AfterEach
    void release() {
        Native.free(r);
    }

    static Set<Long> set(long[] a) {
        return a == null ? Set.of() : Arrays.stream(a).boxed().collect(Collectors.toSet());
    }

    private long dogNode() {
        return Native.equivalentClasses(r, DOG)[0];
    }

    @Test
    void taxonomyQueriesClassifyOnFirstUse() {
        assertFalse(Native.isClassified(r));
        assertNotEquals(null, Native.getSubClasses(r, ANIMAL, true));
        assertTrue(Native.isClassified(r));
        Native.classify(r);  // a second run changes nothing
        assertTrue(Native.isClassified(r));
        assertTrue(Native.isCoherent(r));
    }

    @Test
    void directAndAllSubAndSuperClasses() {
        Native.classify(r);
        long dog = dogNode();
        assertTrue(Set.of(DOG, HOUND).contains(dog));
        assertEquals(Set.of(dog, CAT), set(Native.getSubClasses(r, ANIMAL, true)));
        assertEquals(Set.of(dog, CAT, PUPPY, BOTTOM), set(Native.getSubClasses(r, ANIMAL, false)));
        assertEquals(Set.of(dog), set(Native.getSuperClasses(r, PUPPY, true)));
        assertEquals(Set.of(dog, ANIMAL, TOP), set(Native.getSuperClasses(r, PUPPY, false)));
        assertArrayEquals(new long[] {BOTTOM}, Native.getSubClasses(r, PUPPY, true));
    }

    @Test
    void equivalentClassesOfNodesAndOfUnknownHandles() {
        long[] dogs = Native.equivalentClasses(r, HOUND);
        assertEquals(Set.of(DOG, HOUND), set(dogs));
        assertEquals(2, dogs.length);
        assertArrayEquals(new long[] {ANIMAL}, Native.equivalentClasses(r, ANIMAL));
        assertNull(Native.equivalentClasses(r, 999), "no node: null, not an empty array");
        assertNull(Native.getSubClasses(r, 999, true));
        assertNull(Native.getSuperClasses(r, 999, false));
    }

    @Test
    void incoherentTerminology() {
        SemDesc clash = atoms(16);
        clash.negated = new long[] {16};
        long bad = Native.alloc(animals().concept(15, clash));
        assertFalse(Native.isCoherent(bad));
        assertFalse(Native.classIsSatisfiable(bad, 15));
        assertTrue(Native.classIsSatisfiable(bad, CAT));
        Native.classify(bad);
        assertTrue(set(Native.equivalentClasses(bad, BOTTOM)).contains(15L));
        Native.free(bad);
    }

    @Test
    void tboxPairsEveryConceptWithItsNormalizedDescription() {
        long[] tbox = Native.getTBox(r);
        assertEquals(2 * 7, tbox.length);  // top, bottom and the five concepts
        Set<Long> concepts = new java.util.HashSet<>();
        for (int i = 0; i < tbox.length; i += 2) {
            concepts.add(tbox[i]);
            assertEquals(Native.classGetDesc(r, tbox[i]), tbox[i + 1]);
        }
        assertEquals(Set.of(TOP, BOTTOM, ANIMAL, DOG, HOUND, PUPPY, CAT), concepts);
        assertEquals(Native.classGetDesc(r, DOG), Native.classGetDesc(r, HOUND));
        assertEquals(0L, Native.classGetDesc(r, 999));

        long empty = Native.alloc(new TestProvider());
        long[] minimal = Native.getTBox(empty);
        assertEquals(Set.of(TOP, BOTTOM), Set.of(minimal[0], minimal[2]));
        assertEquals(0, Native.getABox(empty).length, "no individuals: an empty array, not null");
        Native.free(empty);
    }

    @Test
    void conceptServices() {
        assertTrue(Native.classSubsumes(r, ANIMAL, PUPPY));
        assertFalse(Native.classSubsumes(r, PUPPY, ANIMAL));
        assertTrue(Native.classIsSatisfiable(r, CAT));
    }

    @Test
    void descriptionsNormalizeFoldAndCompare() {
        long d = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addAtomic(d, PUPPY);
        Native.descNormalize(r, d);
        assertTrue(set(SemanticDescription.Native.getAtomics(d)).containsAll(Set.of(ANIMAL, DOG, PUPPY)));
        long animal = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addAtomic(animal, ANIMAL);
        Native.descNormalize(r, animal);
        assertTrue(Native.descSubsumes(r, animal, d));
        assertFalse(Native.descSubsumes(r, d, animal));
        assertTrue(Native.descIsSatisfiable(r, d));
        Native.descFold(r, d);
        assertArrayEquals(new long[] {PUPPY}, SemanticDescription.Native.getAtomics(d));

        long cat = SemanticDescription.Native.alloc();
        SemanticDescription.Native.addAtomic(cat, CAT);
        SemanticDescription.Native.intersect(cat, d);
        Native.descNormalize(r, cat);
        assertFalse(Native.descIsSatisfiable(r, cat));
        assertArrayEquals(new long[] {BOTTOM}, SemanticDescription.Native.getAtomics(cat), "the bottom form");
        for (long x : new long[] {d, animal, cat}) SemanticDescription.Native.free(x);
    }
}
