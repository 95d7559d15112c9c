package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.DF;
import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.DescriptionBuilder;
import com.velqor.marvolt.DescriptionContent;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.ClassExpressionNotInProfileException;
import org.semanticweb.owlapi.reasoner.InferenceType;

/**
 * The complement of a class with a definition. The engine drops defined
 * names from normal forms and keeps negation only on primitive names, so ¬Pet
 * with Pet ≡ Animal ⊓ Tame clashes with nothing: this ontology once mapped
 * "exactly", with Odd satisfiable and rex (a Pet) a compatible offer for a
 * request that rules pets out, missing only "not Pet".
 */
class ComplementOfDefinedClassTest {
    static final String[] PETS = {
        "EquivalentClasses(:Pet ObjectIntersectionOf(:Animal :Tame))",
        "SubClassOf(:Odd ObjectIntersectionOf(:Animal :Tame ObjectComplementOf(:Pet)))",
        "ClassAssertion(ObjectIntersectionOf(:Animal :Tame) :rex)",
        "ClassAssertion(ObjectIntersectionOf(:Animal ObjectComplementOf(:Pet)) :req)",
    };

    /** Every handle negated anywhere in the terminology, fillers included. */
    static List<Long> negated(MappedOntology m) {
        List<Long> out = new ArrayList<>();
        m.terminology().concepts().values().forEach(c -> negated(c.description(), out));
        m.terminology().individuals().values().forEach(d -> negated(d, out));
        return out;
    }

    private static void negated(DescriptionContent d, List<Long> out) {
        out.addAll(d.negated());
        d.universals().forEach(u -> negated(u.filler(), out));
    }

