package com.velqor.marvolt.owl;

import com.velqor.marvolt.Reasoner;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyManager;
import org.semanticweb.owlapi.model.RemoveAxiom;
import org.semanticweb.owlapi.reasoner.BufferingMode;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;

/**
 * The time of one single-axiom edit seen by the OWL reasoner, per kind of
 * edit: each axiom is added and removed again, over and over, on a
 * non-buffering reasoner (the edit applied as the change arrives) and on a
 * buffering one (the change, then {@code flush()}); against the whole re-map
 * an edit used to cost (mapping the ontology, building the engine's reasoner,
 * closing the old one). Classification and normal forms are left to the next
 * query in both, and not timed.
 *
 * <p>Argument: the ontology file (an OWL document the OWL API reads).
 * {@code -Dreps=N} edits per kind and direction (default 200). Prints per kind
 * the median milliseconds of an addition and a removal, non-buffering and
 * buffered, the median of the whole re-map, and their ratio.
 */
public final class OwlEditBenchmark {
    private static final OWLDataFactory DF = OWLManager.getOWLDataFactory();

    private OwlEditBenchmark() {}

    public static void main(String[] args) throws Exception {
        int reps = Integer.getInteger("reps", 200);
        OWLOntologyManager manager = OWLManager.createOWLOntologyManager();
        OWLOntology o = manager.loadOntologyFromOntologyDocument(new File(args[0]));
        // A few individuals, so that assertions have something to edit.
        List<OWLClass> primitive = o.classesInSignature().sorted()
                .filter(c -> !c.isBuiltIn() && o.equivalentClassesAxioms(c).findAny().isEmpty()).toList();
        List<OWLObjectProperty> roles = o.objectPropertiesInSignature().sorted().toList();
        List<OWLNamedIndividual> individuals = new ArrayList<>();
        for (int i = 0; i < 10; i++) {
            OWLNamedIndividual ind = DF.getOWLNamedIndividual(IRI.create("urn:marvolt:bench#i" + i));
            individuals.add(ind);
            manager.addAxiom(o, DF.getOWLClassAssertionAxiom(primitive.get(i * 7 % primitive.size()), ind));
        }
        System.out.printf("%s: %d axioms, %d classes, %d object properties, %d individuals; %d edits per kind%n",
                          args[0], o.getAxiomCount(), o.classesInSignature().count(), roles.size(),
                          individuals.size(), reps);

        OWLClass a = primitive.get(primitive.size() / 3);
        OWLClass b = primitive.get(2 * primitive.size() / 3);
        OWLClass fresh = DF.getOWLClass(IRI.create("urn:marvolt:bench#New"));
        List<String> kinds = List.of("SubClassOf", "EquivalentClasses", "ClassAssertion", "ObjectPropertyAssertion",
                                     "Declaration");
        List<OWLAxiom> axioms = List.of(
                DF.getOWLSubClassOfAxiom(a, b),
                DF.getOWLEquivalentClassesAxiom(fresh, DF.getOWLObjectIntersectionOf(a, b)),
                DF.getOWLClassAssertionAxiom(b, individuals.get(0)),
                DF.getOWLObjectPropertyAssertionAxiom(roles.get(0), individuals.get(1), individuals.get(2)),
                DF.getOWLDeclarationAxiom(fresh));

        double full = median(repeat(Math.max(5, reps / 20), () -> {
            long t0 = System.nanoTime();
            MappedOntology m = FragmentMapper.map(o);
            new Reasoner(m.axiomProvider()).close();
            return System.nanoTime() - t0;
        }));
        System.out.printf("whole re-map (map, build, close): %.2f ms%n", full / 1e6);
        System.out.printf("%-24s %12s %12s %12s %12s %9s%n", "edit", "add", "remove", "add+flush", "remove+flush",
                          "re-map/edit");
        // Every path compiled before any is timed.
        for (OWLAxiom ax : axioms) {
            edits(manager, o, ax, reps / 4, BufferingMode.NON_BUFFERING);
            edits(manager, o, ax, reps / 4, BufferingMode.BUFFERING);
        }
        for (int k = 0; k < kinds.size(); k++) {
            long[][] now = edits(manager, o, axioms.get(k), reps, BufferingMode.NON_BUFFERING);
            long[][] flushed = edits(manager, o, axioms.get(k), reps, BufferingMode.BUFFERING);
            double slowest = Math.max(Math.max(median(now[0]), median(now[1])),
                                      Math.max(median(flushed[0]), median(flushed[1])));
            System.out.printf("%-24s %9.3f ms %9.3f ms %9.3f ms %9.3f ms %8.0fx%n", kinds.get(k), median(now[0]) / 1e6,
                              median(now[1]) / 1e6, median(flushed[0]) / 1e6, median(flushed[1]) / 1e6,
                              full / slowest);
        }
    }

    /**
     * Adds and removes the axiom reps times after a warm-up on a new reasoner
     * of the mode, timing each change (with the flush, when buffering).
     */
    private static long[][] edits(OWLOntologyManager manager, OWLOntology o, OWLAxiom ax, int reps,
                                  BufferingMode mode) {
        MarvoltReasoner r = new MarvoltReasoner(o, new SimpleConfiguration(), mode, MappingOptions.EXACT);
        MarvoltReasoner buffered = mode == BufferingMode.BUFFERING ? r : null;
        try {
            return edits(manager, o, ax, reps, buffered);
        } finally {
            r.dispose();
        }
    }

    /** The timed loop; buffered is flushed after each change, when not null. */
    private static long[][] edits(OWLOntologyManager manager, OWLOntology o, OWLAxiom ax, int reps,
                                  MarvoltReasoner buffered) {
        long[][] out = new long[2][reps];
        for (int i = -reps / 4; i < reps; i++) {
            long t0 = System.nanoTime();
            manager.addAxiom(o, ax);
            if (buffered != null) {
                buffered.flush();
            }
            long t1 = System.nanoTime();
            manager.applyChange(new RemoveAxiom(o, ax));
            if (buffered != null) {
                buffered.flush();
            }
            long t2 = System.nanoTime();
            if (i >= 0) {
                out[0][i] = t1 - t0;
                out[1][i] = t2 - t1;
            }
        }
        return out;
    }

    private static long[] repeat(int n, Supplier<Long> once) {
        long[] out = new long[n];
        for (int i = 0; i < n; i++) {
            out[i] = once.get();
        }
        return out;
    }

    private static double median(long[] ns) {
        long[] sorted = ns.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
