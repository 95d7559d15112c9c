package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** The reasoner's instance API: checked handles, views, ownership of results, matchmaking. */
class ReasonerFacadeTest {
    static final long TOP = 1, BOTTOM = 2;
    static final long ANIMAL = 10, DOG = 11, CAT = 12;
    static final long LEGS = 30;
    static final long REX = 100, TOM = 101, BAD = 102;

    /** Animal; Dog ⊑ Animal; Cat ⊑ Animal ⊓ ¬Dog; rex: Dog ⊓ ≥ 4 legs; tom: Cat; bad: Dog ⊓ Cat. */
    static Terminology animals() {
        return Terminology.builder(TOP, BOTTOM)
                .primitive(ANIMAL, DescriptionContent.EMPTY)
                .primitive(DOG, new DescriptionBuilder().atom(ANIMAL).content())
                .primitive(CAT, new DescriptionBuilder().atom(ANIMAL).not(DOG).content())
                .individual(REX, new DescriptionBuilder().atom(DOG).atLeast(LEGS, 4).content())
                .individual(TOM, new DescriptionBuilder().atom(CAT).content())
                .individual(BAD, new DescriptionBuilder().atom(DOG).atom(CAT).content())
                .build();
    }

    private final Reasoner reasoner = new Reasoner(animals());

    @AfterEach
    void close() {
        reasoner.close();
    }

    @Test
    void aVocabularyWithoutDistinctTopAndBottomIsRefused() {
        for (long[] vocabulary : new long[][] {null, {}, {TOP}, {TOP, TOP}}) {
            TestProvider p = new TestProvider();
            p.vocabularyPtrs = vocabulary;
            assertThrows(IllegalArgumentException.class, () -> new Reasoner(p));
            assertTrue(p.calls.isEmpty());
        }
    }

    @Test
    void answersOnConceptsAndIndividuals() {
        assertEquals(TOP, reasoner.top());
        assertEquals(BOTTOM, reasoner.bottom());
        assertTrue(reasoner.subsumes(ANIMAL, DOG));
        assertFalse(reasoner.subsumes(DOG, ANIMAL));
        assertTrue(reasoner.isSatisfiable(CAT));
        assertTrue(reasoner.isInstance(REX, ANIMAL));
        assertFalse(reasoner.isInstance(TOM, DOG));
        assertTrue(reasoner.isConsistent(REX));
        assertFalse(reasoner.isConsistent(BAD));
        assertFalse(reasoner.isCompatible(TOM, REX));
        assertEquals(java.util.Set.of(DOG, ANIMAL), java.util.Set.copyOf(reasoner.conceptDescription(DOG).content().atoms()));
        assertTrue(reasoner.individualDescription(BAD).content().isBottom(BOTTOM));
    }

    @Test
    void unknownConceptsAndIndividualsAreRejectedByName() {
        List<Executable> concepts = List.of(
                () -> reasoner.isSatisfiable(99), () -> reasoner.subsumes(ANIMAL, 99), () -> reasoner.subsumes(99, DOG),
                () -> reasoner.conceptDescription(99), () -> reasoner.isInstance(REX, 99),
                () -> reasoner.subClasses(99, true), () -> reasoner.superClasses(99, false),
                () -> reasoner.equivalentClasses(99));
        for (Executable e : concepts) {
            assertEquals("concept 99 is not a concept of this reasoner",
                         assertThrows(IllegalArgumentException.class, e).getMessage());
        }
        List<Executable> individuals = List.of(
                () -> reasoner.isConsistent(999), () -> reasoner.individualDescription(999),
                () -> reasoner.isInstance(999, DOG), () -> reasoner.isCompatible(REX, 999),
                () -> reasoner.abduction(999, REX), () -> reasoner.bonus(REX, 999),
                () -> reasoner.contraction(999, REX), () -> reasoner.covering(999),
                () -> reasoner.difference(REX, 999), () -> reasoner.maxPenalty(999),
                () -> reasoner.individualSubsumes(999, REX), () -> reasoner.unloadIndividual(999),
                () -> reasoner.tellIndividualType(999, 1));
        for (Executable e : individuals) {
            assertEquals("individual 999 is not loaded in this reasoner",
                         assertThrows(IllegalArgumentException.class, e).getMessage());
        }
        assertThrows(IllegalArgumentException.class, () -> reasoner.tellIndividualType(REX, 256));
        assertThrows(IllegalArgumentException.class, () -> reasoner.loadIndividual(5, DescriptionContent.EMPTY, -1));
        assertThrows(NullPointerException.class, () -> reasoner.isSatisfiable((SemanticDescription) null));
    }

