package com.velqor.marvolt.owl;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.AddAxiom;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyChange;
import org.semanticweb.owlapi.model.RemoveAxiom;
import org.semanticweb.owlapi.reasoner.BufferingMode;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;

/**
 * A reasoner that applies edits to its mapping (and its engine) holds what a
 * reasoner built fresh on the edited ontology holds: random sequences of
 * additions and removals of axioms on random ontologies, compared after every
 * edit (the mapping and its report; consistency, unsatisfiable classes, the
 * hierarchy, instances and types); in buffering mode, nothing changes before
 * {@code flush()}.
 */
class IncrementalEditTest {
    static final OWLDataFactory DF = OWLManager.getOWLDataFactory();

    /**
     * Additions come from another random ontology of the same namespace (so
     * they name classes the edited one has, and new ones), with property
     * assertions and declarations of new entities; removals take any axiom of
     * the ontology, declarations included, so entities leave it too.
     */
    @Test
    void everyEditGivesTheAnswersOfAFreshReasoner() throws Exception {
        int failures = 0;
        StringBuilder first = new StringBuilder();
        int edits = 0;
        for (int k = 0; k < 80; k++) {
            long seed = 52000 + k;
            boolean numbers = k % 2 == 1;
            boolean beyond = k % 3 == 0;
            MappingOptions options = k % 4 == 2 ? MappingOptions.APPROXIMATE : MappingOptions.EXACT;
            RandomOntology base = RandomOntology.of(k, seed, numbers, beyond);
            RandomOntology donor = RandomOntology.of(k, seed + 1_000_000, numbers, !beyond);
            OWLOntology o = OwlOntologies.parse(base.document());
            List<OWLAxiom> source = OwlOntologies.parse(donor.document()).axioms().sorted().collect(Collectors.toList());
            Random random = new Random(seed);
            MarvoltReasoner edited = new MarvoltReasoner(o, new SimpleConfiguration(), BufferingMode.NON_BUFFERING,
                                                         options);
            List<String> history = new ArrayList<>();
            try {
                for (int e = 0; e < 14; e++) {
                    OWLOntologyChange change = randomEdit(o, source, base.ns, random);
                    history.add(change.toString());
                    o.getOWLOntologyManager().applyChange(change);
                    edits++;
                    String difference = difference(edited, o, options);
                    if (difference != null) {
                        failures++;
                        if (first.length() == 0) {
                            first.append("seed ").append(seed).append(", options ").append(options).append('\n')
                                    .append(base.document()).append("edits:\n");
                            history.forEach(h -> first.append("  ").append(h).append('\n'));
                            first.append(difference);
                        }
                        break;
                    }
                }
            } finally {
                edited.dispose();
            }
        }
        if (failures > 0) {
            fail(failures + " edit sequences gave answers other than a fresh reasoner's; the first:\n" + first);
        }
        assertTrue(edits > 1000, "edits applied: " + edits);
    }

    /** Pending changes are invisible until flush, which then gives the fresh reasoner's answers. */
    @Test
    void bufferedEditsCountFromFlush() throws Exception {
        for (int k = 0; k < 20; k++) {
            long seed = 61000 + k;
            RandomOntology base = RandomOntology.of(k, seed, false, false);
            RandomOntology donor = RandomOntology.of(k, seed + 1_000_000, false, false);
            OWLOntology o = OwlOntologies.parse(base.document());
            List<OWLAxiom> source = OwlOntologies.parse(donor.document()).axioms().sorted().collect(Collectors.toList());
            MarvoltReasoner buffering = new MarvoltReasoner(o, new SimpleConfiguration(), BufferingMode.BUFFERING,
                                                            MappingOptions.EXACT);
            try {
                // Asked about the entities the ontology had before the edits.
                OWLOntology unedited = OwlOntologies.parse(base.document());
                List<String> before = answers(buffering, unedited);
                Random random = new Random(seed);
                for (int e = 0; e < 1 + k % 4; e++) {
                    o.getOWLOntologyManager().applyChange(randomEdit(o, source, base.ns, random));
                }
                assertFalse(buffering.getPendingChanges().isEmpty());
                assertEquals(before, answers(buffering, unedited), "seed " + seed + ": answers changed before flush");
                buffering.flush();
                assertTrue(buffering.getPendingChanges().isEmpty());
                assertNull(difference(buffering, o, MappingOptions.EXACT), "seed " + seed);
            } finally {
                buffering.dispose();
            }
        }
    }

