package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.DF;
import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static com.velqor.marvolt.owl.Fixtures.prop;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.ClassExpressionNotInProfileException;
import org.semanticweb.owlapi.reasoner.FreshEntitiesException;
import org.semanticweb.owlapi.reasoner.FreshEntityPolicy;
import org.semanticweb.owlapi.reasoner.InconsistentOntologyException;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.IndividualNodeSetPolicy;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;
import org.semanticweb.owlapi.reasoner.OWLReasoner;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;
import org.semanticweb.owlapi.reasoner.UnsupportedEntailmentTypeException;

/** The OWL API reasoner on small ontologies, against hierarchies derived by hand. */
class MarvoltReasonerTest {
    /**
     * Dog, Cat ⊑ Mammal ⊑ Animal; Bird ⊑ Animal; Hound ≡ Dog; Dog and Cat
     * disjoint; Pet ≡ Animal ⊓ ≥ 1 owner; Lonely ≡ Animal ⊓ ≤ 0 owner;
     * DogPet ⊑ Dog ⊓ ≥ 1 owner; CatDog ⊑ Cat ⊓ Dog (unsatisfiable).
     * rex: Dog ⊓ ≥ 1 owner; tweety: Bird ⊓ ≤ 0 owner; tom: Cat.
     */
    static final String[] ANIMALS = {
        "SubClassOf(:Dog :Mammal)", "SubClassOf(:Cat :Mammal)", "SubClassOf(:Mammal :Animal)",
        "SubClassOf(:Bird :Animal)", "EquivalentClasses(:Hound :Dog)", "DisjointClasses(:Dog :Cat)",
        "EquivalentClasses(:Pet ObjectIntersectionOf(:Animal ObjectMinCardinality(1 :owner)))",
        "EquivalentClasses(:Lonely ObjectIntersectionOf(:Animal ObjectMaxCardinality(0 :owner)))",
        "SubClassOf(:DogPet ObjectIntersectionOf(:Dog ObjectMinCardinality(1 :owner)))",
        "SubClassOf(:CatDog ObjectIntersectionOf(:Cat :Dog))",
        "ClassAssertion(ObjectIntersectionOf(:Dog ObjectMinCardinality(1 :owner)) :rex)",
        "ClassAssertion(ObjectIntersectionOf(:Bird ObjectMaxCardinality(0 :owner)) :tweety)",
        "ClassAssertion(:Cat :tom)",
    };

    private MarvoltReasoner reasoner = new MarvoltReasonerFactory().createReasoner(ontology(ANIMALS));

    @AfterEach
    void dispose() {
        reasoner.dispose();
    }

    /** A node set as text: each node's short names sorted and joined by '=', the nodes sorted. */
    static String names(NodeSet<OWLClass> set) {
        return set.nodes().map(MarvoltReasonerTest::names).sorted().collect(Collectors.joining(" "));
    }

    static String names(Node<OWLClass> node) {
        return node.entities().map(c -> EntityHandles.shortName(c.getIRI())).sorted()
                .collect(Collectors.joining("="));
    }

    static OWLClassExpression and(OWLClassExpression... ops) {
        return DF.getOWLObjectIntersectionOf(ops);
    }

