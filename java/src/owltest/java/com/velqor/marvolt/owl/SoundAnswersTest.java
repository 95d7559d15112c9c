package com.velqor.marvolt.owl;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.BufferingMode;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;

/**
 * The adapter against an independent reasoner on random ontologies that now
 * and then reach beyond what the engine holds (complements of defined
 * classes, disjointness with them, superclasses of defined classes). Where
 * the exact mapping reports nothing, the answers equal the oracle's: the
 * class hierarchy, the unsatisfiable classes, consistency and the types of
 * individuals. Where it reports axioms, the answers of the exact mapping
 * (which leaves them out) and of the approximated one are sound: every
 * subsumption, equivalence, unsatisfiable class, type and inconsistency they
 * give, the oracle gives too.
 *
 * <p>Konclude is the oracle of the ontologies without number restrictions
 * in fillers; FaCT++ of those with them, where Konclude's answers are not to
 * be trusted.
 */
class SoundAnswersTest {
    static final int COUNT = 200;
    static final int CHUNK = 10;

    @Test
    void againstKonclude() throws Exception {
        assumeTrue(Konclude.installed(), "Konclude is not installed at " + Konclude.PROGRAM
                   + " (Debian package konclude, installed by scripts/setup.sh): comparison skipped");
        check(RandomOntology.batch(COUNT, 31000, false, true), Konclude::classify);
    }

    @Test
    void againstFactPlusPlus() throws Exception {
        assumeTrue(FactPlusPlus.installed(), "FaCT++ is not installed at " + FactPlusPlus.PROGRAM
                   + " (Debian package fact++, installed by scripts/setup.sh): comparison skipped");
        check(RandomOntology.batch(COUNT, 33000, true, true), FactPlusPlus::classify);
    }

    static void check(List<RandomOntology> batch, Konclude.Classifier oracle) throws Exception {
        List<String> chunks = new ArrayList<>();
        for (int i = 0; i < batch.size(); i += CHUNK) {
            chunks.add(RandomOntology.merged(batch.subList(i, Math.min(batch.size(), i + CHUNK))));
        }
        List<Konclude.Hierarchy> hierarchies = Konclude.inParallel(chunks, 4, oracle);
        KoncludeComparisonTest.Totals totals = new KoncludeComparisonTest.Totals();
        int exact = 0;
        int approximated = 0;
        int[] entailments = new int[1];
        List<KoncludeComparisonTest.Failure> failures = new ArrayList<>();
        for (int i = 0; i < batch.size(); i++) {
            RandomOntology o = batch.get(i);
            Konclude.Hierarchy h = hierarchies.get(i / CHUNK);
            OWLOntology ontology = OwlOntologies.parse(o.document());
            List<String> d = new ArrayList<>();
            MarvoltReasoner r = reasoner(ontology, MappingOptions.EXACT);
            try {
                if (r.mapping().report().isExact()) {
                    exact++;
                    d.addAll(KoncludeComparisonTest.differences(o, h, totals, r));
                } else {
                    approximated++;
                    d.addAll(unsound(o, h, r, "exact mapping", entailments));
                    MarvoltReasoner a = reasoner(ontology, MappingOptions.APPROXIMATE);
                    try {
                        d.addAll(unsound(o, h, a, "approximation", entailments));
                    } finally {
                        a.dispose();
                    }
                }
            } finally {
                r.dispose();
            }
            if (!d.isEmpty()) {
                failures.add(new KoncludeComparisonTest.Failure(o, d));
            }
        }
        String report = failures.isEmpty() ? null : report(failures, batch.size());
        int e = exact;
        int a = approximated;
        // Worth something only if both kinds came up and gave the reasoners work.
        assertAll(() -> assertNull(report, report),
                  () -> assertTrue(e > batch.size() / 5, "exactly mapped ontologies: " + e),
                  () -> assertTrue(a > batch.size() / 5, "ontologies mapped with findings: " + a),
                  () -> assertTrue(totals.unsatisfiable > 10, "unsatisfiable classes: " + totals.unsatisfiable),
                  () -> assertTrue(entailments[0] > 500, "answers checked for soundness: " + entailments[0]));
    }

