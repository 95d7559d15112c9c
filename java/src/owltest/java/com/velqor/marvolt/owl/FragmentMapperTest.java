package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static com.velqor.marvolt.owl.Fixtures.prop;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.DescriptionBuilder;
import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.Terminology;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class FragmentMapperTest {
    private static long c(MappedOntology m, String name) {
        return m.handle(cls(name));
    }

    private static long r(MappedOntology m, String name) {
        return m.handle(prop(name));
    }

    private static Terminology.Concept concept(MappedOntology m, String name) {
        return m.terminology().concepts().get(c(m, name));
    }

    @Test
    void subclassAxiomsOfAClassAreConjoinedWithTheirNamedConjunctsAsToldSubsumers() {
        MappedOntology m = FragmentMapper.map(ontology(
                "SubClassOf(:A ObjectIntersectionOf(:B ObjectAllValuesFrom(:r :C) ObjectMinCardinality(2 :r)))",
                "SubClassOf(:A ObjectComplementOf(:D))",
                "SubClassOf(:A :E)",
                "SubClassOf(:A ObjectMaxCardinality(3 :r owl:Thing))"));
        Terminology.Concept a = concept(m, "A");
        DescriptionContent expected = new DescriptionBuilder().atom(c(m, "B")).atom(c(m, "E")).not(c(m, "D"))
                .atLeast(r(m, "r"), 2).atMost(r(m, "r"), 3)
                .all(r(m, "r"), new DescriptionBuilder().atom(c(m, "C"))).content();
        assertEquals(sorted(expected), sorted(a.description()));
        assertEquals(List.of(c(m, "B"), c(m, "E")), a.toldSubsumers().stream().sorted().toList());
        assertFalse(a.defined());
        assertTrue(m.report().isExact(), m.report().findings().toString());
        assertEquals(4, m.report().mappedAxioms());
    }

    @Test
    void definitionsNamedEquivalencesAndDisjointness() {
        MappedOntology m = FragmentMapper.map(ontology(
                "EquivalentClasses(:A ObjectIntersectionOf(:B ObjectMaxCardinality(1 :r)))",
                "EquivalentClasses(:X :Y :Z)",
                "DisjointClasses(:P :Q :S)"));
        Terminology.Concept a = concept(m, "A");
        assertTrue(a.defined());
        assertEquals(List.of(c(m, "B")), a.toldSubsumers());
        assertEquals(new DescriptionBuilder().atom(c(m, "B")).atMost(r(m, "r"), 1).content(), a.description());

        assertEquals(List.of(c(m, "Y"), c(m, "Z")), concept(m, "X").namedEquivalences().stream().sorted().toList());
        assertEquals(List.of(c(m, "X"), c(m, "Y")), concept(m, "Z").namedEquivalences().stream().sorted().toList());
        assertFalse(concept(m, "X").defined());

        assertEquals(List.of(c(m, "Q"), c(m, "S")), concept(m, "P").description().negated().stream().sorted().toList());
        assertEquals(List.of(c(m, "P"), c(m, "Q")), concept(m, "S").description().negated().stream().sorted().toList());
        assertTrue(concept(m, "P").toldSubsumers().isEmpty());
    }

    /**
     * A ≡ B ⊓ ∀r.C with A ⊑ D also says B ⊓ ∀r.C ⊑ D; conjoined, D would narrow
     * the definition. A disjointness with a defined class needs its
     * complement, which the engine cannot hold (it drops defined names from
     * normal forms), or a change of a definition.
     */
    static final String[] DEFINED = {
        "EquivalentClasses(:A ObjectIntersectionOf(:B ObjectAllValuesFrom(:r :C)))",
        "EquivalentClasses(:F ObjectMinCardinality(1 :r))",
        "SubClassOf(:A :D)",
        "DisjointClasses(:A :E)",
        "DisjointClasses(:A :F)",
    };

    @Test
    void aDefinedClassTakesNoFurtherSuperclassOrNegation() {
        MappedOntology m = FragmentMapper.map(ontology(DEFINED));
        Terminology.Concept a = concept(m, "A");
        assertTrue(a.defined());
        assertEquals(new DescriptionBuilder().atom(c(m, "B")).all(r(m, "r"), new DescriptionBuilder().atom(c(m, "C")))
                             .content(), a.description());
        assertEquals(List.of(c(m, "B")), a.toldSubsumers());
        assertTrue(concept(m, "E").description().negated().isEmpty(), "no complement of the defined A");
        assertTrue(concept(m, "F").description().negated().isEmpty());

        List<FragmentReport.Finding> outside = m.report().of(FragmentReport.Kind.OUTSIDE);
        assertEquals(3, outside.size(), outside.toString());
        assertEquals(m.report().findings(), outside);
        for (FragmentReport.Finding f : outside) {
            boolean subclass = f.axiom() instanceof org.semanticweb.owlapi.model.OWLSubClassOfAxiom;
            assertTrue(f.reason().contains(subclass ? "has a definition" : "complement of a class with a definition"),
                       f.reason());
        }
        assertEquals(2, m.report().mappedAxioms());
    }

    /**
     * A named equivalent of a defined class, in the definition's axiom or
     * through another synonym, is held as the same concept: it takes no
     * superclass, and its complement is beyond the engine as a defined
     * class's is.
     */
    @Test
    void aSynonymOfADefinedClassCountsAsDefined() {
        MappedOntology m = FragmentMapper.map(ontology(
                "EquivalentClasses(:B :C ObjectIntersectionOf(:A ObjectMinCardinality(1 :r)))",
                "EquivalentClasses(:S :C)", "SubClassOf(:C :Q)", "SubClassOf(:S :Q)", "DisjointClasses(:S :P)"));
        List<FragmentReport.Finding> outside = m.report().of(FragmentReport.Kind.OUTSIDE);
        assertEquals(3, outside.size(), outside.toString());
        for (FragmentReport.Finding f : outside) {
            boolean subclass = f.axiom() instanceof org.semanticweb.owlapi.model.OWLSubClassOfAxiom;
            assertTrue(f.reason().contains(subclass ? "has a definition" : "complement of a class with a definition"),
                       f.reason());
        }
        assertTrue(concept(m, "S").description().negated().isEmpty());
        assertTrue(concept(m, "P").description().negated().isEmpty());
    }

    @Test
    void approximationJoinsThemToTheDefinitionAndSaysSo() {
        MappedOntology m = FragmentMapper.map(ontology(DEFINED), MappingOptions.APPROXIMATE);
        Terminology.Concept a = concept(m, "A");
        assertTrue(a.defined());
        assertEquals(List.of(c(m, "B"), c(m, "D")), a.description().atoms().stream().sorted().toList());
        assertEquals(List.of(c(m, "E")), a.description().negated(), "the primitive E's complement joins A's definition");
        assertTrue(concept(m, "E").description().negated().isEmpty());
        assertTrue(concept(m, "F").description().negated().isEmpty(), "two defined classes: left out");
        assertEquals(List.of(c(m, "B"), c(m, "D")), a.toldSubsumers().stream().sorted().toList());
        assertEquals(3, m.report().of(FragmentReport.Kind.APPROXIMATED).size(), m.report().findings().toString());
        assertTrue(m.report().of(FragmentReport.Kind.OUTSIDE).isEmpty());
    }

    @Test
    void thingAndNothingAreTopAndBottom() {
        MappedOntology m = FragmentMapper.map(ontology(
                "SubClassOf(:A owl:Nothing)",
                "SubClassOf(:B ObjectComplementOf(owl:Thing))",
                "SubClassOf(:C ObjectIntersectionOf(owl:Thing ObjectAllValuesFrom(:r owl:Nothing)))",
                "SubClassOf(owl:Thing ObjectAllValuesFrom(:s :C))",
                "EquivalentClasses(:T owl:Thing)",
                "EquivalentClasses(:N owl:Nothing)",
                "SubClassOf(:D owl:Thing)",
                "SubClassOf(owl:Nothing :D)"));
        long bottom = EntityHandles.BOTTOM;
        assertEquals(List.of(bottom), concept(m, "A").description().atoms());
        assertEquals(List.of(bottom), concept(m, "A").toldSubsumers(), "placed below bottom by its told subsumer");
        assertEquals(List.of(bottom), concept(m, "B").description().atoms());
        DescriptionContent cDesc = concept(m, "C").description();
        assertEquals(List.of(), cDesc.atoms());
        assertEquals(List.of(bottom), cDesc.universals().get(0).filler().atoms());
        Terminology.Concept top = m.terminology().concepts().get(EntityHandles.TOP);
        assertEquals(List.of(c(m, "C")), top.description().universals().get(0).filler().atoms());
        assertEquals(List.of(EntityHandles.TOP), concept(m, "T").namedEquivalences());
        assertEquals(List.of(c(m, "N")), m.terminology().concepts().get(bottom).namedEquivalences());
        assertTrue(concept(m, "D").description().isEmpty());
        assertEquals(m.owlClass(EntityHandles.TOP), Fixtures.DF.getOWLThing());
        assertTrue(m.report().isExact(), m.report().findings().toString());
    }

    @Test
    void cardinalitiesExistentialsRangesAndFunctionality() {
        MappedOntology m = FragmentMapper.map(ontology(
                "SubClassOf(:A ObjectExactCardinality(2 :r))",
                "SubClassOf(:B ObjectSomeValuesFrom(:r owl:Thing))",
                "SubClassOf(:C ObjectMinCardinality(0 :r))",
                "SubClassOf(:D ObjectMinCardinality(3 :r owl:Thing))",
                "ObjectPropertyRange(:r :E)",
                "FunctionalObjectProperty(:s)"));
        long r = r(m, "r");
        assertEquals(new DescriptionBuilder().atLeast(r, 2).atMost(r, 2).content(), concept(m, "A").description());
        assertEquals(new DescriptionBuilder().atLeast(r, 1).content(), concept(m, "B").description());
        assertTrue(concept(m, "C").description().isEmpty());
        assertEquals(new DescriptionBuilder().atLeast(r, 3).content(), concept(m, "D").description());
        DescriptionContent top = m.terminology().concepts().get(EntityHandles.TOP).description();
        assertEquals(new DescriptionBuilder().atMost(r(m, "s"), 1)
                             .all(r, new DescriptionBuilder().atom(c(m, "E"))).content(), sorted(top));
    }

    @Test
    void individualsComeFromTheirClassAssertions() {
        MappedOntology m = FragmentMapper.map(ontology(
                "Declaration(NamedIndividual(:lonely))",
                "ClassAssertion(:A :i)",
                "ClassAssertion(ObjectIntersectionOf(ObjectComplementOf(:B) ObjectMaxCardinality(1 :r)) :i)"));
        long i = m.handle(ind("i"));
        assertEquals(new DescriptionBuilder().atom(c(m, "A")).not(c(m, "B")).atMost(r(m, "r"), 1).content(),
                     m.terminology().individuals().get(i));
        assertTrue(m.terminology().individuals().get(m.handle(ind("lonely"))).isEmpty());
        assertEquals(2, m.terminology().individuals().size());
    }

    /** Each axiom is outside the fragment: reported with a reason naming the cause, nothing of it kept. */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "SubClassOf(ObjectIntersectionOf(:A :B) :C)                     | general concept inclusion",
        "SubClassOf(:A ObjectUnionOf(:B :C))                             | ObjectUnionOf",
        "SubClassOf(:A ObjectIntersectionOf(:B ObjectUnionOf(:C :D)))    | ObjectUnionOf",
        "SubClassOf(:A ObjectSomeValuesFrom(:r :B))                      | qualified",
        "SubClassOf(:A ObjectMinCardinality(2 :r :B))                    | qualified",
        "SubClassOf(:A ObjectMaxCardinality(1 :r :B))                    | qualified",
        "SubClassOf(:A ObjectComplementOf(ObjectAllValuesFrom(:r :B)))   | only named classes",
        "SubClassOf(:A ObjectAllValuesFrom(ObjectInverseOf(:r) :B))      | inverse",
        "SubClassOf(:A ObjectHasValue(:r :i))                            | ObjectHasValue",
        "SubClassOf(:A ObjectOneOf(:i :j))                               | ObjectOneOf",
        "SubClassOf(:A DataSomeValuesFrom(:d xsd:string))                | DataSomeValuesFrom",
        "EquivalentClasses(:A ObjectUnionOf(:B :C))                      | ObjectUnionOf",
        "EquivalentClasses(:A ObjectAllValuesFrom(:r :B) ObjectMinCardinality(1 :r)) | more than one class expression",
        "EquivalentClasses(:A ObjectSomeValuesFrom(:r :B))               | qualified",
        "DisjointClasses(:A ObjectAllValuesFrom(:r :B))                  | only disjointness of named classes",
        "DisjointUnion(:A :B :C)                                         | union",
        "SubObjectPropertyOf(:r :s)                                      | object property axioms",
        "TransitiveObjectProperty(:r)                                    | object property axioms",
        "ObjectPropertyDomain(:r :A)                                     | domain",
        "ObjectPropertyAssertion(:r :i :j)                               | cannot name",
        "DataPropertyAssertion(:d :i \"1\")                              | data properties",
        "SameIndividual(:i :j)                                           | cannot name individuals",
        "ClassAssertion(ObjectUnionOf(:A :B) :i)                         | ObjectUnionOf",
    })
    void axiomsOutsideTheFragmentAreReportedAndLeftOut(String axiom, String reason) {
        MappedOntology m = FragmentMapper.map(ontology(axiom.trim()));
        FragmentReport report = m.report();
        assertEquals(1, report.findings().size(), report.findings().toString());
        FragmentReport.Finding f = report.findings().get(0);
        assertEquals(FragmentReport.Kind.OUTSIDE, f.kind());
        assertTrue(f.reason().contains(reason.trim()), f.reason());
        assertEquals(0, report.mappedAxioms());
        for (Terminology.Concept c : m.terminology().concepts().values()) {
            if (c.handle() != EntityHandles.BOTTOM) {
                assertTrue(c.description().isEmpty() && c.toldSubsumers().isEmpty()
                           && c.namedEquivalences().isEmpty() && !c.defined(), "kept something of " + axiom);
            }
        }
        m.terminology().individuals().values().forEach(d -> assertTrue(d.isEmpty()));
    }

    @Test
    void aSecondDefinitionIsReportedNotConjoined() {
        MappedOntology m = FragmentMapper.map(ontology("EquivalentClasses(:A ObjectAllValuesFrom(:r :B))",
                                                       "EquivalentClasses(:A ObjectAllValuesFrom(:r :C))"));
        assertEquals(1, m.report().of(FragmentReport.Kind.OUTSIDE).size());
        assertTrue(m.report().findings().get(0).reason().contains("already has a definition"));
        assertEquals(1, concept(m, "A").description().universals().get(0).filler().atoms().size());
    }

    @Test
    void approximationsAreSoundOnlyOnRequestAndReported() {
        String[] axioms = {
            "SubClassOf(:A ObjectSomeValuesFrom(:r :B))",
            "SubClassOf(:C ObjectAllValuesFrom(:s ObjectExactCardinality(2 :r :B)))",
            "EquivalentClasses(:D ObjectIntersectionOf(:E ObjectSomeValuesFrom(:r :B)))",
            "ObjectPropertyAssertion(:r :i :j)",
            "SubClassOf(:F ObjectMaxCardinality(1 :r :B))",
        };
        MappedOntology exact = FragmentMapper.map(ontology(axioms));
        assertEquals(5, exact.report().of(FragmentReport.Kind.OUTSIDE).size());

        MappedOntology m = FragmentMapper.map(ontology(axioms), MappingOptions.APPROXIMATE);
        long r = r(m, "r");
        assertEquals(new DescriptionBuilder().atLeast(r, 1).content(), concept(m, "A").description());
        assertEquals(new DescriptionBuilder().all(r(m, "s"), new DescriptionBuilder().atLeast(r, 2)).content(),
                     concept(m, "C").description());
        Terminology.Concept d = concept(m, "D");
        assertFalse(d.defined(), "a weakened definition only subsumes");
        assertEquals(new DescriptionBuilder().atom(c(m, "E")).atLeast(r, 1).content(), d.description());
        assertEquals(List.of(c(m, "E")), d.toldSubsumers());
        assertEquals(new DescriptionBuilder().atLeast(r, 1).content(),
                     m.terminology().individuals().get(m.handle(ind("i"))));
        assertEquals(4, m.report().of(FragmentReport.Kind.APPROXIMATED).size());
        // An at-most restriction cannot be weakened into the fragment.
        List<FragmentReport.Finding> outside = m.report().of(FragmentReport.Kind.OUTSIDE);
        assertEquals(1, outside.size());
        assertTrue(outside.get(0).axiom().toString().contains("ObjectMaxCardinality"));
        assertTrue(concept(m, "F").description().isEmpty());
    }

    @Test
    void declarationsAndAnnotationsAreCountedNotReported() {
        MappedOntology m = FragmentMapper.map(ontology(
                "Declaration(Class(:A))",
                "AnnotationAssertion(rdfs:label :A \"a\")",
                "SubClassOf(:A :B)"));
        assertTrue(m.report().isExact());
        assertEquals(2, m.report().nonLogicalAxioms());
        assertEquals(1, m.report().mappedAxioms());
        assertEquals("1 axioms mapped, 0 outside the fragment, 0 approximated", m.report().summary());
    }

    @Test
    void handlesMapBothWaysAndPunnedNamesGetOneHandlePerKind() {
        MappedOntology m = FragmentMapper.map(ontology("ClassAssertion(:A :A)", "SubClassOf(:B ObjectMinCardinality(1 :r))"));
        long asClass = c(m, "A");
        long asIndividual = m.handle(ind("A"));
        assertNotEquals(asClass, asIndividual);
        assertEquals(cls("A"), m.owlClass(asClass));
        assertEquals(ind("A"), m.individual(asIndividual));
        assertEquals(prop("r"), m.property(r(m, "r")));
        assertEquals(Fixtures.NS + "B", m.stringProvider().getString(c(m, "B")));
        assertEquals("B", m.stringProvider().getShortString(c(m, "B")));
        assertEquals("Thing", m.stringProvider().getShortString(EntityHandles.TOP));
        assertThrows(IllegalArgumentException.class, () -> m.handle(cls("Unknown")));
        assertThrows(IllegalArgumentException.class, () -> m.owlClass(asIndividual));
        assertThrows(IllegalArgumentException.class, () -> m.stringProvider().getString(9999));
    }

    @Test
    void descriptionsRenderBackAsTheClassExpressionsTheyCameFrom() {
        var o = ontology("SubClassOf(:A ObjectIntersectionOf(:B ObjectComplementOf(:C) ObjectMinCardinality(2 :r) "
                         + "ObjectMaxCardinality(3 :r) ObjectAllValuesFrom(:r ObjectIntersectionOf(:D :E))))");
        MappedOntology m = FragmentMapper.map(o);
        var axiom = o.axioms(org.semanticweb.owlapi.model.AxiomType.SUBCLASS_OF).findFirst().orElseThrow();
        assertEquals(axiom.getSuperClass(), m.classExpression(concept(m, "A").description()));
        assertEquals(Fixtures.DF.getOWLThing(), m.classExpression(DescriptionContent.EMPTY));
        assertEquals(Fixtures.DF.getOWLNothing(),
                     m.classExpression(new DescriptionBuilder().atom(EntityHandles.BOTTOM).content()));
    }

    @Test
    void mappingIsTheSameFromRunToRun() {
        String[] axioms = {"SubClassOf(:A :B)", "SubClassOf(:A :C)", "SubClassOf(:A :D)", "DisjointClasses(:B :E :F)",
                           "ClassAssertion(:A :i)", "ClassAssertion(:E :i)"};
        MappedOntology first = FragmentMapper.map(ontology(axioms));
        MappedOntology second = FragmentMapper.map(ontology(axioms));
        assertEquals(first.terminology().concepts(), second.terminology().concepts());
        assertEquals(first.terminology().individuals(), second.terminology().individuals());
    }

    /** Components in a fixed order, to compare descriptions whatever order the axioms were read in. */
    private static DescriptionContent sorted(DescriptionContent d) {
        java.util.Comparator<DescriptionContent.Restriction> byRole =
                java.util.Comparator.comparingLong(DescriptionContent.Restriction::role);
        return new DescriptionContent(d.atoms().stream().sorted().toList(), d.negated().stream().sorted().toList(),
                                      d.atLeast().stream().sorted(byRole).toList(),
                                      d.atMost().stream().sorted(byRole).toList(),
                                      d.universals().stream()
                                              .sorted(java.util.Comparator.comparingLong(DescriptionContent.Universal::role))
                                              .map(u -> new DescriptionContent.Universal(u.role(), sorted(u.filler())))
                                              .toList());
    }
}
