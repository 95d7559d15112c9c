package com.velqor.marvolt.owl;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Random;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;

/**
 * The OWL reasoner's answers against each other on every class and
 * individual of random ontologies (with number restrictions in fillers too):
 * types, instances and class assertion entailment; the class hierarchy and
 * subclass entailment; and the queries on class expressions (intersections,
 * restrictions) against entailment and against the answers for a named class
 * the expression is equivalent to.
 */
class ReasonerAnswersAgreeTest {
    static final OWLDataFactory DF = OWLManager.getOWLDataFactory();

    record Failure(RandomOntology ontology, List<String> differences) {}

    @Test
    void answersAgreeOnRandomOntologies() throws Exception {
        List<RandomOntology> batch = new ArrayList<>(RandomOntology.batch(200, 11000, false));
        batch.addAll(RandomOntology.batch(150, 13000, true));
        List<Failure> failures = new ArrayList<>();
        int consistent = 0;
        for (RandomOntology o : batch) {
            List<String> d = new ArrayList<>();
            if (check(o, d)) {
                consistent++;
            }
            if (!d.isEmpty()) {
                failures.add(new Failure(o, d));
            }
        }
        if (!failures.isEmpty()) {
            failures.sort(Comparator.comparingInt((Failure f) -> f.ontology().document().length()));
            Failure smallest = failures.get(0);
            StringBuilder m = new StringBuilder();
            m.append(failures.size()).append(" of ").append(batch.size())
                    .append(" ontologies get answers that contradict each other.\nSmallest (seed ")
                    .append(smallest.ontology().seed).append("):\n").append(smallest.ontology().document());
            smallest.differences().stream().limit(20).forEach(x -> m.append("  ").append(x).append('\n'));
            m.append("First contradiction of each of the next ones:\n");
            failures.stream().skip(1).limit(10).forEach(
                    f -> m.append("  seed ").append(f.ontology().seed).append(": ").append(f.differences().get(0))
                            .append('\n'));
            fail(m.toString());
        }
        assertTrue(consistent > batch.size() / 2, "consistent ontologies: " + consistent);
    }

    static String name(OWLClass c) {
        return EntityHandles.shortName(c.getIRI());
    }

    static Set<String> flat(NodeSet<OWLClass> set) {
        return set.entities().map(ReasonerAnswersAgreeTest::name).collect(Collectors.toCollection(TreeSet::new));
    }

    static Set<String> flat(Node<OWLClass> node) {
        return node.entities().map(ReasonerAnswersAgreeTest::name).collect(Collectors.toCollection(TreeSet::new));
    }

    static Set<String> individuals(NodeSet<OWLNamedIndividual> set) {
        return set.entities().map(i -> EntityHandles.shortName(i.getIRI()))
                .collect(Collectors.toCollection(TreeSet::new));
    }

    static void agree(List<String> out, String what, boolean... answers) {
        for (boolean a : answers) {
            if (a != answers[0]) {
                StringBuilder s = new StringBuilder(what).append(':');
                for (boolean b : answers) {
                    s.append(' ').append(b);
                }
                out.add(s.toString());
                return;
            }
        }
    }

    static void same(List<String> out, String what, Object a, Object b) {
        if (!a.equals(b)) {
            out.add(what + ": " + a + " vs " + b);
        }
    }

