package com.velqor.marvolt.owl;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;

/**
 * The OWL reasoner against Konclude on a few hundred random ontologies of the
 * exactly mapped fragment: for every class its equivalents, direct
 * superclasses and direct subclasses, the unsatisfiable classes, consistency,
 * and every individual's types, direct and all. Konclude classifies all of
 * them in a few runs, ten merged into each document (their namespaces are
 * disjoint, so none changes what another entails), with each individual as a
 * class told below its asserted types.
 *
 * <p>Fillers hold no number restrictions here: Konclude's answers are not to
 * be trusted on those; the engine's own differential test covers them.
 */
class KoncludeComparisonTest {
    static final int COUNT = 300;
    static final long FIRST_SEED = 7000;
    /** Ontologies per Konclude run. */
    static final int CHUNK = 10;
    static final OWLDataFactory DF = OWLManager.getOWLDataFactory();

    /** One ontology whose answers differ from Konclude's. */
    record Failure(RandomOntology ontology, List<String> differences) {}

    /** Totals over the batch, to show the comparison had work to do. */
    static final class Totals {
        int classes, unsatisfiable, shared, inferredParents, inconsistent, types;
    }

    @Test
    void hierarchyAndTypesAgreeWithKonclude() throws Exception {
        assumeTrue(Konclude.installed(), "Konclude is not installed at " + Konclude.PROGRAM
                   + " (Debian package konclude, installed by scripts/setup.sh): comparison skipped");
        List<RandomOntology> batch = RandomOntology.batch(COUNT, FIRST_SEED, false);
        List<String> chunks = new ArrayList<>();
        for (int i = 0; i < COUNT; i += CHUNK) {
            chunks.add(RandomOntology.merged(batch.subList(i, Math.min(COUNT, i + CHUNK))));
        }
        List<Konclude.Hierarchy> oracle = Konclude.classifyAll(chunks, 4);
        Totals totals = new Totals();
        List<Failure> failures = new ArrayList<>();
        for (int i = 0; i < COUNT; i++) {
            RandomOntology o = batch.get(i);
            List<String> d = differences(o, oracle.get(i / CHUNK), totals);
            if (!d.isEmpty()) {
                failures.add(new Failure(o, d));
            }
        }
        String report = failures.isEmpty() ? null : report(failures);
        // The comparison is worth something only if the ontologies gave the reasoners work.
        assertAll(() -> assertNull(report, report),
                  () -> assertTrue(totals.unsatisfiable > 20, "unsatisfiable classes: " + totals.unsatisfiable),
                  () -> assertTrue(totals.shared > 50, "classes sharing a node: " + totals.shared),
                  () -> assertTrue(totals.inferredParents > 50, "parents beyond one: " + totals.inferredParents),
                  () -> assertTrue(totals.types > 100, "types of individuals: " + totals.types),
                  () -> assertTrue(totals.inconsistent > 0 && totals.inconsistent < COUNT / 2,
                                   "inconsistent ontologies: " + totals.inconsistent));
    }

    /** The smallest failing ontology in full with its differences, and the first difference of a few others. */
    static String report(List<Failure> failures) {
        failures.sort(Comparator.comparingInt((Failure f) -> f.ontology().document().length()));
        Failure smallest = failures.get(0);
        StringBuilder m = new StringBuilder();
        m.append(failures.size()).append(" of ").append(COUNT).append(" ontologies differ from Konclude.\n")
                .append("Smallest (seed ").append(smallest.ontology().seed).append("):\n")
                .append(smallest.ontology().document());
        smallest.differences().forEach(x -> m.append("  ").append(x).append('\n'));
        m.append("First difference of each of the next ones:\n");
        failures.stream().skip(1).limit(10).forEach(
                f -> m.append("  seed ").append(f.ontology().seed).append(": ").append(f.differences().get(0))
                        .append('\n'));
        return m.toString();
    }

    /** Whether the class is one of the ontology's own (or owl:Thing or owl:Nothing), not an individual's stand-in. */
    static boolean own(RandomOntology o, IRI c) {
        String s = c.toString();
        return c.equals(Konclude.THING) || c.equals(Konclude.NOTHING)
               || s.startsWith(o.ns) && !EntityHandles.shortName(c).startsWith("Type_");
    }

    static String text(RandomOntology o, Konclude.Hierarchy h, IRI node) {
        return h.members(node).stream().filter(c -> own(o, c)).map(EntityHandles::shortName).sorted()
                .collect(Collectors.joining("="));
    }