    /** An axiom added and removed again before flush leaves nothing pending to apply. */
    @Test
    void changesThatCancelOutLeaveNoPendingAxioms() {
        OWLOntology o = Fixtures.ontology("SubClassOf(:A :B)");
        MarvoltReasoner r = new MarvoltReasoner(o);
        try {
            OWLAxiom ax = DF.getOWLSubClassOfAxiom(Fixtures.cls("B"), Fixtures.cls("C"));
            o.getOWLOntologyManager().addAxiom(o, ax);
            assertEquals(java.util.Set.of(ax), r.getPendingAxiomAdditions());
            o.getOWLOntologyManager().removeAxiom(o, ax);
            assertTrue(r.getPendingAxiomAdditions().isEmpty());
            assertTrue(r.getPendingAxiomRemovals().isEmpty());
            assertEquals(2, r.getPendingChanges().size());
            r.flush();
            assertFalse(r.getRootOntology().containsClassInSignature(Fixtures.cls("C").getIRI()));
            assertFalse(r.mapping().contains(Fixtures.cls("C")));
        } finally {
            r.dispose();
        }
    }

    /**
     * Edits whose effect reaches beyond the edited axiom's classes: a
     * definition added to a negated class makes its complement inexact in
     * another class's superclass; removing it makes the complement exact
     * again; an assertion's individual leaves with its last axiom.
     */
    @Test
    void editsThatChangeHowOtherAxiomsRead() {
        OWLOntology o = Fixtures.ontology(
                "Declaration(Class(:P))", "SubClassOf(:Odd ObjectIntersectionOf(:D ObjectComplementOf(:P)))",
                "ClassAssertion(:D :rex)");
        MarvoltReasoner r = new MarvoltReasoner(o, new SimpleConfiguration(), BufferingMode.NON_BUFFERING,
                                                MappingOptions.EXACT);
        try {
            assertTrue(r.mapping().report().isExact());
            OWLAxiom definition = DF.getOWLEquivalentClassesAxiom(
                    Fixtures.cls("P"), DF.getOWLObjectIntersectionOf(Fixtures.cls("D"), Fixtures.cls("Tame")));
            List<OWLOntologyChange> steps = List.of(
                    new AddAxiom(o, definition),
                    new RemoveAxiom(o, definition),
                    new RemoveAxiom(o, DF.getOWLClassAssertionAxiom(Fixtures.cls("D"), Fixtures.ind("rex"))),
                    new AddAxiom(o, DF.getOWLClassAssertionAxiom(Fixtures.cls("Odd"), Fixtures.ind("rex"))));
            for (OWLOntologyChange step : steps) {
                o.getOWLOntologyManager().applyChange(step);
                assertNull(difference(r, o, MappingOptions.EXACT), "after " + step);
                if (step.getAxiom() == definition) {
                    assertEquals(step.isAddAxiom(), !r.mapping().report().isExact(), "after " + step);
                }
            }
        } finally {
            r.dispose();
        }
    }

    /** A random change: an addition from the source, a property assertion, a declaration, or a removal. */
    static OWLOntologyChange randomEdit(OWLOntology o, List<OWLAxiom> source, String ns, Random random) {
        List<OWLAxiom> present = o.axioms().sorted().collect(Collectors.toList());
        int roll = random.nextInt(10);
        if (roll < 4 && !present.isEmpty()) {
            return new RemoveAxiom(o, present.get(random.nextInt(present.size())));
        }
        if (roll == 4) {
            List<OWLNamedIndividual> inds = o.individualsInSignature().sorted().collect(Collectors.toList());
            List<OWLObjectProperty> props = o.objectPropertiesInSignature().sorted().collect(Collectors.toList());
            if (!inds.isEmpty() && !props.isEmpty()) {
                OWLNamedIndividual object = random.nextBoolean() ? inds.get(random.nextInt(inds.size()))
                        : DF.getOWLNamedIndividual(IRI.create(ns + "j" + random.nextInt(3)));
                return new AddAxiom(o, DF.getOWLObjectPropertyAssertionAxiom(
                        props.get(random.nextInt(props.size())), inds.get(random.nextInt(inds.size())), object));
            }
        }
        if (roll == 5) {
            OWLClass c = DF.getOWLClass(IRI.create(ns + "New" + random.nextInt(3)));
            return new AddAxiom(o, random.nextBoolean() ? DF.getOWLDeclarationAxiom(c)
                                   : DF.getOWLDeclarationAxiom(DF.getOWLNamedIndividual(IRI.create(ns + "n"
                                                                                        + random.nextInt(3)))));
        }
        for (int tries = 0; tries < 20; tries++) {
            OWLAxiom a = source.get(random.nextInt(source.size()));
            if (!o.containsAxiom(a)) {
                return new AddAxiom(o, a);
            }
        }
        return new RemoveAxiom(o, present.get(random.nextInt(present.size())));
    }