    /** An expression equivalent to owl:Thing has no superclasses, as owl:Thing itself has none. */
    @Test
    void anExpressionEquivalentToThingHasNoSuperclasses() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology("SubClassOf(:B :A)"));
        try {
            for (OWLClassExpression e : new OWLClassExpression[] {
                    DF.getOWLObjectAllValuesFrom(prop("r"), DF.getOWLThing()), and(DF.getOWLThing(), DF.getOWLThing())}) {
                assertEquals("Thing", names(r.getEquivalentClasses(e)), e.toString());
                assertEquals("", names(r.getSuperClasses(e, false)), e.toString());
                assertEquals("", names(r.getSuperClasses(e, true)), e.toString());
            }
            assertEquals("Thing", names(r.getSuperClasses(DF.getOWLObjectAllValuesFrom(prop("r"), cls("A")), true)));
        } finally {
            r.dispose();
        }
    }

    @Test
    void classHierarchyDirectAndRecursive() {
        OWLReasoner r = reasoner;
        assertEquals("Animal", names(r.getSubClasses(DF.getOWLThing(), true)));
        assertEquals("Bird Lonely Mammal Pet", names(r.getSubClasses(cls("Animal"), true)));
        assertEquals("Cat Dog=Hound", names(r.getSubClasses(cls("Mammal"), true)));
        assertEquals("DogPet", names(r.getSubClasses(cls("Hound"), true)));
        assertEquals("DogPet", names(r.getSubClasses(cls("Pet"), true)));
        assertEquals("CatDog=Nothing", names(r.getSubClasses(cls("Cat"), true)));
        assertEquals("Dog=Hound Pet", names(r.getSuperClasses(cls("DogPet"), true)));
        assertEquals("Animal Dog=Hound Mammal Pet Thing", names(r.getSuperClasses(cls("DogPet"), false)));
        assertEquals("Cat CatDog=Nothing Dog=Hound DogPet", names(r.getSubClasses(cls("Mammal"), false)));
        assertEquals("Dog=Hound", names(r.getEquivalentClasses(cls("Dog"))));
        assertEquals("Thing", names(r.getTopClassNode()));
        assertEquals("CatDog=Nothing", names(r.getBottomClassNode()));
        assertEquals("", names(r.getSubClasses(DF.getOWLNothing(), false)));
        assertEquals("", names(r.getSuperClasses(DF.getOWLThing(), false)));
        assertEquals("", names(r.getSubClasses(cls("CatDog"), false)), "an unsatisfiable class has none");
    }

    @Test
    void satisfiabilityAndEntailment() {
        assertTrue(reasoner.isConsistent());
        assertFalse(reasoner.isSatisfiable(cls("CatDog")));
        assertTrue(reasoner.isSatisfiable(cls("DogPet")));
        assertFalse(reasoner.isSatisfiable(and(cls("Dog"), cls("Cat"))));
        assertFalse(reasoner.isSatisfiable(and(cls("Pet"), cls("Lonely"))));
        assertEquals("CatDog=Nothing", names(reasoner.getUnsatisfiableClasses()));

        assertTrue(reasoner.isEntailed(DF.getOWLSubClassOfAxiom(cls("DogPet"), cls("Animal"))));
        assertTrue(reasoner.isEntailed(DF.getOWLSubClassOfAxiom(cls("DogPet"), cls("Pet"))));
        assertFalse(reasoner.isEntailed(DF.getOWLSubClassOfAxiom(cls("Pet"), cls("Dog"))));
        assertTrue(reasoner.isEntailed(DF.getOWLSubClassOfAxiom(cls("DogPet"),
                and(cls("Mammal"), DF.getOWLObjectMinCardinality(1, prop("owner"))))));
        assertTrue(reasoner.isEntailed(DF.getOWLEquivalentClassesAxiom(cls("Dog"), cls("Hound"))));
        assertTrue(reasoner.isEntailed(DF.getOWLEquivalentClassesAxiom(cls("Pet"),
                and(cls("Animal"), DF.getOWLObjectMinCardinality(1, prop("owner"))))));
        assertFalse(reasoner.isEntailed(DF.getOWLEquivalentClassesAxiom(cls("Dog"), cls("Mammal"))));
        assertTrue(reasoner.isEntailed(DF.getOWLClassAssertionAxiom(cls("Pet"), ind("rex"))));
        assertTrue(reasoner.isEntailed(DF.getOWLSubClassOfAxiom(cls("CatDog"), cls("Bird"))),
                   "an unsatisfiable class is below every class");

        var domain = DF.getOWLObjectPropertyDomainAxiom(prop("owner"), cls("Animal"));
        assertFalse(reasoner.isEntailmentCheckingSupported(domain.getAxiomType()));
        assertThrows(UnsupportedEntailmentTypeException.class, () -> reasoner.isEntailed(domain));
        var union = DF.getOWLObjectUnionOf(cls("Dog"), cls("Cat"));
        assertThrows(ClassExpressionNotInProfileException.class, () -> reasoner.isSatisfiable(union));
        assertThrows(ClassExpressionNotInProfileException.class, () -> reasoner.getSuperClasses(union, true));
    }

    @Test
    void classExpressionsArePlacedAgainstTheTaxonomy() {
        OWLClassExpression ownedDog = and(cls("Dog"), DF.getOWLObjectMinCardinality(1, prop("owner")));
        assertEquals("Dog=Hound Pet", names(reasoner.getSuperClasses(ownedDog, true)));
        assertEquals("Animal Dog=Hound Mammal Pet Thing", names(reasoner.getSuperClasses(ownedDog, false)));
        assertEquals("DogPet", names(reasoner.getSubClasses(ownedDog, true)));
        assertEquals("", names(reasoner.getEquivalentClasses(ownedDog)));
        OWLClassExpression pet = and(cls("Animal"), DF.getOWLObjectMinCardinality(1, prop("owner")));
        assertEquals("Pet", names(reasoner.getEquivalentClasses(pet)));
        assertEquals("Animal Thing", names(reasoner.getSuperClasses(pet, false)), "equivalents are not superclasses");
        assertEquals("Cat CatDog=Nothing", names(reasoner.getDisjointClasses(cls("Dog"))));
    }

    @Test
    void typesAndInstancesByInstanceChecks() {
        assertEquals("Dog=Hound Pet", names(reasoner.getTypes(ind("rex"), true)));
        assertEquals("Animal Dog=Hound Mammal Pet Thing", names(reasoner.getTypes(ind("rex"), false)));
        assertEquals("Bird Lonely", names(reasoner.getTypes(ind("tweety"), true)));
        assertEquals(Set.of("rex", "tom", "tweety"), instances(cls("Animal"), false));
        assertEquals(Set.of(), instances(cls("Animal"), true));
        assertEquals(Set.of("rex"), instances(cls("Pet"), true));
        assertEquals(Set.of("rex"), instances(cls("Hound"), true));
        assertEquals(Set.of("tom"), instances(and(cls("Mammal"), DF.getOWLObjectComplementOf(cls("Dog"))), false));
        assertEquals(IndividualNodeSetPolicy.BY_NAME, reasoner.getIndividualNodeSetPolicy());
    }

    private Set<String> instances(OWLClassExpression ce, boolean direct) {
        return reasoner.getInstances(ce, direct).entities().map(i -> EntityHandles.shortName(i.getIRI()))
                .collect(Collectors.toCollection(TreeSet::new));
    }

    @Test
    void metadataPrecomputationAndFreshEntities() {
        assertEquals("Marvolt", reasoner.getReasonerName());
        assertEquals(com.velqor.marvolt.ReasonerMetadata.name(), new MarvoltReasonerFactory().getReasonerName());
        var v = reasoner.getReasonerVersion();
        assertEquals(System.getProperty("marvolt.version"), v.getMajor() + "." + v.getMinor() + "." + v.getPatch(),
                     "the build's project version");
        assertEquals(Set.of(InferenceType.CLASS_HIERARCHY), reasoner.getPrecomputableInferenceTypes());
        assertFalse(reasoner.isPrecomputed(InferenceType.CLASS_HIERARCHY));
        reasoner.precomputeInferences(InferenceType.CLASS_HIERARCHY);
        assertTrue(reasoner.isPrecomputed(InferenceType.CLASS_HIERARCHY));

        OWLClass fresh = cls("Unicorn");
        assertEquals("Nothing=CatDog".length(), names(reasoner.getSubClasses(fresh, true)).length());
        assertEquals("Thing", names(reasoner.getSuperClasses(fresh, true)));
        assertTrue(reasoner.isSatisfiable(fresh));
        assertEquals("Unicorn", names(reasoner.getEquivalentClasses(fresh)));

        MarvoltReasoner strict = new MarvoltReasoner(ontology(ANIMALS),
                new SimpleConfiguration(FreshEntityPolicy.DISALLOW, Long.MAX_VALUE),
                org.semanticweb.owlapi.reasoner.BufferingMode.BUFFERING, MappingOptions.EXACT);
        assertThrows(FreshEntitiesException.class, () -> strict.getSubClasses(fresh, true));
        assertThrows(FreshEntitiesException.class, () -> strict.isSatisfiable(and(fresh, cls("Dog"))));
        strict.dispose();
    }

    @Test
    void aSuperclassOfADefinedClassDoesNotNarrowItsDefinition() {
        // Dog meets Pet's definition; Pet ⊑ Cute cannot be held beside it and is reported.
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology(
                "EquivalentClasses(:Pet ObjectIntersectionOf(:Animal ObjectMinCardinality(1 :owner)))",
                "SubClassOf(:Pet :Cute)",
                "SubClassOf(:Dog ObjectIntersectionOf(:Animal ObjectMinCardinality(1 :owner)))"));
        assertEquals("Animal Pet Thing", names(r.getSuperClasses(cls("Dog"), false)));
        assertEquals(1, r.mapping().report().of(FragmentReport.Kind.OUTSIDE).size());
        r.dispose();
    }

    @Test
    void anInconsistentOntologyAnswersOnlyThatItIsInconsistent() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(
                ontology("SubClassOf(:CatDog ObjectIntersectionOf(:Cat ObjectComplementOf(:Cat)))",
                         "ClassAssertion(:CatDog :x)"));
        assertFalse(r.isConsistent());
        assertThrows(InconsistentOntologyException.class, () -> r.getSubClasses(DF.getOWLThing(), true));
        assertThrows(InconsistentOntologyException.class, () -> r.getTypes(ind("x"), true));
        r.dispose();
    }

    @Test
    void bufferingModeDecidesWhenChangesCount() {
        OWLOntology o = ontology(ANIMALS);
        MarvoltReasoner buffering = new MarvoltReasonerFactory().createReasoner(o);
        MarvoltReasoner immediate = new MarvoltReasonerFactory().createNonBufferingReasoner(o);
        o.getOWLOntologyManager().addAxiom(o, DF.getOWLSubClassOfAxiom(cls("Cat"), cls("Pet")));
        assertEquals("DogPet", names(buffering.getSubClasses(cls("Pet"), true)));
        assertEquals("Cat DogPet", names(immediate.getSubClasses(cls("Pet"), true)));
        assertEquals(1, buffering.getPendingChanges().size());
        assertEquals(org.semanticweb.owlapi.reasoner.BufferingMode.BUFFERING, buffering.getBufferingMode());
        assertEquals(org.semanticweb.owlapi.reasoner.BufferingMode.NON_BUFFERING, immediate.getBufferingMode());
        assertTrue(immediate.getPendingChanges().isEmpty());
        buffering.flush();
        assertEquals("Cat DogPet", names(buffering.getSubClasses(cls("Pet"), true)));
        buffering.dispose();
        immediate.dispose();
    }
}