    static String texts(RandomOntology o, Konclude.Hierarchy h, Set<IRI> nodes) {
        return nodes.stream().map(n -> text(o, h, n)).sorted().collect(Collectors.joining(" "));
    }

    static String text(Node<OWLClass> node) {
        return node.entities().map(c -> EntityHandles.shortName(c.getIRI())).sorted().collect(Collectors.joining("="));
    }

    /** The nodes as text, the bottom node left out. */
    static String texts(NodeSet<OWLClass> set) {
        return set.nodes().filter(n -> !n.isBottomNode()).map(KoncludeComparisonTest::text).sorted()
                .collect(Collectors.joining(" "));
    }

    static void compare(List<String> out, String what, String expected, String actual) {
        if (!expected.equals(actual)) {
            out.add(what + ": expected [" + expected + "], got [" + actual + "]");
        }
    }

    static List<String> differences(RandomOntology o, Konclude.Hierarchy h, Totals totals) throws Exception {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(OwlOntologies.parse(o.document()));
        try {
            FragmentReport report = r.mapping().report();
            if (!report.isExact()) {
                fail("the generator left the exactly mapped fragment (seed " + o.seed + "): " + report.findings()
                     + "\n" + o.document());
            }
            return differences(o, h, totals, r);
        } finally {
            r.dispose();
        }
    }

    /** Where the reasoner's answers differ from the oracle's hierarchy of the ontology. */
    static List<String> differences(RandomOntology o, Konclude.Hierarchy h, Totals totals, MarvoltReasoner r) {
        List<String> out = new ArrayList<>();
        boolean consistent = true;
        for (String i : o.individuals.keySet()) {
            consistent &= !h.isUnsatisfiable(IRI.create(o.ns + o.individualClass(i)));
        }
        compare(out, "consistent", String.valueOf(consistent), String.valueOf(r.isConsistent()));
        if (!consistent || !r.isConsistent()) {
            totals.inconsistent++;
            return out;
        }
        r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
        Set<IRI> nodes = new LinkedHashSet<>();
        nodes.add(h.node(Konclude.THING));
        for (String c : o.classes) {
            nodes.add(h.node(IRI.create(o.ns + c)));
        }
        List<String> all = new ArrayList<>(o.classes);
        all.add(0, "Thing");
        for (String c : all) {
            IRI iri = c.equals("Thing") ? Konclude.THING : IRI.create(o.ns + c);
            OWLClass oc = DF.getOWLClass(iri);
            IRI node = h.node(iri);
            totals.classes++;
            compare(out, c + " equivalents", text(o, h, node), text(r.getEquivalentClasses(oc)));
            if (h.isUnsatisfiable(iri)) {
                totals.unsatisfiable++;
                continue;
            }
            if (text(o, h, node).contains("=")) {
                totals.shared++;
            }
            Set<IRI> parents = h.parents(node);
            totals.inferredParents += parents.size() > 1 ? parents.size() - 1 : 0;
            compare(out, c + " direct superclasses", texts(o, h, parents), texts(r.getSuperClasses(oc, true)));
            Set<IRI> children = new LinkedHashSet<>();
            for (IRI n : nodes) {
                if (!h.isUnsatisfiable(n) && h.parents(n).contains(node)) {
                    children.add(n);
                }
            }
            compare(out, c + " direct subclasses", texts(o, h, children), texts(r.getSubClasses(oc, true)));
        }
        compare(out, "unsatisfiable classes", text(o, h, h.node(Konclude.NOTHING)),
                text(r.getUnsatisfiableClasses()));
        for (String i : o.individuals.keySet()) {
            OWLNamedIndividual ind = DF.getOWLNamedIndividual(IRI.create(o.ns + i));
            IRI stand = h.node(IRI.create(o.ns + o.individualClass(i)));
            Set<String> expected = new TreeSet<>();
            for (IRI n : h.ancestors(stand)) {
                h.members(n).stream().filter(c -> own(o, c)).map(EntityHandles::shortName).forEach(expected::add);
            }
            Set<String> actual = r.getTypes(ind, false).entities().map(c -> EntityHandles.shortName(c.getIRI()))
                    .collect(Collectors.toCollection(TreeSet::new));
            totals.types += expected.size();
            compare(out, i + " types", String.join(" ", expected), String.join(" ", actual));
            compare(out, i + " direct types", texts(o, h, h.parents(stand)), texts(r.getTypes(ind, true)));
        }
        return out;
    }
}
