package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Map;
import java.util.function.LongFunction;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The reasoner's description services on descriptions the caller never
 * normalized: they answer as on the normal form (Big, defined as at least 5
 * R, unfolded), where the raw descriptions would give other answers; the
 * caller's description stays as it was. And descriptions as one line of text.
 */
class CallerNormalFormTest {
    private static final long TOP = 1, BOTTOM = 2, BIG = 3, A = 4, R = 10, OFFER = 100;
    private static final Map<Long, String> NAMES = Map.of(TOP, "Thing", BOTTOM, "Nothing", BIG, "Big", A, "A", R, "r");

    private static Reasoner reasoner;

    @BeforeAll
    static void build() {
        reasoner = new Reasoner(Terminology.builder(TOP, BOTTOM)
            .defined(BIG, new DescriptionBuilder().atLeast(R, 5).content())
            .primitive(A, DescriptionContent.EMPTY)
            .individual(OFFER, new DescriptionBuilder().atMost(R, 4).content())
            .build());
    }

    @AfterAll
    static void close() {
        reasoner.close();
    }

    private static SemanticDescription big() {
        return new SemanticDescription().addAtom(BIG);
    }

    private static SemanticDescription atMost4() {
        return new SemanticDescription().addAtMost(R, 4);
    }

    @Test
    void servicesAnswerOnTheNormalFormAndLeaveTheCallersDescriptionAlone() {
        try (SemanticDescription big = big(); SemanticDescription atMost4 = atMost4();
             SemanticDescription atLeast3 = new SemanticDescription().addAtLeast(R, 3);
             SemanticDescription both = big().addAtMost(R, 4)) {
            DescriptionContent before = big.content();

            assertFalse(reasoner.isCompatible(atMost4, big), "at most 4 clashes with at least 5");
            try (ContractionResult c = reasoner.contraction(atMost4, big)) {
                assertEquals(0.2, c.penalty(), 1e-12, "(5 - 4) / 5, not a whole atom given up");
            }
            try (AbductionResult a = reasoner.abduction(big, atLeast3)) {
                assertEquals(0.0, a.penalty(), "at least 5 provides at least 3");
            }
            assertTrue(reasoner.subsumes(atLeast3, big));
            assertFalse(reasoner.isSatisfiable(both));
            assertEquals(1.0, reasoner.maxPenalty(big), "one at-least restriction once unfolded");
            List<Matchmaker.Match> ranked = new Matchmaker(reasoner).rank(big, List.of(OFFER));
            assertEquals(Matchmaker.Status.INCOMPATIBLE, ranked.get(0).status());
            assertEquals(0.2, ranked.get(0).giveUpPenalty(), 1e-12);
            assertEquals(Matchmaker.Status.INCOMPATIBLE,
                new Matchmaker(reasoner).top(big, List.of(OFFER), 1).get(0).status());

            assertEquals(before, big.content(), "the caller's description is not rewritten");
            assertFalse(big.isNormalizedFor(reasoner));
        }
    }

    @Test
    void theRawDescriptionsWouldAnswerOtherwise() {
        // Abduction without a reasoner takes descriptions as they are: the
        // fixture shows the fault the reasoner's services guard against.
        try (SemanticDescription big = big(); SemanticDescription atLeast3 = new SemanticDescription().addAtLeast(R, 3);
             AbductionResult raw = SemanticDescription.abduce(big, atLeast3)) {
            assertEquals(1.0, raw.penalty());
        }
    }

    @Test
    void theNormalFormIsRecordedUntilTheNextEdit() {
        try (SemanticDescription d = big()) {
            assertFalse(d.isNormalizedFor(reasoner));
            reasoner.normalize(d);
            assertTrue(d.isNormalizedFor(reasoner));
            try (SemanticDescription copy = d.copy()) {
                assertTrue(copy.isNormalizedFor(reasoner), "a copy is in the same normal form");
                copy.addAtom(A);
                assertFalse(copy.isNormalizedFor(reasoner), "an edit undoes it");
            }
            reasoner.fold(d);
            assertFalse(d.isNormalizedFor(reasoner), "folding leaves no normal form");
            assertTrue(reasoner.conceptDescription(BIG).isNormalizedFor(reasoner), "the reasoner's views are");
        }
    }

    static List<Object[]> texts() {
        DescriptionBuilder filler = new DescriptionBuilder().atom(A).atom(BIG);
        return List.of(
            new Object[] {DescriptionContent.EMPTY, "Thing"},
            new Object[] {new DescriptionBuilder().atom(BOTTOM).content(), "Nothing"},
            new Object[] {new DescriptionBuilder().not(A).content(), "not A"},
            new Object[] {new DescriptionBuilder().atLeast(R, 2).atMost(R, 2).content(), "r exactly 2"},
            new Object[] {new DescriptionBuilder().atMost(R, 3).atLeast(R, 1).not(BIG).atom(BIG).atom(A)
                .all(R, filler).content(),
                "A and Big and (not Big) and (r only (A and Big)) and (r min 1) and (r max 3)"},
            new Object[] {new DescriptionBuilder().all(R, new DescriptionBuilder().atom(A)).content(), "r only A"},
            new Object[] {new DescriptionBuilder().atom(77).content(), "#77"});
    }

    @ParameterizedTest
    @MethodSource("texts")
    void descriptionsRenderOnOneLine(DescriptionContent d, String text) {
        LongFunction<String> names = NAMES::get;
        assertEquals(text, d.render(names));
    }

    @Test
    void viewsOfAReasonerWithNamesPrintAsText() {
        try (Reasoner r = new Reasoner(Terminology.builder(TOP, BOTTOM)
                .primitive(A, new DescriptionBuilder().atLeast(R, 1).content()).build())) {
            SemanticDescription view = r.conceptDescription(A);
            assertTrue(view.toString().startsWith("view DescriptionContent["), view.toString());
            r.setNames(NAMES::get);
            assertEquals("view A and (r min 1)", view.toString());
            assertEquals("A and (r min 1)", r.render(view));
        }
    }
}
