package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.all;
import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.Descs.withUniversals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

/** The bound on a normal form's size, set per reasoner, and the exception naming what passed it. */
class NormalFormBoundTest {
    static final long TOP = TestProvider.TOP;

    /**
     * Concepts 10 to 22, each restricting roles 5 and 6 to the next: the
     * normal form of 10 + k counts 2^(14 - k) - 3 constituents, so 14 (1021)
     * is the deepest past a bound of 1000. Individual 100 is described by 10,
     * individual 101 by 22.
     */
    static TestProvider chain(boolean topNamesTheHead) {
        TestProvider p = new TestProvider();
        for (long c = 10; c < 22; ++c) {
            p.concept(c, withUniversals(new SemDesc(), all(5, atoms(c + 1)), all(6, atoms(c + 1))));
        }
        p.concept(22, new SemDesc());
        if (topNamesTheHead) {
            p.concept(TOP, atoms(10));
        }
        return p.individual(100, atoms(10)).individual(101, atoms(22));
    }

    @Test
    void constructionThrowsWhenTopsFormPassesTheBound() {
        NormalFormTooLargeException e =
                assertThrows(NormalFormTooLargeException.class, () -> new Reasoner(chain(true), 1000));
        assertEquals(NormalFormTooLargeException.Subject.CONCEPT, e.subject());
        assertEquals(14, e.entity());
        assertEquals(1000, e.limit());
        assertTrue(e.size() > 1000);
        assertTrue(e.getMessage().contains("concept 14") && e.getMessage().contains("1000"), e.getMessage());
        // The default bound lets it through.
        try (Reasoner r = new Reasoner(chain(true))) {
            assertTrue(r.isSatisfiable(10));
        }
        assertThrows(IllegalArgumentException.class, () -> new Reasoner(chain(false), 0));
    }

    @Test
    void callsReachingAFormPastTheBoundThrowNamingIt() {
        try (Reasoner r = new Reasoner(chain(false), 1000)) {
            NormalFormTooLargeException e =
                    assertThrows(NormalFormTooLargeException.class, () -> r.conceptDescription(10));
            assertEquals(14, e.entity());
            assertThrows(NormalFormTooLargeException.class, () -> r.isSatisfiable(14));
            assertThrows(NormalFormTooLargeException.class, () -> r.subsumes(22, 10));
            assertThrows(NormalFormTooLargeException.class, () -> r.individualDescription(100));
            assertThrows(NormalFormTooLargeException.class, () -> r.abduction(101, 100));
            assertThrows(NormalFormTooLargeException.class, r::classify);
            assertThrows(NormalFormTooLargeException.class, r::tbox);
            // What does not reach it still answers, and a concept not in the
            // terminology is still refused as such.
            assertTrue(r.isSatisfiable(15));
            assertTrue(r.isConsistent(101));
            assertThrows(IllegalArgumentException.class, () -> r.isSatisfiable(99));
        }
    }
}