    static MarvoltReasoner reasoner(OWLOntology o, MappingOptions options) {
        return new MarvoltReasoner(o, new SimpleConfiguration(), BufferingMode.BUFFERING, options);
    }

    static String report(List<KoncludeComparisonTest.Failure> failures, int count) {
        failures.sort(Comparator.comparingInt((KoncludeComparisonTest.Failure f) -> f.ontology().document().length()));
        KoncludeComparisonTest.Failure smallest = failures.get(0);
        StringBuilder m = new StringBuilder();
        m.append(failures.size()).append(" of ").append(count).append(" ontologies get answers the oracle does not give.\n")
                .append("Smallest (seed ").append(smallest.ontology().seed).append("):\n")
                .append(smallest.ontology().document());
        smallest.differences().stream().limit(20).forEach(x -> m.append("  ").append(x).append('\n'));
        m.append("First difference of each of the next ones:\n");
        failures.stream().skip(1).limit(10).forEach(
                f -> m.append("  seed ").append(f.ontology().seed).append(": ").append(f.differences().get(0))
                        .append('\n'));
        return m.toString();
    }

    /** Whether the oracle entails sub ⊑ sup. */
    static boolean below(Konclude.Hierarchy h, IRI sub, IRI sup) {
        IRI a = h.node(sub);
        IRI b = h.node(sup);
        return h.isUnsatisfiable(sub) || a.equals(b) || h.ancestors(a).contains(b);
    }

    /**
     * The answers of the reasoner that the oracle does not give: subsumptions
     * and equivalences of classes, unsatisfiable classes, types, inconsistency.
     * Counts the answers checked.
     */
    static List<String> unsound(RandomOntology o, Konclude.Hierarchy h, MarvoltReasoner r, String which,
                                int[] checked) {
        List<String> out = new ArrayList<>();
        boolean consistent = true;
        for (String i : o.individuals.keySet()) {
            consistent &= !h.isUnsatisfiable(IRI.create(o.ns + o.individualClass(i)));
        }
        if (!consistent) {
            return out; // the oracle entails everything
        }
        if (!r.isConsistent()) {
            out.add(which + ": inconsistent, but the oracle finds the ontology consistent");
            return out;
        }
        r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
        List<IRI> classes = new ArrayList<>();
        classes.add(Konclude.THING);
        o.classes.forEach(c -> classes.add(IRI.create(o.ns + c)));
        for (IRI c : classes) {
            OWLClass oc = KoncludeComparisonTest.DF.getOWLClass(c);
            List<OWLClass> above = new ArrayList<>(r.getSuperClasses(oc, false).entities().toList());
            above.addAll(r.getEquivalentClasses(oc).entities().toList());
            for (OWLClass sup : above) {
                checked[0]++;
                if (!below(h, c, sup.getIRI())) {
                    out.add(which + ": " + EntityHandles.shortName(c) + " ⊑ " + EntityHandles.shortName(sup.getIRI())
                            + (sup.isOWLNothing() ? " (unsatisfiable)" : "") + ", which the oracle does not entail");
                }
            }
        }
        for (String i : o.individuals.keySet()) {
            OWLNamedIndividual ind = KoncludeComparisonTest.DF.getOWLNamedIndividual(IRI.create(o.ns + i));
            IRI stand = IRI.create(o.ns + o.individualClass(i));
            List<String> wrong = r.getTypes(ind, false).entities().peek(t -> checked[0]++)
                    .filter(t -> !below(h, stand, t.getIRI())).map(t -> EntityHandles.shortName(t.getIRI()))
                    .collect(Collectors.toList());
            if (!wrong.isEmpty()) {
                out.add(which + ": " + i + " has the types " + wrong + ", which the oracle does not entail");
            }
        }
        return out;
    }
}
