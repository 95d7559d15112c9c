package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.DF;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static com.velqor.marvolt.owl.Fixtures.prop;
import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLObjectPropertyExpression;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;

/**
 * Object property queries: the told hierarchy, transitively closed, with the
 * properties that can have no filler in the bottom node; ranges and domains
 * from the mapped axioms and the told domains; and the queries the reasoner
 * refuses rather than answer wrongly.
 */
class PropertyQueriesTest {
    static final String[] FAMILY = {
        "SubObjectPropertyOf(:hasSon :hasChild)",
        "SubObjectPropertyOf(:hasDaughter :hasChild)",
        "SubObjectPropertyOf(:hasChild :hasRelative)",
        "EquivalentObjectProperties(:hasRelative :kinOf)",
        "ObjectPropertyRange(:hasChild :Person)",
        "ObjectPropertyDomain(:hasRelative :Person)",
        "SubClassOf(:Person :Animal)",
        "ObjectPropertyRange(:ghost owl:Nothing)",
        "SubObjectPropertyOf(:phantom :ghost)",
        "Declaration(ObjectProperty(:likes))",
        "ClassAssertion(:Person :ann)",
        "ClassAssertion(ObjectComplementOf(:Person) :rock)",
        "ClassAssertion(:Animal :rex)",
    };

    static String node(Node<?> n) {
        return n.entities().map(e -> EntityHandles.shortName(((org.semanticweb.owlapi.model.OWLObject) e)
                .signature().findFirst().orElseThrow().getIRI())).sorted().collect(Collectors.joining("="));
    }

    static String nodes(NodeSet<?> set) {
        return set.nodes().map(PropertyQueriesTest::node).sorted().collect(Collectors.joining(" "));
    }

