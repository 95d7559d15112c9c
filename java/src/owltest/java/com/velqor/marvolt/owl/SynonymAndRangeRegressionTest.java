package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.DF;
import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Matchmaker;
import com.velqor.marvolt.Reasoner;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.InferenceType;

/**
 * Small ontologies, all mapped exactly, on which the class hierarchy and
 * matchmaking once went wrong: a class below a defined class that has a
 * synonym, a definition that is a synonym twice over, the types of an
 * individual under a property range, and restrictions a range implies.
 */
class SynonymAndRangeRegressionTest {
    static String names(org.semanticweb.owlapi.reasoner.NodeSet<OWLClass> set) {
        return MarvoltReasonerTest.names(set);
    }

    static MarvoltReasoner classified(OWLOntology o) {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(o);
        FragmentReport report = r.mapping().report();
        assertTrue(report.isExact(), report.summary());
        r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
        return r;
    }

    /**
     * B ≡ A ⊓ ≥ 1 r, optionally with the synonym C in the same axiom;
     * D ⊑ A ⊓ ≥ 2 r; d a D. D lies below B (and C), with and without the
     * synonym, and d is an offer of type B that lacks nothing a request B
     * (or C) asks for.
     */
    @ParameterizedTest
    @ValueSource(strings = {"B :C", "B"})
    void aSubclassOfADefinedClassWithASynonymLiesBelowIt(String named) {
        boolean synonym = named.contains("C");
        OWLOntology o = ontology("EquivalentClasses(:" + named + " ObjectIntersectionOf(:A ObjectMinCardinality(1 :r)))",
                                 "SubClassOf(:D ObjectIntersectionOf(:A ObjectMinCardinality(2 :r)))",
                                 "ClassAssertion(:D :d)");
        String node = synonym ? "B=C" : "B";
        MarvoltReasoner r = classified(o);
        try (Reasoner engine = new Reasoner(r.mapping().terminology())) {
            List<Executable> checks = new ArrayList<>(List.of(
                    () -> assertEquals(node, names(r.getSuperClasses(cls("D"), true))),
                    () -> assertEquals("D", names(r.getSubClasses(cls("B"), true))),
                    () -> assertEquals(node, names(r.getSubClasses(cls("A"), true))),
                    () -> assertTrue(r.getInstances(cls("B"), false).containsEntity(ind("d")), "d is a B")));

            // Matchmaking as the command-line tool does it: the Java matchmaker
            // on a reasoner of the mapped terminology; and the OWL matchmaker.
            MappedOntology m = r.mapping();
            long d = m.handle(ind("d"));
            for (OWLClass request : synonym ? List.of(cls("B"), cls("C")) : List.of(cls("B"))) {
                Matchmaker.Match match = new Matchmaker(engine).rankForConcept(m.handle(request), List.of(d)).get(0);
                checks.add(() -> assertEquals(Matchmaker.Status.COMPATIBLE, match.status(), request.toString()));
                checks.add(() -> assertTrue(match.missing().isEmpty(),
                                            "d lacks nothing of " + request + ": " + match.missing()));
            }
            checks.add(() -> assertTrue(engine.isInstance(d, m.handle(cls("B"))), "d is an offer of type B"));
            List<OwlMatchmaker.Match> ranked = new OwlMatchmaker(r).rank(cls(synonym ? "C" : "B"), cls("B"));
            checks.add(() -> assertEquals(List.of("d"), ranked.stream().map(OwlMatchmaker.Match::name).toList(),
                                          "offers of type B"));
            checks.add(() -> assertEquals("Thing", ranked.isEmpty() ? "" : ranked.get(0).missing().manchester().strip(),
                                          "what d lacks"));
            assertAll(checks);
        } finally {
            r.dispose();
        }
    }

    /** B ≡ A ⊓ A and C ≡ B: A, B and C are one node. */
    @Test
    void aDefinitionThatIsOneNameMakesASynonym() {
        MarvoltReasoner r = classified(ontology("EquivalentClasses(:B ObjectIntersectionOf(:A :A))",
                                                "EquivalentClasses(:C :B)"));
        try {
            assertAll(() -> assertEquals("A=B=C", MarvoltReasonerTest.names(r.getEquivalentClasses(cls("A")))),
                      () -> assertEquals("A=B=C", names(r.getSubClasses(DF.getOWLThing(), true))),
                      () -> assertEquals("Thing", names(r.getSuperClasses(cls("C"), true))));
        } finally {
            r.dispose();
        }
    }

