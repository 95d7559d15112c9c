package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** The instance API of descriptions: building, reading back, ownership and checks. */
class DescriptionFacadeTest {
    private static final long A = 3, B = 4, R = 20, S = 21;

    @Test
    void builderFollowsTheAdditionRulesAndTheNativeDescriptionReadsBackTheSame() {
        DescriptionBuilder b = SemanticDescription.builder()
                .atom(A).atom(B).atom(A)
                .not(B)
                .atLeast(R, 2).atLeast(R, 5).atLeast(R, 3).atLeast(S, 0)
                .atMost(R, 9).atMost(R, 7).atMost(S, DescriptionBuilder.UNBOUNDED)
                .all(R, new DescriptionBuilder().atom(A))
                .all(R, new DescriptionBuilder().not(B).all(S, new DescriptionBuilder().atom(B)))
                .all(S, new DescriptionBuilder());
        DescriptionContent expected = new DescriptionContent(
                List.of(A, B), List.of(B),
                List.of(new DescriptionContent.Restriction(R, 5)),
                List.of(new DescriptionContent.Restriction(R, 7)),
                List.of(new DescriptionContent.Universal(R, new DescriptionContent(
                        List.of(A), List.of(B), List.of(), List.of(),
                        List.of(new DescriptionContent.Universal(S, new DescriptionBuilder().atom(B).content())))))
        );
        assertEquals(expected, b.content());
        try (SemanticDescription d = b.build()) {
            assertEquals(expected, d.content(), "the engine applies the same rules");
            assertFalse(d.isView());
            assertEquals(5.0 + 3.0, d.maxPenalty()); // A, B, ¬B, ≥5 R, ≤7 R; in the fillers A, ¬B, B
        }
    }

    /**
     * Thousands of constituents, each added again later and in a scrambled
     * order: the builder keeps the first addition's order, drops the repeats,
     * merges the restrictions per role, and agrees with the native description
     * given the same additions one by one.
     */
    @Test
    void largeBuildersKeepTheFirstAdditionOrderAndDropRepeats() {
        int n = 3000;
        long[] handles = new long[n];
        for (int i = 0; i < n; i++) {
            handles[i] = 100 + (i * 7919L) % n; // a permutation of 100 .. 100 + n - 1
        }
        DescriptionBuilder b = new DescriptionBuilder();
        List<Long> atoms = new ArrayList<>();
        List<Long> negated = new ArrayList<>();
        List<DescriptionContent.Restriction> atLeast = new ArrayList<>();
        List<DescriptionContent.Restriction> atMost = new ArrayList<>();
        List<DescriptionContent.Universal> universals = new ArrayList<>();
        try (SemanticDescription d = new SemanticDescription()) {
            for (int round = 0; round < 2; round++) {
                for (int i = 0; i < n; i++) {
                    long h = handles[round == 0 ? i : n - 1 - i];
                    long role = 50_000 + h;
                    long filler = handles[(i + 1) % n];
                    b.atom(h).not(h + n).atLeast(role, 1 + round).atMost(role, 9 - round)
                            .all(role, new DescriptionBuilder().atom(filler));
                    d.addAtom(h).addNegated(h + n).addAtLeast(role, 1 + round).addAtMost(role, 9 - round);
                    try (SemanticDescription f = new SemanticDescription().addAtom(filler)) {
                        d.addAll(role, f);
                    }
                    if (round == 0) {
                        atoms.add(h);
                        negated.add(h + n);
                        atLeast.add(new DescriptionContent.Restriction(role, 2));
                        atMost.add(new DescriptionContent.Restriction(role, 8));
                        // The second round's filler for this role comes from its own index.
                        universals.add(new DescriptionContent.Universal(role, new DescriptionContent(
                                List.of(filler, handles[(n - i) % n]), List.of(), List.of(), List.of(), List.of())));
                    }
                }
            }
            DescriptionContent expected = new DescriptionContent(atoms, negated, atLeast, atMost, universals);
            assertEquals(expected, b.content());
            assertEquals(expected, d.content(), "the engine applies the same rules");
        }
    }

    @Test
    void editsAndCopiesAreIndependent() {
        try (SemanticDescription d = new SemanticDescription().addAtom(A);
             SemanticDescription filler = new SemanticDescription().addAtom(B)) {
            d.addAll(R, filler);
            filler.close(); // the description keeps its own copy
            try (SemanticDescription copy = d.copy()) {
                copy.addNegated(B).addAtLeast(S, 2).addAtMost(S, 4);
                copy.and(d);
                assertEquals(new DescriptionBuilder().atom(A).all(R, new DescriptionBuilder().atom(B)).content(),
                             d.content());
                assertEquals(List.of(B), copy.content().negated());
                assertEquals(List.of(new DescriptionContent.Restriction(S, 2)), copy.content().atLeast());
            }
        }
    }

    @Test
    void useAfterCloseThrowsAndCloseIsIdempotent() {
        SemanticDescription d = SemanticDescription.builder().atom(A).build();
        SemanticDescription other = new SemanticDescription();
        d.close();
        d.close();
        assertTrue(d.isClosed());
        assertEquals("SemanticDescription[closed]", d.toString());
        for (Executable use : List.<Executable>of(d::content, d::copy, d::maxPenalty, () -> d.addAtom(B),
                                                   () -> other.and(d), () -> other.addAll(R, d),
                                                   () -> SemanticDescription.abduce(d, other),
                                                   () -> SemanticDescription.abduce(other, d))) {
            IllegalStateException e = assertThrows(IllegalStateException.class, use);
            assertTrue(e.getMessage().contains("closed"), e.getMessage());
        }
        other.close();
    }

    @Test
    void cardinalitiesOutsideTheEngineRangeAreRejected() {
        try (SemanticDescription d = new SemanticDescription()) {
            for (long n : new long[] {-1, DescriptionBuilder.UNBOUNDED + 1, 1L << 32 | 5}) {
                assertThrows(IllegalArgumentException.class, () -> d.addAtLeast(R, n));
                assertThrows(IllegalArgumentException.class, () -> d.addAtMost(R, n));
                assertThrows(IllegalArgumentException.class, () -> new DescriptionBuilder().atLeast(R, n));
            }
            assertTrue(d.content().isEmpty(), "nothing was truncated into the description");
            assertThrows(NullPointerException.class, () -> d.and(null));
        }
    }

    @Test
    void abductionWithoutReasonerOwnsItsHypothesis() {
        try (SemanticDescription supply = SemanticDescription.builder().atom(A).atLeast(R, 2).build();
             SemanticDescription demand = SemanticDescription.builder().atom(A).atom(B).atLeast(R, 3).build()) {
            AbductionResult r = SemanticDescription.abduce(supply, demand);
            assertEquals(new DescriptionBuilder().atom(B).atLeast(R, 3).content(), r.hypothesis().content());
            assertEquals(1.0 + 1.0 / 3, r.penalty(), 1e-12);
            AbductionResult again = SemanticDescription.abduce(demand, supply);
            assertEquals(0.0, again.penalty(), "the first result was copied out of the shared array");
            assertEquals(1.0 + 1.0 / 3, r.penalty(), 1e-12);
            r.close();
            again.close();
            assertTrue(r.hypothesis().isClosed());
        }
    }
}