    @Test
    void aClosedReasonerAndItsViewsThrowButOwnedResultsLiveOn() {
        SemanticDescription view = reasoner.conceptDescription(DOG);
        SemanticDescription individualView = reasoner.individualDescription(REX);
        AbductionResult missing = reasoner.abduction(TOM, REX);
        reasoner.close();
        reasoner.close();
        assertTrue(reasoner.isClosed());
        for (Executable e : List.<Executable>of(reasoner::classify, () -> reasoner.isSatisfiable(DOG),
                                                 () -> reasoner.individualDescription(REX),
                                                 () -> reasoner.abduction(TOM, REX))) {
            assertEquals("the reasoner was closed", assertThrows(IllegalStateException.class, e).getMessage());
        }
        for (SemanticDescription v : List.of(view, individualView)) {
            assertTrue(v.isClosed());
            assertEquals("the reasoner that owns this description was closed",
                         assertThrows(IllegalStateException.class, v::content).getMessage());
            assertThrows(IllegalStateException.class, v::copy);
        }
        assertEquals(List.of(DOG), missing.hypothesis().content().atoms().subList(0, 1),
                     "the hypothesis belongs to the caller");
        missing.close();
    }

    @Test
    void viewsAreReadOnlyAndGoStaleWhenTheirIndividualIsUnloadedOrReplaced() {
        SemanticDescription rex = reasoner.individualDescription(REX);
        SemanticDescription tom = reasoner.individualDescription(TOM);
        assertTrue(rex.isView());
        assertThrows(UnsupportedOperationException.class, () -> rex.addAtom(CAT));
        assertThrows(UnsupportedOperationException.class, () -> reasoner.normalize(rex));
        rex.close(); // a view is not the caller's to free
        assertFalse(rex.isClosed());
        try (SemanticDescription copy = rex.copy()) {
            copy.addAtom(ANIMAL);
            assertFalse(copy.isView());
        }

        reasoner.loadIndividual(REX, new DescriptionBuilder().atom(CAT).content(), 1);
        assertThrows(IllegalStateException.class, rex::content, "replaced");
        assertEquals(List.of(CAT), reasoner.individualDescription(REX).content().atoms().subList(0, 1));
        assertNotNull(tom.content());
        reasoner.unloadIndividual(TOM);
        IllegalStateException e = assertThrows(IllegalStateException.class, tom::content);
        assertEquals("individual 101 was unloaded or replaced since its description was read", e.getMessage());
        assertThrows(IllegalArgumentException.class, () -> reasoner.individualDescription(TOM));

        SemanticDescription bad = reasoner.individualDescription(BAD);
        assertEquals(java.util.Set.of(REX, BAD), reasoner.unloadIndividuals(1));
        assertThrows(IllegalStateException.class, bad::content);
    }

    @Test
    void loadingCopiesTheCallersDescription() {
        try (SemanticDescription d = SemanticDescription.builder().atom(DOG).build()) {
            reasoner.loadIndividual(200, d, 2);
            d.addAtom(CAT);
        }
        assertEquals(java.util.Set.of(DOG, ANIMAL), java.util.Set.copyOf(reasoner.individualDescription(200).content().atoms()));
        assertTrue(reasoner.isInstance(200, ANIMAL));
        try (SemanticDescription request = SemanticDescription.builder().atom(ANIMAL).build()) {
            reasoner.normalize(request);
            try (CoveringResult cover = reasoner.covering(request)) {
                assertFalse(cover.selected().containsKey(200L), "type 2 takes no part in covering");
            }
            reasoner.unloadIndividuals(1);
            reasoner.tellIndividualType(200, 1);
            try (CoveringResult cover = reasoner.covering(request)) {
                assertEquals(List.of(200L), List.copyOf(cover.selected().keySet()));
            }
        }
    }

    @Test
    void bulkLoadingReplacesTheListedIndividualsOnly() {
        SemanticDescription rex = reasoner.individualDescription(REX);
        SemanticDescription tom = reasoner.individualDescription(TOM);
        Terminology more = Terminology.builder(TOP, BOTTOM)
                .individual(REX, new DescriptionBuilder().atom(ANIMAL).content())
                .individual(300, new DescriptionBuilder().atom(DOG).content()).build();
        reasoner.loadIndividuals(more.axiomProvider(), 1);
        assertThrows(IllegalStateException.class, rex::content);
        assertEquals(List.of(CAT), tom.content().atoms().subList(0, 1));
        assertTrue(reasoner.isInstance(300, DOG));
    }