    /**
     * Under the range hasChild: Person, alice (a person with a child) is a
     * Parent ≡ Person ⊓ ≥ 1 hasChild ⊓ ∀hasChild.Person, and the three ways
     * of asking say so alike.
     */
    @Test
    void typesInstancesAndEntailmentAgreeUnderARange() {
        MarvoltReasoner r = classified(ontology(
                "ObjectPropertyRange(:hasChild :Person)",
                "EquivalentClasses(:Parent ObjectIntersectionOf(:Person ObjectMinCardinality(1 :hasChild) "
                        + "ObjectAllValuesFrom(:hasChild :Person)))",
                "ClassAssertion(ObjectIntersectionOf(:Person ObjectMinCardinality(1 :hasChild)) :alice)"));
        try {
            OWLNamedIndividual alice = ind("alice");
            assertAll(() -> assertTrue(r.getTypes(alice, false).containsEntity(cls("Parent")), "getTypes"),
                      () -> assertTrue(r.isEntailed(DF.getOWLClassAssertionAxiom(cls("Parent"), alice)), "isEntailed"),
                      () -> assertTrue(r.getInstances(cls("Parent"), false).containsEntity(alice), "getInstances"),
                      () -> assertEquals("Parent", names(r.getTypes(alice, true))));
        } finally {
            r.dispose();
        }
    }

    /**
     * Under the range r: A, ObjectAllValuesFrom(r A) holds for everything: it
     * is equivalent to owl:Thing, owl:Thing lies below it, its direct
     * subclasses are those of owl:Thing and every individual is an instance.
     */
    @Test
    void underARangeTheUniversalRestrictionIsThing() {
        MarvoltReasoner r = classified(ontology("ObjectPropertyRange(:r :A)", "SubClassOf(:B :A)",
                                                "ClassAssertion(:B :b)"));
        try {
            OWLClassExpression all = DF.getOWLObjectAllValuesFrom(Fixtures.prop("r"), cls("A"));
            assertAll(() -> assertTrue(r.isEntailed(DF.getOWLSubClassOfAxiom(DF.getOWLThing(), all)), "Thing below it"),
                      () -> assertEquals("Thing", MarvoltReasonerTest.names(r.getEquivalentClasses(all))),
                      () -> assertEquals("", names(r.getSuperClasses(all, false))),
                      () -> assertEquals("A", names(r.getSubClasses(all, true))),
                      () -> assertTrue(r.getInstances(all, false).containsEntity(ind("b")), "b is an instance"));
        } finally {
            r.dispose();
        }
    }
    /**
     * Under the range r1: C2, with C2 ≡ C4 by name, ∀r0.∀r1.C4 holds for
     * everything: C1 ≡ C0 ⊓ ∀r0.∀r1.C4 is equivalent to C0, and c, a C0, is
     * a C1. (A random ontology once showed C1 strictly below C0.)
     */
    @Test
    void aRestrictionTheRangeImpliesSaysNothingMore() {
        MarvoltReasoner r = classified(ontology(
                "ObjectPropertyRange(:r1 :C2)", "EquivalentClasses(:C2 :C4)",
                "EquivalentClasses(:C1 ObjectIntersectionOf(:C0 ObjectAllValuesFrom(:r0 ObjectAllValuesFrom(:r1 :C4))))",
                "ClassAssertion(:C0 :c)"));
        try {
            OWLClassExpression nested = DF.getOWLObjectAllValuesFrom(Fixtures.prop("r1"),
                    DF.getOWLObjectAllValuesFrom(Fixtures.prop("r1"), cls("C4")));
            assertAll(() -> assertEquals("C0=C1", MarvoltReasonerTest.names(r.getEquivalentClasses(cls("C1")))),
                      () -> assertEquals("C0=C1 C2=C4", names(r.getSubClasses(DF.getOWLThing(), true))),
                      () -> assertTrue(r.getTypes(ind("c"), true).containsEntity(cls("C1")), "c is a C1"),
                      () -> assertTrue(r.isEntailed(DF.getOWLSubClassOfAxiom(DF.getOWLThing(), nested)),
                                       "Thing below r1 only (r1 only C4)"));
        } finally {
            r.dispose();
        }
    }
}