    @Test
    void theExactMappingLeavesEveryComplementOfPetOutAndQueriesWithItAreRefused() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology(PETS));
        try {
            MappedOntology m = r.mapping();
            List<FragmentReport.Finding> outside = m.report().of(FragmentReport.Kind.OUTSIDE);
            OWLClassExpression oddOrPet = DF.getOWLObjectIntersectionOf(cls("Animal"), cls("Tame"),
                                                                        DF.getOWLObjectComplementOf(cls("Pet")));
            r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
            assertAll(
                    () -> assertEquals(List.of(PETS[1], PETS[3]),
                                       outside.stream().map(f -> axiomText(f)).toList()),
                    () -> assertTrue(outside.stream().allMatch(f -> f.reason().contains("complement of")),
                                     outside.toString()),
                    () -> assertEquals(2, m.report().mappedAxioms()),
                    () -> assertFalse(negated(m).contains(m.handle(cls("Pet"))), "¬Pet reached the engine"),
                    () -> assertThrows(ClassExpressionNotInProfileException.class, () -> r.isSatisfiable(oddOrPet)),
                    () -> assertThrows(ClassExpressionNotInProfileException.class,
                                       () -> r.isEntailed(DF.getOWLClassAssertionAxiom(
                                               DF.getOWLObjectComplementOf(cls("Pet")), ind("rex")))),
                    () -> assertTrue(r.getTypes(ind("rex"), false).containsEntity(cls("Pet")), "rex is a Pet"));
        } finally {
            r.dispose();
        }
    }

    /** The functional-syntax text of a finding's axiom with the test prefix, as the fixture writes it. */
    private static String axiomText(FragmentReport.Finding f) {
        return f.axiom().toString().replace("<" + Fixtures.NS, ":").replaceAll(":(\\w+)>", ":$1");
    }

    @Test
    void approximationLeavesTheComplementOutOfSuperclassAndRequestAndSaysSo() {
        MappedOntology m = FragmentMapper.map(ontology(PETS), MappingOptions.APPROXIMATE);
        List<FragmentReport.Finding> approximated = m.report().of(FragmentReport.Kind.APPROXIMATED);
        long animal = m.handle(cls("Animal"));
        List<OwlMatchmaker.Match> ranked;
        try (com.velqor.marvolt.Reasoner engine = new com.velqor.marvolt.Reasoner(m.terminology())) {
            ranked = new OwlMatchmaker(m, engine).rank(ind("req"), null);
        }
        assertAll(() -> assertEquals(2, approximated.size(), approximated.toString()),
                  () -> assertTrue(m.report().of(FragmentReport.Kind.OUTSIDE).isEmpty()),
                  () -> assertEquals(new DescriptionBuilder().atom(animal).atom(m.handle(cls("Tame"))).content(),
                                     m.terminology().concepts().get(m.handle(cls("Odd"))).description()),
                  () -> assertEquals(new DescriptionBuilder().atom(animal).content(),
                                     m.terminology().individuals().get(m.handle(ind("req")))),
                  () -> assertEquals(List.of("rex"), ranked.stream().map(OwlMatchmaker.Match::name).toList()),
                  () -> assertFalse(ranked.get(0).missing().manchester().contains("Pet"),
                                    "the request no longer asks for 'not Pet' as if rex could give it: "
                                    + ranked.get(0).missing().manchester()));
    }

    /**
     * Where the complement of a class with a definition (its own, a named
     * equivalent's, owl:Thing's) hides, the last axiom of each case: outside
     * the fragment when mapping exactly, approximated on request; in neither
     * mapping does the engine get the negation.
     */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {
        "SubClassOf(:Odd ObjectComplementOf(:Pet))",
        "SubClassOf(:Odd ObjectAllValuesFrom(:r ObjectComplementOf(:Pet)))",
        "ObjectPropertyRange(:r ObjectComplementOf(:Pet))",
        "ClassAssertion(ObjectComplementOf(:Pet) :i)",
        "EquivalentClasses(:NotPet ObjectIntersectionOf(:Animal ObjectComplementOf(:Pet)))",
        "DisjointClasses(:Pet :Wild)",
        "EquivalentClasses(:Cat :Pet)\nSubClassOf(:Odd ObjectComplementOf(:Cat))",
        "EquivalentClasses(:Cat :Pet)\nDisjointClasses(:Cat :Wild)",
        "EquivalentClasses(owl:Thing :Everything)\nSubClassOf(:Odd ObjectComplementOf(:Everything))",
        "EquivalentClasses(:Zoo ObjectIntersectionOf(:Animal ObjectComplementOf(:Pet)))\n"
                + "EquivalentClasses(:Pet ObjectIntersectionOf(:Animal ObjectComplementOf(:Zoo)))",
    })
    void aComplementOfAClassWithADefinitionIsNeverMappedAsANegation(String axioms) {
        List<String> all = new ArrayList<>(List.of(PETS[0]));
        all.addAll(Arrays.asList(axioms.split("\n")));
        OWLOntology o = ontology(all.toArray(String[]::new));
        MappedOntology exact = FragmentMapper.map(o);
        MappedOntology approximate = FragmentMapper.map(o, MappingOptions.APPROXIMATE);
        String last = all.get(all.size() - 1);
        for (MappedOntology m : List.of(exact, approximate)) {
            for (String name : List.of("Pet", "Cat", "Everything", "Zoo")) {
                if (m.contains(cls(name))) {
                    assertFalse(negated(m).contains(m.handle(cls(name))), "¬" + name + " reached the engine");
                }
            }
        }
        List<FragmentReport.Finding> out = exact.report().findings();
        assertTrue(out.stream().anyMatch(f -> f.kind() == FragmentReport.Kind.OUTSIDE && axiomText(f).equals(last)),
                   out.toString());
        assertTrue(out.stream().allMatch(f -> f.kind() == FragmentReport.Kind.OUTSIDE), out.toString());
        assertTrue(approximate.report().of(FragmentReport.Kind.OUTSIDE).isEmpty(), approximate.report().findings().toString());
        assertTrue(approximate.report().findings().stream().anyMatch(f -> axiomText(f).equals(last)),
                   approximate.report().findings().toString());
    }

    /** Complements the engine does hold: of a primitive class, and of one with synonyms but no definition. */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {
        "SubClassOf(:Odd ObjectComplementOf(:Animal))",
        "EquivalentClasses(:Cat :Feline)\nSubClassOf(:Odd ObjectComplementOf(:Cat))\nDisjointClasses(:Feline :Dog)",
        "DisjointClasses(:Animal :Stone)",
    })
    void aComplementOfAPrimitiveClassIsMappedExactly(String axioms) {
        List<String> all = new ArrayList<>(List.of(PETS[0]));
        all.addAll(Arrays.asList(axioms.split("\n")));
        MappedOntology m = FragmentMapper.map(ontology(all.toArray(String[]::new)));
        assertTrue(m.report().isExact(), m.report().findings().toString());
        assertFalse(negated(m).isEmpty());
    }
    /**
     * A complement of a primitive class is implied by whatever cannot meet
     * the class: with Cat ⊑ Animal (and Kitty ≡ Cat by name), Stone ⊑ ¬Animal
     * and Rock ⊑ ¬Kitty are both below NotCat ≡ ¬Cat, and s, a Stone, is a
     * NotCat. (Structural subsumption alone saw neither.)
     */
    @Test
    void whatCannotMeetAClassIsBelowItsComplement() {
        OWLOntology o = ontology("SubClassOf(:Cat :Animal)", "EquivalentClasses(:Kitty :Cat)",
                                 "SubClassOf(:Stone ObjectComplementOf(:Animal))",
                                 "SubClassOf(:Rock ObjectComplementOf(:Kitty))",
                                 "EquivalentClasses(:NotCat ObjectComplementOf(:Cat))", "ClassAssertion(:Stone :s)");
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(o);
        try {
            assertTrue(r.mapping().report().isExact(), r.mapping().report().summary());
            r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
            assertAll(() -> assertEquals("Rock Stone", SynonymAndRangeRegressionTest.names(r.getSubClasses(cls("NotCat"), true))),
                      () -> assertTrue(r.getTypes(ind("s"), false).containsEntity(cls("NotCat")), "s is a NotCat"),
                      () -> assertTrue(r.isEntailed(DF.getOWLSubClassOfAxiom(cls("Stone"),
                                                                             DF.getOWLObjectComplementOf(cls("Kitty")))),
                                       "Stone below not Kitty"));
        } finally {
            r.dispose();
        }
    }
}
