package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.ontology;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.stream.IntStream;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyManager;

/**
 * The order in which the mapping reads axioms: the OWL API's natural order,
 * whatever order the ontology holds them in, so that handles, terminology and
 * report do not depend on how the ontology was built.
 */
class AxiomOrderTest {
    /**
     * Axioms of many types and shapes: annotated and plain duplicates of one
     * another, punning, owl:Thing and owl:Nothing, anonymous individuals,
     * literals, nested and n-ary expressions, cardinalities that differ only
     * in number or filler.
     */
    static final String[] MIXED = {
        "Declaration(NamedIndividual(:lonely))", "Declaration(Class(:A))", "Declaration(ObjectProperty(:r))",
        "AnnotationAssertion(rdfs:label :A \"a\")", "AnnotationAssertion(rdfs:comment :A \"second\")",
        "SubClassOf(Annotation(rdfs:comment \"why\") :A :B)", "SubClassOf(:A :B)",
        "SubClassOf(:A ObjectIntersectionOf(:B ObjectAllValuesFrom(:r :C) ObjectMinCardinality(2 :r)))",
        "SubClassOf(:A ObjectIntersectionOf(:B ObjectAllValuesFrom(:r :C)))",
        "SubClassOf(:A ObjectComplementOf(:D))", "SubClassOf(:A ObjectMaxCardinality(3 :r owl:Thing))",
        "SubClassOf(:A ObjectMaxCardinality(2 :r owl:Thing))", "SubClassOf(:A ObjectMaxCardinality(2 :r :B))",
        "SubClassOf(:A ObjectMaxCardinality(2 :s))", "SubClassOf(ObjectIntersectionOf(:A :B) :C)",
        "SubClassOf(owl:Thing ObjectAllValuesFrom(:s :C))", "SubClassOf(owl:Nothing :D)", "SubClassOf(:K owl:Nothing)",
        "EquivalentClasses(:G ObjectIntersectionOf(:B ObjectMaxCardinality(1 :r)))", "EquivalentClasses(:X :Y :Z)",
        "EquivalentClasses(:X :Y)", "EquivalentClasses(:T owl:Thing)", "EquivalentClasses(:W ObjectAllValuesFrom(:r :B))",
        "EquivalentClasses(:W ObjectAllValuesFrom(:r :C))", "DisjointClasses(:P :Q :S)", "DisjointClasses(:P :Q)",
        "DisjointClasses(:A ObjectAllValuesFrom(:r :B))", "DisjointUnion(:A6 :B :C)",
        "ObjectPropertyRange(:r :E)", "ObjectPropertyDomain(:r :A)", "FunctionalObjectProperty(:s)",
        "SubObjectPropertyOf(:r :s)", "TransitiveObjectProperty(:r)",
        "ClassAssertion(:A :i)", "ClassAssertion(:A :A)", "ClassAssertion(:A _:anon)",
        "ClassAssertion(ObjectIntersectionOf(ObjectComplementOf(:B) ObjectMaxCardinality(1 :r)) :i)",
        "ObjectPropertyAssertion(:r :i :j)", "ObjectPropertyAssertion(:r _:anon :j)",
        "DataPropertyAssertion(:d :i \"1\")", "DataPropertyAssertion(:d :i \"2\"^^xsd:integer)",
        "SameIndividual(:i :j)", "SubClassOf(:A ObjectOneOf(:i :j))", "SubClassOf(:A DataSomeValuesFrom(:d xsd:string))",
    };

    /** The sort of the OWL API itself, which the mapping must reproduce. */
    private static List<OWLAxiom> owlApiOrder(OWLOntology o) {
        return o.axioms().sorted().toList();
    }

    private static List<OWLAxiom> order(OWLOntology o, List<OWLAxiom> input) {
        return AxiomOrder.sorted(input.stream(), o.classesInSignature().toList(),
                                 o.objectPropertiesInSignature().toList(), o.individualsInSignature().toList());
    }

    @Test
    void sortsAsTheOwlApiWhateverTheInputOrder() {
        OWLOntology mixed = ontology(MIXED);
        OWLOntology generated = ontology(generatedAxioms(400));
        for (OWLOntology o : List.of(mixed, generated)) {
            List<OWLAxiom> expected = owlApiOrder(o);
            Random random = new Random(7);
            for (int round = 0; round < 3; round++) {
                List<OWLAxiom> input = new ArrayList<>(o.axioms().toList());
                Collections.shuffle(input, random);
                assertEquals(expected, order(o, input));
                // Without signatures every entity is compared by its IRI.
                assertEquals(expected, AxiomOrder.sorted(input.stream()));
            }
        }
    }

    @Test
    void mappingDoesNotDependOnTheOrderTheAxiomsWereAdded() throws Exception {
        OWLOntology source = ontology(MIXED);
        List<OWLAxiom> axioms = source.axioms().toList();
        List<OWLAxiom> reversed = new ArrayList<>(axioms);
        Collections.reverse(reversed);
        List<OWLAxiom> shuffled = new ArrayList<>(axioms);
        Collections.shuffle(shuffled, new Random(11));
        for (MappingOptions options : List.of(MappingOptions.EXACT, MappingOptions.APPROXIMATE)) {
            MappedOntology first = FragmentMapper.map(built(axioms), options);
            assertFalse(first.report().isExact(), "the fixture has findings whose order is compared");
            for (List<OWLAxiom> order : List.of(reversed, shuffled)) {
                MappedOntology other = FragmentMapper.map(built(order), options);
                assertEquals(first.terminology().concepts(), other.terminology().concepts());
                assertEquals(List.copyOf(first.terminology().concepts().keySet()),
                             List.copyOf(other.terminology().concepts().keySet()));
                assertEquals(first.terminology().individuals(), other.terminology().individuals());
                assertEquals(first.report(), other.report());
                assertEquals(first.handles().size(), other.handles().size());
                for (long h = 1; h <= first.handles().size(); h++) {
                    assertEquals(first.handles().iri(h), other.handles().iri(h));
                    assertEquals(first.handles().kind(h), other.handles().kind(h));
                }
            }
        }
    }

    @Test
    void equalAxiomsFromTwoOntologiesStayTogether() throws Exception {
        // With imports the stream holds an axiom once per ontology that has it.
        OWLOntology o = ontology(MIXED);
        List<OWLAxiom> twice = new ArrayList<>(o.axioms().toList());
        twice.addAll(o.axioms().toList());
        Collections.shuffle(twice, new Random(3));
        List<OWLAxiom> expected = twice.stream().sorted().toList();
        assertEquals(expected, order(o, twice));
        assertNotEquals(expected, twice);
    }

    private static OWLOntology built(List<OWLAxiom> axioms) throws Exception {
        OWLOntologyManager manager = OWLManager.createOWLOntologyManager();
        OWLOntology o = manager.createOntology();
        for (OWLAxiom a : axioms) {
            manager.addAxiom(o, a);
        }
        return o;
    }

    /** The axioms of a generated ontology, as fixture lines under the fixtures' namespace. */
    private static String[] generatedAxioms(int size) {
        String document = GeneratedOntology.of(size, 5).document().replace(GeneratedOntology.NS, Fixtures.NS);
        String[] lines = document.split("\n");
        return IntStream.range(2, lines.length - 1).mapToObj(i -> lines[i]).toArray(String[]::new);
    }
}
