package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.DF;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner;
import java.util.Collection;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;

/**
 * The OWL reasoner's class hierarchy of a generated ontology of a few thousand
 * classes against the taxonomy the engine builds from the same terminology
 * given to it directly, class by class.
 */
class GeneratedOntologyTest {
    static final int SIZE = 3000;
    static final GeneratedOntology GENERATED = GeneratedOntology.of(SIZE, 42);
    static OWLOntology ontology;
    static MarvoltReasoner owl;
    static Reasoner direct;

    @BeforeAll
    static void build() throws Exception {
        ontology = OwlOntologies.parse(GENERATED.document());
        owl = new MarvoltReasonerFactory().createReasoner(ontology);
        owl.precomputeInferences(InferenceType.CLASS_HIERARCHY);
        direct = new Reasoner(GENERATED.terminology());
    }

    @AfterAll
    static void release() {
        owl.dispose();
        direct.close();
    }

    static OWLClass cls(int i) {
        return DF.getOWLClass(IRI.create(GeneratedOntology.NS + GeneratedOntology.name(i)));
    }

    // Both sides as text: a node is its sorted class names joined by '=', a set of nodes their sorted list.

    static String name(Node<OWLClass> node) {
        return node.entities().map(c -> EntityHandles.shortName(c.getIRI())).sorted().collect(Collectors.joining("="));
    }

    static String names(NodeSet<OWLClass> set) {
        return set.nodes().map(GeneratedOntologyTest::name).sorted().collect(Collectors.joining(" "));
    }

    static String name(long handle) {
        if (handle == GeneratedOntology.TOP) {
            return "Thing";
        }
        if (handle == GeneratedOntology.BOTTOM) {
            return "Nothing";
        }
        return GeneratedOntology.name((int) (handle - GeneratedOntology.FIRST_CONCEPT));
    }

    static String node(long handle) {
        return direct.equivalentClasses(handle).stream().map(GeneratedOntologyTest::name).sorted()
                .collect(Collectors.joining("="));
    }

    static String nodes(Collection<Long> representatives) {
        return representatives.stream().map(GeneratedOntologyTest::node).sorted().collect(Collectors.joining(" "));
    }

    @Test
    void theOntologyLiesInTheFragment() {
        FragmentReport report = owl.mapping().report();
        assertTrue(report.isExact(), report.summary());
        assertEquals(ontology.getLogicalAxiomCount(), report.mappedAxioms());
    }

    @Test
    void everyClassHasTheEnginesParentsChildrenAndEquivalents() {
        for (int i = 0; i < SIZE; i++) {
            long c = GeneratedOntology.concept(i);
            String which = GeneratedOntology.name(i);
            assertEquals(nodes(direct.superClasses(c, true)), names(owl.getSuperClasses(cls(i), true)), which);
            assertEquals(node(c), name(owl.getEquivalentClasses(cls(i))), which);
            if (!direct.equivalentClasses(GeneratedOntology.BOTTOM).contains(c)) {
                assertEquals(nodes(direct.subClasses(c, true)), names(owl.getSubClasses(cls(i), true)), which);
            }
            if (i % 50 == 17) {
                assertEquals(nodes(direct.superClasses(c, false)), names(owl.getSuperClasses(cls(i), false)), which);
                assertEquals(nodes(direct.subClasses(c, false)), names(owl.getSubClasses(cls(i), false)), which);
            }
        }
        assertEquals(node(GeneratedOntology.BOTTOM), name(owl.getUnsatisfiableClasses()));
        assertEquals(nodes(direct.subClasses(GeneratedOntology.TOP, true)),
                     names(owl.getSubClasses(DF.getOWLThing(), true)));
    }

    /** The comparison is only worth something if classification had work to do. */
    @Test
    void theHierarchyGoesBeyondTheToldOne() {
        int inferred = 0;
        int merged = 0;
        for (int i = GeneratedOntology.ROOTS; i < SIZE; i++) {
            GeneratedOntology.Told s = GENERATED.classes[i];
            for (long p : direct.superClasses(GeneratedOntology.concept(i), true)) {
                if (p != GeneratedOntology.TOP && !s.parents.contains((int) (p - GeneratedOntology.FIRST_CONCEPT))) {
                    inferred++;
                }
            }
            if (owl.getEquivalentClasses(cls(i)).getSize() > 1) {
                merged++;
            }
        }
        assertTrue(inferred > 50, "parents found beyond the told ones: " + inferred);
        assertTrue(merged > 2, "classes in shared nodes: " + merged);
        assertTrue(owl.getUnsatisfiableClasses().getSize() > 1, "unsatisfiable classes");
    }
}
