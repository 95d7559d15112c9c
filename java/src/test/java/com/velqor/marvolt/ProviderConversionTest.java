package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.all;
import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.Descs.concept;
import static com.velqor.marvolt.Descs.withUniversals;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner.Native;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** SemDesc records and provider answers as the knowledge base receives them. */
class ProviderConversionTest {
    private long r;

    @AfterEach
    void release() {
        if (r != 0) Native.free(r);
    }

    /** The stored (normalized) description of an individual given by the record. */
    private long individualDesc(SemDesc d) {
        r = Native.alloc(new TestProvider().individual(100, d));
        assertNotEquals(0L, r);
        long desc = Native.individualGetDesc(r, 100);
        assertNotEquals(0L, desc);
        return desc;
    }

    private static SemDesc gt(long... pairs) {
        SemDesc d = new SemDesc();
        d.gtRoles = pairs;
        return d;
    }

    private static SemDesc lt(long... pairs) {
        SemDesc d = new SemDesc();
        d.ltRoles = pairs;
        return d;
    }

    static Stream<Arguments> numberRestrictions() {
        return Stream.of(
                Arguments.of("larger at-least kept", gt(20, 2, 20, 5), new long[] {20, 5}, null),
                Arguments.of("smaller at-most kept", lt(21, 4, 21, 1), null, new long[] {21, 1}),
                Arguments.of("cardinality 0 dropped", gt(20, 0, 22, 3), new long[] {22, 3}, null),
                Arguments.of("odd last element ignored", gt(20, 2, 22), new long[] {20, 2}, null),
                Arguments.of("low 32 bits only", gt(20, (1L << 32) | 7), new long[] {20, 7}, null),
                Arguments.of("high bits alone are 0", gt(20, 1L << 33), null, null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("numberRestrictions")
    void numberRestrictionPairs(String name, SemDesc record, long[] gts, long[] lts) {
        long d = individualDesc(record);
        assertArrayEquals(gts, SemanticDescription.Native.getGtRoles(d));
        assertArrayEquals(lts, SemanticDescription.Native.getLtRoles(d));
    }

    @Test
    void allNullArraysGiveAnEmptyDescription() {
        long d = individualDesc(new SemDesc());
        for (long[] component : List.of(
                 nullAsEmpty(SemanticDescription.Native.getAtomics(d)),
                 nullAsEmpty(SemanticDescription.Native.getNegated(d)),
                 nullAsEmpty(SemanticDescription.Native.getGtRoles(d)),
                 nullAsEmpty(SemanticDescription.Native.getLtRoles(d)),
                 nullAsEmpty(SemanticDescription.Native.getUvRoles(d)))) {
            assertEquals(0, component.length);
        }
        assertNull(SemanticDescription.Native.getAtomics(d));
    }

    private static long[] nullAsEmpty(long[] a) {
        return a == null ? new long[0] : a;
    }

    @Test
    void atomsAndNegatedAtomsAddOnceEach() {
        SemDesc record = atoms(3, 4, 3);
        record.negated = new long[] {9, 9};
        long d = individualDesc(record);
        assertArrayEquals(new long[] {3, 4}, sorted(SemanticDescription.Native.getAtomics(d)));
        assertArrayEquals(new long[] {9}, SemanticDescription.Native.getNegated(d));
    }

    @Test
    void universalsOnOneRoleMergeAndEmptyFillersAddNothing() {
        SemDesc record = withUniversals(new SemDesc(), all(30, atoms(5)), all(31, new SemDesc()), all(30, atoms(6)));
        long d = individualDesc(record);
        long[] uv = SemanticDescription.Native.getUvRoles(d);
        assertEquals(2, uv.length, "one restriction, on role 30");
        assertEquals(30, uv[0]);
        assertArrayEquals(new long[] {5, 6}, sorted(SemanticDescription.Native.getAtomics(uv[1])));
    }

    @Test
    void nestedUniversalsConvertRecursively() {
        SemDesc inner = withUniversals(atoms(7), all(41, atoms(8)));
        long d = individualDesc(withUniversals(new SemDesc(), all(40, inner)));
        long[] outer = SemanticDescription.Native.getUvRoles(d);
        long filler = outer[1];
        assertArrayEquals(new long[] {7}, SemanticDescription.Native.getAtomics(filler));
        long[] nested = SemanticDescription.Native.getUvRoles(filler);
        assertEquals(41, nested[0]);
        assertArrayEquals(new long[] {8}, SemanticDescription.Native.getAtomics(nested[1]));
    }

    @Test
    void equivalencesAndDefinitionsReachTheTerminology() {
        TestProvider p = new TestProvider()
                .concept(10, concept(atoms(11), new long[] {11}, null, false))
                .concept(12, concept(new SemDesc(), null, new long[] {13}, false))
                .concept(14, concept(atoms(11), null, null, true));
        r = Native.alloc(p);
        assertTrue(p.calls.contains("concept 11"), "a told subsumer is loaded with its subsumee");
        assertEquals(Native.classGetDesc(r, 12), Native.classGetDesc(r, 13), "named equivalents share a description");
        assertArrayEquals(new long[] {10, 11}, sorted(SemanticDescription.Native.getAtomics(Native.classGetDesc(r, 10))),
                          "a primitive concept keeps its own name");
        assertArrayEquals(new long[] {11}, SemanticDescription.Native.getAtomics(Native.classGetDesc(r, 14)),
                          "a defined concept is its definition");
        assertTrue(Native.classSubsumes(r, 11, 10));
        assertTrue(Native.classSubsumes(r, 14, 10));
    }

    @Test
    void emptyAndNullConceptListsLoadTheSameTerminology() {
        Consumer<long[]> check = list -> {
            TestProvider p = new TestProvider().concept(10, atoms(11)).listConcepts(list);
            long reasoner = Native.alloc(p);
            assertEquals(0L, Native.classGetDesc(reasoner, 10), "an unlisted concept is not loaded");
            assertNotEquals(0L, Native.classGetDesc(reasoner, TestProvider.TOP));
            assertEquals(List.of("concepts", "concept 1", "concept 2", "individuals"), p.calls);
            Native.free(reasoner);
        };
        check.accept(null);
        check.accept(new long[0]);
    }

    @Test
    void theProviderIsAskedEachDescriptionOnce() {
        TestProvider p = new TestProvider().concept(10, concept(atoms(11), new long[] {11}, null, false));
        p.individual(100, atoms(10)).individual(101, atoms(11));
        r = Native.alloc(p);
        assertEquals(List.of("concepts", "concept 1", "concept 2", "concept 10", "concept 11", "individuals",
                             "individual 100", "individual 101"),
                     p.calls.stream().sorted(ProviderConversionTest::callOrder).toList());
        assertEquals(8, p.calls.size());
    }

    // Orders calls by kind, then handle, so the check does not depend on the
    // loading's traversal order.
    private static int callOrder(String a, String b) {
        List<String> kinds = List.of("concepts", "concept", "individuals", "individual");
        String[] x = a.split(" "), y = b.split(" ");
        int k = Integer.compare(kinds.indexOf(x[0]), kinds.indexOf(y[0]));
        if (k != 0) return k;
        return x.length < 2 ? 0 : Long.compare(Long.parseLong(x[1]), Long.parseLong(y[1]));
    }

    static long[] sorted(long[] a) {
        long[] copy = a.clone();
        Arrays.sort(copy);
        return copy;
    }
}