    /** Checks one ontology; false when it is inconsistent (nothing to check then). */
    static boolean check(RandomOntology o, List<String> out) throws Exception {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(OwlOntologies.parse(o.document()));
        try {
            FragmentReport report = r.mapping().report();
            if (!report.isExact()) {
                fail("the generator left the exactly mapped fragment (seed " + o.seed + "): " + report.findings());
            }
            if (!r.isConsistent()) {
                return false;
            }
            r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
            List<OWLClass> classes = new ArrayList<>();
            classes.add(DF.getOWLThing());
            for (String c : o.classes) {
                classes.add(DF.getOWLClass(IRI.create(o.ns + c)));
            }
            List<OWLNamedIndividual> inds = new ArrayList<>();
            for (String i : o.individuals.keySet()) {
                inds.add(DF.getOWLNamedIndividual(IRI.create(o.ns + i)));
            }

            // Types, instances and class assertions.
            for (OWLNamedIndividual i : inds) {
                Set<String> types = flat(r.getTypes(i, false));
                Set<String> direct = flat(r.getTypes(i, true));
                if (!types.containsAll(direct)) {
                    out.add(EntityHandles.shortName(i.getIRI()) + ": direct types " + direct + " not among " + types);
                }
                for (OWLClass c : classes) {
                    agree(out, "is " + EntityHandles.shortName(i.getIRI()) + " a " + name(c)
                               + " (getTypes, isEntailed, getInstances)",
                          types.contains(name(c)), r.isEntailed(DF.getOWLClassAssertionAxiom(c, i)),
                          individuals(r.getInstances(c, false)).contains(EntityHandles.shortName(i.getIRI())));
                }
            }

            // The named hierarchy and subclass entailment.
            for (OWLClass c : classes) {
                if (!r.isSatisfiable(c)) {
                    continue;
                }
                Set<String> above = flat(r.getSuperClasses(c, false));
                above.addAll(flat(r.getEquivalentClasses(c)));
                for (OWLClass d : classes) {
                    agree(out, name(c) + " below " + name(d) + " (hierarchy, isEntailed)", above.contains(name(d)),
                          r.isEntailed(DF.getOWLSubClassOfAxiom(c, d)));
                }
            }

            // Class expressions.
            Random random = new Random(o.seed);
            List<OWLObjectProperty> roles = o.roles.stream().map(x -> DF.getOWLObjectProperty(IRI.create(o.ns + x)))
                    .toList();
            for (int k = 0; k < 4; k++) {
                OWLClass x = classes.get(random.nextInt(classes.size()));
                OWLClass y = classes.get(random.nextInt(classes.size()));
                OWLObjectProperty p = roles.get(random.nextInt(roles.size()));
                OWLClassExpression e = switch (k) {
                    case 0, 1 -> DF.getOWLObjectIntersectionOf(x, y);
                    case 2 -> DF.getOWLObjectIntersectionOf(x, DF.getOWLObjectMinCardinality(1 + random.nextInt(2), p));
                    default -> DF.getOWLObjectAllValuesFrom(p, x);
                };
                expression(r, e, classes, inds, out);
            }
        } finally {
            r.dispose();
        }
        return true;
    }

    static void expression(MarvoltReasoner r, OWLClassExpression e, List<OWLClass> classes,
                           List<OWLNamedIndividual> inds, List<String> out) {
        String text = new ManchesterRenderer().render(e).replaceAll("\\s+", " ").replaceAll("<[^>]*#([^>]*)>", "$1");
        if (!r.isSatisfiable(e)) {
            return;
        }
        Set<String> equivalent = flat(r.getEquivalentClasses(e));
        Set<String> below = flat(r.getSubClasses(e, false));
        Set<String> above = flat(r.getSuperClasses(e, false));
        for (OWLClass c : classes) {
            boolean sub = r.isEntailed(DF.getOWLSubClassOfAxiom(c, e));
            boolean sup = r.isEntailed(DF.getOWLSubClassOfAxiom(e, c));
            agree(out, name(c) + " equivalent to " + text + " (getEquivalentClasses, isEntailed)",
                  equivalent.contains(name(c)), r.isEntailed(DF.getOWLEquivalentClassesAxiom(c, e)), sub && sup);
            agree(out, name(c) + " strictly below " + text + " (getSubClasses, isEntailed)", below.contains(name(c)),
                  sub && !sup);
            agree(out, name(c) + " strictly above " + text + " (getSuperClasses, isEntailed)",
                  above.contains(name(c)), sup && !sub);
        }
        Set<String> instances = individuals(r.getInstances(e, false));
        for (OWLNamedIndividual i : inds) {
            agree(out, EntityHandles.shortName(i.getIRI()) + " an instance of " + text + " (getInstances, isEntailed)",
                  instances.contains(EntityHandles.shortName(i.getIRI())),
                  r.isEntailed(DF.getOWLClassAssertionAxiom(e, i)));
        }
        // An expression equivalent to a named class gets that class's answers.
        for (OWLClass c : classes) {
            if (equivalent.contains(name(c))) {
                same(out, "subclasses of " + text + " and of its equivalent " + name(c), below,
                     flat(r.getSubClasses(c, false)));
                same(out, "superclasses of " + text + " and of its equivalent " + name(c), above,
                     flat(r.getSuperClasses(c, false)));
                same(out, "instances of " + text + " and of its equivalent " + name(c), instances,
                     individuals(r.getInstances(c, false)));
                break;
            }
        }
    }
}