    @Test
    void matchmakingResultsOwnTheirDescriptions() {
        try (ContractionResult c = reasoner.contraction(TOM, REX)) {
            assertEquals(List.of(DOG), c.giveUp().content().atoms());
            assertEquals(1.0, c.penalty());
            assertFalse(c.keep().isView());
        }
        try (AbductionResult b = reasoner.bonus(REX, TOM)) {
            assertFalse(b.hypothesis().content().isEmpty());
        }
        try (SemanticDescription request = SemanticDescription.builder().atom(DOG).atLeast(LEGS, 2).build()) {
            reasoner.normalize(request);
            try (CoveringResult cover = reasoner.covering(request)) {
                assertEquals(List.of(REX), List.copyOf(cover.selected().keySet()));
                assertTrue(cover.selected().get(REX).isView());
                assertTrue(cover.uncovered().content().isEmpty());
            }
        }
    }

    @Test
    void inconsistentOffersAndRequestsAreNeverRankedCompatible() {
        Matchmaker m = new Matchmaker(reasoner);
        List<Matchmaker.Match> ranked = m.rank(REX, List.of(BAD, TOM, REX));
        assertEquals(List.of(REX, TOM, BAD), ranked.stream().map(Matchmaker.Match::offer).toList());
        assertEquals(Matchmaker.Status.COMPATIBLE, ranked.get(0).status());
        assertEquals(0.0, ranked.get(0).missingPenalty());
        Matchmaker.Match tom = ranked.get(1);
        assertEquals(Matchmaker.Status.INCOMPATIBLE, tom.status());
        assertEquals(List.of(DOG), tom.giveUp().atoms());
        assertEquals(1.0, tom.giveUpPenalty());
        assertEquals(Matchmaker.Status.INCONSISTENT_OFFER, ranked.get(2).status());
        assertTrue(Double.isNaN(ranked.get(2).missingPenalty()));

        // The description-level test keeps its rule: an offer in bottom form passes.
        assertTrue(reasoner.isCompatible(reasoner.individualDescription(BAD), reasoner.individualDescription(REX)));

        for (Matchmaker.Match x : m.rank(BAD, List.of(REX, TOM))) {
            assertEquals(Matchmaker.Status.INCONSISTENT_REQUEST, x.status());
        }
    }

    @Test
    void recursiveTaxonomyQueriesListEachConceptOnce() {
        // A diamond: D ⊑ B ⊓ C, B ⊑ A, C ⊑ A; the engine walks A and top once per path.
        long a = 40, b = 41, c = 42, d = 43;
        Terminology diamond = Terminology.builder(TOP, BOTTOM)
                .primitive(a, DescriptionContent.EMPTY)
                .primitive(b, new DescriptionBuilder().atom(a).content())
                .primitive(c, new DescriptionBuilder().atom(a).content())
                .primitive(d, new DescriptionBuilder().atom(b).atom(c).content())
                .equivalent(c, 44)
                .build();
        try (Reasoner r = new Reasoner(diamond)) {
            assertFalse(r.isClassified());
            long cNode = r.equivalentClasses(c).iterator().next(); // the node's representative, c or 44
            assertTrue(r.isClassified());
            assertEquals(java.util.Set.of(b, cNode, a, TOP), r.superClasses(d, false));
            assertEquals(4, r.superClasses(d, false).size());
            assertEquals(java.util.Set.of(b, cNode), r.superClasses(d, true));
            assertEquals(java.util.Set.of(b, cNode, d, BOTTOM), r.subClasses(a, false));
            assertEquals(java.util.Set.of(c, 44L), r.equivalentClasses(44));
            assertTrue(r.isCoherent());
            assertEquals(java.util.Set.of(TOP, BOTTOM, a, b, c, d, 44L), r.tbox().keySet());
        }
    }

    @Test
    void individualTypesAndCoveringByTheOtherIndividuals() {
        assertEquals(1, reasoner.typeOf(REX));
        reasoner.loadIndividual(200, new DescriptionBuilder().atom(DOG).atLeast(LEGS, 4).content(), 3);
        assertEquals(3, reasoner.typeOf(200));
        assertEquals(java.util.Set.of(REX, TOM, BAD, 200L), reasoner.abox().keySet());
        assertEquals(java.util.Set.of(200L), reasoner.individuals(2).keySet());
        try (CoveringResult withItself = reasoner.covering(200)) {
            assertEquals(1, withItself.selected().size());
        }
        try (CoveringResult others = reasoner.coveringByOthers(200)) {
            assertEquals(List.of(REX), List.copyOf(others.selected().keySet()));
        }
        assertEquals(3, reasoner.typeOf(200), "the type is restored");
        assertEquals(java.util.Set.of(REX, TOM, BAD, 200L), reasoner.individuals(1).keySet());
    }
}