    /**
     * Where the edited reasoner differs from a fresh one, or null: its mapping
     * must equal a fresh mapping of the ontology (by IRI), and its answers
     * those of an engine built fresh from that mapping. Handles differ from a
     * fresh mapping's (an entity an edit brings in gets the next free one),
     * and the engine's normal forms of named equivalents depend on the order
     * it meets handles in, so the answers are compared over one numbering.
     */
    static String difference(MarvoltReasoner edited, OWLOntology o, MappingOptions options) {
        List<String> want = mapping(FragmentMapper.map(o, options));
        List<String> got = mapping(edited.mapping());
        if (want.equals(got)) {
            MarvoltReasoner fresh = new MarvoltReasoner(o, options, edited.mapping());
            try {
                want = answers(fresh, o);
            } finally {
                fresh.dispose();
            }
            got = answers(edited, o);
        }
        return want.equals(got) ? null : firstDifference(want, got);
    }

    /**
     * The mapping by IRI: the concepts in the engine's order with their
     * descriptions, told subsumers, named equivalences and whether defined,
     * the individuals' descriptions, and the report.
     */
    static List<String> mapping(MappedOntology m) {
        java.util.function.LongFunction<String> iri = h -> m.handles().iri(h).toString();
        List<String> out = new ArrayList<>();
        for (var c : m.terminology().concepts().values()) {
            out.add(iri.apply(c.handle()) + (c.defined() ? " = " : " < ") + c.description().render(iri) + ", told "
                    + c.toldSubsumers().stream().map(iri::apply).sorted().toList() + ", same as "
                    + c.namedEquivalences().stream().map(iri::apply).sorted().toList());
        }
        m.terminology().individuals().forEach((i, d) -> out.add(iri.apply(i) + ": " + d.render(iri)));
        out.sort(null);
        FragmentReport report = m.report();
        out.add("mapped " + report.mappedAxioms() + ", non-logical " + report.nonLogicalAxioms());
        for (FragmentReport.Finding f : report.findings()) {
            out.add(f.kind() + " " + f.axiom() + ": " + f.reason());
        }
        return out;
    }

    /** What the reasoner says about the classes and individuals of the ontology, one line per question. */
    static List<String> answers(MarvoltReasoner r, OWLOntology o) {
        List<String> out = new ArrayList<>();
        FragmentReport report = r.mapping().report();
        out.add("mapped " + report.mappedAxioms() + ", non-logical " + report.nonLogicalAxioms());
        for (FragmentReport.Finding f : report.findings()) {
            out.add(f.kind() + " " + f.axiom() + ": " + f.reason());
        }
        try {
            boolean consistent = r.isConsistent();
            out.add("consistent " + consistent);
            if (!consistent) {
                return out;
            }
            out.add("unsatisfiable " + flat(r.getUnsatisfiableClasses()));
            for (OWLClass c : o.classesInSignature().sorted().toList()) {
                out.add(name(c) + ": equivalent " + flat(r.getEquivalentClasses(c)) + ", parents "
                        + flat(r.getSuperClasses(c, true)) + ", children " + flat(r.getSubClasses(c, true))
                        + ", instances " + individuals(r.getInstances(c, false)));
            }
            for (OWLNamedIndividual i : o.individualsInSignature().sorted().toList()) {
                out.add(name(i.getIRI()) + ": types " + flat(r.getTypes(i, false)));
            }
        } catch (RuntimeException e) {
            out.add("throws " + e.getClass().getSimpleName());
        }
        return out;
    }

    private static String name(OWLClass c) {
        return name(c.getIRI());
    }

    private static String name(IRI iri) {
        return EntityHandles.shortName(iri);
    }

    private static String flat(Node<OWLClass> node) {
        return node.entities().map(IncrementalEditTest::name).sorted().toList().toString();
    }

    private static String flat(NodeSet<OWLClass> set) {
        return set.nodes().map(IncrementalEditTest::flat).sorted().toList().toString();
    }

    private static String individuals(NodeSet<OWLNamedIndividual> set) {
        return set.entities().map(i -> name(i.getIRI())).sorted().toList().toString();
    }

    private static String firstDifference(List<String> want, List<String> got) {
        for (int i = 0; i < Math.max(want.size(), got.size()); i++) {
            String w = i < want.size() ? want.get(i) : "(nothing)";
            String g = i < got.size() ? got.get(i) : "(nothing)";
            if (!w.equals(g)) {
                return "fresh:  " + w + "\nedited: " + g + "\n";
            }
        }
        return "";
    }
}