    @Test
    void theToldHierarchyIsClosedAndPropertiesWithoutFillersAreBottom() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology(FAMILY));
        try {
            OWLObjectPropertyExpression top = DF.getOWLTopObjectProperty();
            List<Executable> checks = List.of(
                    () -> assertEquals("hasDaughter hasSon", nodes(r.getSubObjectProperties(prop("hasChild"), true))),
                    () -> assertEquals("bottomObjectProperty=ghost=phantom hasDaughter hasSon",
                                       nodes(r.getSubObjectProperties(prop("hasChild"), false))),
                    () -> assertEquals("hasChild", nodes(r.getSubObjectProperties(prop("kinOf"), true))),
                    () -> assertEquals("bottomObjectProperty=ghost=phantom",
                                       nodes(r.getSubObjectProperties(prop("likes"), true))),
                    () -> assertEquals("hasChild hasRelative=kinOf topObjectProperty",
                                       nodes(r.getSuperObjectProperties(prop("hasSon"), false))),
                    () -> assertEquals("hasChild", nodes(r.getSuperObjectProperties(prop("hasSon"), true))),
                    () -> assertEquals("topObjectProperty", nodes(r.getSuperObjectProperties(prop("kinOf"), true))),
                    () -> assertEquals("hasRelative=kinOf", node(r.getEquivalentObjectProperties(prop("kinOf")))),
                    () -> assertEquals("bottomObjectProperty=ghost=phantom", node(r.getBottomObjectPropertyNode())),
                    () -> assertEquals("hasDaughter hasSon likes",
                                       nodes(r.getSuperObjectProperties(prop("phantom"), true))),
                    () -> assertEquals("", nodes(r.getSubObjectProperties(prop("ghost"), false))),
                    () -> assertEquals("hasRelative=kinOf likes", nodes(r.getSubObjectProperties(top, true))),
                    () -> assertEquals("", nodes(r.getSuperObjectProperties(top, false))));
            assertAll(checks);
        } finally {
            r.dispose();
        }
    }

    @Test
    void rangesAndDomainsComeFromTheMappedAxiomsAndThePropertiesAbove() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology(FAMILY));
        try {
            assertAll(
                    () -> assertEquals("Person", nodes(r.getObjectPropertyRanges(prop("hasSon"), true))),
                    () -> assertEquals("Animal Person Thing", nodes(r.getObjectPropertyRanges(prop("hasSon"), false))),
                    () -> assertEquals("Thing", nodes(r.getObjectPropertyRanges(prop("kinOf"), true))),
                    () -> assertEquals("Nothing", nodes(r.getObjectPropertyRanges(prop("phantom"), true))),
                    () -> assertEquals("Person", nodes(r.getObjectPropertyDomains(prop("hasSon"), true))),
                    () -> assertEquals("Animal Person Thing", nodes(r.getObjectPropertyDomains(prop("hasChild"), false))),
                    () -> assertEquals("Thing", nodes(r.getObjectPropertyDomains(prop("likes"), true))),
                    () -> assertEquals("rock", nodes(r.getDifferentIndividuals(ind("ann")))),
                    () -> assertEquals("", nodes(r.getDifferentIndividuals(ind("rex")))));
        } finally {
            r.dispose();
        }
    }

    /**
     * Axioms after which the told hierarchy (or, for the last ones, the
     * answer of the query) may be wrong: every query on it is refused.
     */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {
        "InverseObjectProperties(:hasChild :hasParent)",
        "SubObjectPropertyOf(ObjectPropertyChain(:hasChild :hasChild) :hasRelative)",
        "SubObjectPropertyOf(ObjectInverseOf(:hasSon) :likes)",
        "DisjointObjectProperties(:hasSon :hasDaughter)",
        "SubObjectPropertyOf(owl:topObjectProperty :likes)",
        "ReflexiveObjectProperty(:likes)",
    })
    void propertyQueriesAreRefusedWhereTheToldHierarchyMayNotBeAll(String axiom) {
        String[] axioms = java.util.Arrays.copyOf(FAMILY, FAMILY.length + 1);
        axioms[FAMILY.length] = axiom;
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology(axioms));
        try {
            assertAll(
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> r.getSubObjectProperties(prop("hasChild"), false)),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> r.getSuperObjectProperties(prop("hasSon"), true)),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> r.getEquivalentObjectProperties(prop("likes"))),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> r.getObjectPropertyRanges(prop("hasSon"), true)),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> r.getObjectPropertyDomains(prop("hasSon"), true)));
        } finally {
            r.dispose();
        }
    }

    @Test
    void queriesWithoutAnAnswerOfTheMappingAreRefused() {
        MarvoltReasoner plain = new MarvoltReasonerFactory().createReasoner(ontology(FAMILY));
        MarvoltReasoner data = new MarvoltReasonerFactory().createReasoner(ontology(
                "SubDataPropertyOf(:age :measure)", "SameIndividual(:ann :anna)",
                "ObjectPropertyDomain(:hasChild ObjectUnionOf(:A :B))"));
        var age = DF.getOWLDataProperty(IRI.create(Fixtures.NS + "age"));
        try {
            assertAll(
                    () -> assertEquals("bottomDataProperty", nodes(plain.getSubDataProperties(age, false))),
                    () -> assertThrows(UnsupportedOperationException.class, () -> data.getSubDataProperties(age, false)),
                    () -> assertThrows(UnsupportedOperationException.class, () -> data.getSuperDataProperties(age, true)),
                    () -> assertThrows(UnsupportedOperationException.class, () -> data.getEquivalentDataProperties(age)),
                    () -> assertThrows(UnsupportedOperationException.class, () -> data.getSameIndividuals(ind("ann"))),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> data.getDifferentIndividuals(ind("ann"))),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> data.getObjectPropertyDomains(prop("hasChild"), false)),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> plain.getDisjointObjectProperties(prop("hasSon"))),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> plain.getInverseObjectProperties(prop("hasSon"))),
                    () -> assertThrows(UnsupportedOperationException.class,
                                       () -> plain.getSubObjectProperties(DF.getOWLObjectInverseOf(prop("hasSon")),
                                                                          false)));
        } finally {
            plain.dispose();
            data.dispose();
        }
    }
}
