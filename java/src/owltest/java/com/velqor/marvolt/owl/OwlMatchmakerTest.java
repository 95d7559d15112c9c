package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Matchmaker;
import com.velqor.marvolt.Matchmaker.Status;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/** Matchmaking on an ontology, with every part rendered as a class expression in Manchester syntax. */
class OwlMatchmakerTest {
    /**
     * Laptop, Desktop ⊑ Computer, disjoint; Impossible ⊑ Laptop ⊓ Desktop.
     * request: Laptop ⊓ ≥ 2 port. Offers: a, a laptop with more than asked;
     * b, some computer; c, a desktop; d, inconsistent; e, a printer.
     */
    static final String[] SHOP = {
        "SubClassOf(:Laptop :Computer)", "SubClassOf(:Desktop :Computer)", "DisjointClasses(:Laptop :Desktop)",
        "SubClassOf(:Impossible ObjectIntersectionOf(:Laptop :Desktop))",
        "ClassAssertion(ObjectIntersectionOf(:Laptop ObjectMinCardinality(2 :port)) :request)",
        "ClassAssertion(ObjectIntersectionOf(:Laptop ObjectMinCardinality(4 :port) ObjectMinCardinality(1 :fan)) :a)",
        "ClassAssertion(:Computer :b)",
        "ClassAssertion(ObjectIntersectionOf(:Desktop ObjectMinCardinality(3 :port)) :c)",
        "ClassAssertion(ObjectIntersectionOf(:Laptop :Desktop) :d)",
        "ClassAssertion(:Printer :e)",
    };

    private final MarvoltReasoner reasoner = new MarvoltReasonerFactory().createReasoner(ontology(SHOP));
    private final OwlMatchmaker matchmaker = new OwlMatchmaker(reasoner);

    @AfterEach
    void dispose() {
        reasoner.dispose();
    }

    /** The renderer's text on one line. */
    static String text(OwlMatchmaker.Part p) {
        return p.manchester().replaceAll("\\s+", " ");
    }

    @Test
    void offersOfAClassAreRankedWithTheirPartsAsClassExpressions() {
        List<OwlMatchmaker.Match> ranked = matchmaker.rank(ind("request"), cls("Computer"));
        assertEquals(List.of("a", "b", "c", "d"), ranked.stream().map(OwlMatchmaker.Match::name).toList(),
                     "e is no computer; the request itself is no offer");
        assertEquals(List.of(Status.COMPATIBLE, Status.COMPATIBLE, Status.INCOMPATIBLE, Status.INCONSISTENT_OFFER),
                     ranked.stream().map(OwlMatchmaker.Match::status).toList());

        OwlMatchmaker.Match a = ranked.get(0);
        assertEquals("Thing", text(a.missing()));
        assertEquals(0.0, a.missing().penalty());
        assertEquals("Thing", text(a.giveUp()));
        assertTrue(text(a.bonus()).contains("(fan min 1)"), text(a.bonus()));

        OwlMatchmaker.Match b = ranked.get(1);
        assertEquals("Laptop and (not Desktop) and (port min 2)", text(b.missing()));
        assertEquals(matchmaker.render(reasoner.mapping().description(b.missing().expression())), b.missing().manchester());
        assertTrue(b.missing().penalty() > 0);
        assertEquals(b.missing().expression(),
                     reasoner.mapping().classExpression(reasoner.mapping().description(b.missing().expression())),
                     "the expression reads back as the same description");

        OwlMatchmaker.Match c = ranked.get(2);
        assertEquals("Laptop and (not Desktop)", text(c.giveUp()));
        assertEquals(2.0, c.giveUp().penalty());
        assertEquals("Thing", text(c.missing()), "the ports c has satisfy what the request keeps");

        OwlMatchmaker.Match d = ranked.get(3);
        assertNull(d.missing());
        assertNull(d.giveUp());
        assertNull(d.bonus());
    }

    @Test
    void topIsTheFirstKOfTheRanking() {
        List<OwlMatchmaker.Match> all = matchmaker.rank(ind("request"), null);
        assertEquals(5, all.size());
        assertEquals(all.subList(0, 2), matchmaker.top(ind("request"), null, 2, new Matchmaker.Options(0, true)));
        assertEquals(matchmaker.rank(cls("Laptop"), cls("Computer")).subList(0, 1),
                     matchmaker.top(cls("Laptop"), cls("Computer"), 1, Matchmaker.Options.DEFAULT));
    }

    @Test
    void anUnsatisfiableRequestRanksEveryOfferInconsistent() {
        List<OwlMatchmaker.Match> ranked = matchmaker.rank(cls("Impossible"), null);
        assertEquals(List.of("a", "b", "c", "d", "e", "request"),
                     ranked.stream().map(OwlMatchmaker.Match::name).sorted().toList());
        for (OwlMatchmaker.Match m : ranked) {
            assertEquals(Status.INCONSISTENT_REQUEST, m.status(), m.name());
            assertNull(m.missing());
        }
    }

    @Test
    void aRequestIsCoveredByTheOtherIndividuals() {
        OwlMatchmaker.Cover cover = matchmaker.cover(ind("request"));
        assertEquals(List.of(ind("a")), cover.selected());
        assertTrue(text(cover.descriptions().get(0)).contains("(port min 4)"));
        assertEquals("Thing", text(cover.uncovered()));
        assertEquals(0.0, cover.uncovered().penalty());
    }
}
