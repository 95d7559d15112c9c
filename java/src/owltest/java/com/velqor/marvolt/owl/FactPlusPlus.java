package com.velqor.marvolt.owl;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLDisjointClassesAxiom;
import org.semanticweb.owlapi.model.OWLEquivalentClassesAxiom;
import org.semanticweb.owlapi.model.OWLFunctionalObjectPropertyAxiom;
import org.semanticweb.owlapi.model.OWLObjectAllValuesFrom;
import org.semanticweb.owlapi.model.OWLObjectCardinalityRestriction;
import org.semanticweb.owlapi.model.OWLObjectComplementOf;
import org.semanticweb.owlapi.model.OWLObjectIntersectionOf;
import org.semanticweb.owlapi.model.OWLObjectPropertyExpression;
import org.semanticweb.owlapi.model.OWLObjectPropertyRangeAxiom;
import org.semanticweb.owlapi.model.OWLObjectSomeValuesFrom;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyManager;
import org.semanticweb.owlapi.model.OWLSubClassOfAxiom;

/**
 * FaCT++, an independent description-logic reasoner, as an oracle: a
 * terminology of named classes is written as a FaCT++ TBox (classes and
 * properties renamed c0, c1, ... and r0, r1, ...), classified in a temporary
 * directory, and the taxonomy it logs is read back as a {@link Konclude.Hierarchy}.
 * It takes what the random ontologies use: subclass, equivalence and
 * disjointness axioms, ranges and functionality, over intersections,
 * complements, universal, existential and number restrictions.
 */
final class FactPlusPlus {
    static final Path PROGRAM = Path.of("/usr/bin/FaCT++");
    private static final OWLDataFactory DF = OWLManager.getOWLDataFactory();
    private static final Pattern NAME = Pattern.compile("\"([^\"]*)\"");

    private FactPlusPlus() {}

    static boolean installed() {
        return Files.isExecutable(PROGRAM);
    }

    /** The hierarchy FaCT++ computes for the functional-syntax document. */
    static Konclude.Hierarchy classify(String document) throws Exception {
        Tbox tbox = new Tbox(OwlOntologies.parse(document));
        Path dir = Files.createTempDirectory("marvolt-fact");
        try {
            Files.writeString(dir.resolve("tbox.lisp"), tbox.text.toString(), StandardCharsets.UTF_8);
            Files.writeString(dir.resolve("conf"), "[Tuning]\n\n[Query]\nTBox = tbox.lisp\n");
            Konclude.run("FaCT++", List.of(PROGRAM.toString(), "conf"), dir);
            return tbox.hierarchy(Files.readString(dir.resolve("Taxonomy.log")));
        } finally {
            Konclude.delete(dir);
        }
    }

    /** An ontology as FaCT++ reads it, with the names both ways. */
    private static final class Tbox {
        final StringBuilder text = new StringBuilder();
        final Map<IRI, String> names = new HashMap<>();
        final Map<String, IRI> iris = new HashMap<>();
        final Map<IRI, String> roles = new HashMap<>();

        Tbox(OWLOntology o) {
            o.objectPropertiesInSignature().sorted().forEach(p -> text.append("(defprimrole ").append(role(p))
                    .append(")\n"));
            o.classesInSignature().sorted().forEach(c -> text.append("(defprimconcept ").append(concept(c))
                    .append(")\n"));
            o.logicalAxioms().sorted().forEach(this::axiom);
        }

        private String concept(OWLClass c) {
            if (c.isOWLThing()) {
                return "*TOP*";
            }
            if (c.isOWLNothing()) {
                return "*BOTTOM*";
            }
            return names.computeIfAbsent(c.getIRI(), k -> {
                String n = "c" + names.size();
                iris.put(n, k);
                return n;
            });
        }

        private String role(OWLObjectPropertyExpression p) {
            return roles.computeIfAbsent(p.asOWLObjectProperty().getIRI(), k -> "r" + roles.size());
        }

        private void axiom(OWLAxiom a) {
            if (a instanceof OWLSubClassOfAxiom s) {
                line("implies_c", s.getSubClass(), s.getSuperClass());
            } else if (a instanceof OWLEquivalentClassesAxiom e) {
                List<OWLClassExpression> ops = e.getOperandsAsList();
                for (int i = 1; i < ops.size(); i++) {
                    line("equal_c", ops.get(0), ops.get(i));
                }
            } else if (a instanceof OWLDisjointClassesAxiom d) {
                line("disjoint_c", d.getOperandsAsList().toArray(OWLClassExpression[]::new));
            } else if (a instanceof OWLObjectPropertyRangeAxiom r) {
                text.append("(range ").append(role(r.getProperty())).append(' ').append(expression(r.getRange()))
                        .append(")\n");
            } else if (a instanceof OWLFunctionalObjectPropertyAxiom f) {
                text.append("(functional ").append(role(f.getProperty())).append(")\n");
            } else {
                throw new IllegalArgumentException("no FaCT++ form for " + a);
            }
        }

        private void line(String head, OWLClassExpression... ops) {
            text.append('(').append(head);
            for (OWLClassExpression e : ops) {
                text.append(' ').append(expression(e));
            }
            text.append(")\n");
        }

        private String expression(OWLClassExpression e) {
            if (e instanceof OWLClass c) {
                return concept(c);
            }
            if (e instanceof OWLObjectIntersectionOf i) {
                StringBuilder out = new StringBuilder("(and");
                i.getOperandsAsList().forEach(op -> out.append(' ').append(expression(op)));
                return out.append(')').toString();
            }
            if (e instanceof OWLObjectComplementOf n) {
                return "(not " + expression(n.getOperand()) + ")";
            }
            if (e instanceof OWLObjectAllValuesFrom all) {
                return "(all " + role(all.getProperty()) + " " + expression(all.getFiller()) + ")";
            }
            if (e instanceof OWLObjectSomeValuesFrom some) {
                return "(some " + role(some.getProperty()) + " " + expression(some.getFiller()) + ")";
            }
            if (e instanceof OWLObjectCardinalityRestriction c) {
                String r = role(c.getProperty());
                String f = expression(c.getFiller());
                String least = "(atleast " + c.getCardinality() + " " + r + " " + f + ")";
                String most = "(atmost " + c.getCardinality() + " " + r + " " + f + ")";
                return switch (e.getClassExpressionType()) {
                    case OBJECT_MIN_CARDINALITY -> least;
                    case OBJECT_MAX_CARDINALITY -> most;
                    default -> "(and " + least + " " + most + ")";
                };
            }
            throw new IllegalArgumentException("no FaCT++ form for " + e);
        }

        /**
         * The taxonomy of the log: after the line that gives the format, one
         * entry a line, {@code "c1"} or {@code ("c1"="c2")}, then its parents
         * and its children, each {@code {n: "p" ...}}.
         */
        Konclude.Hierarchy hierarchy(String log) throws Exception {
            OWLOntologyManager m = OWLManager.createOWLOntologyManager();
            OWLOntology out = m.createOntology();
            boolean entries = false;
            for (String line : log.split("\n")) {
                if (!entries) {
                    entries = line.startsWith("All entries are in format");
                    continue;
                }
                String t = line.strip();
                if (!t.startsWith("\"") && !t.startsWith("(") || t.startsWith("\"entry\"")) {
                    continue;
                }
                int open = t.indexOf('{');
                List<OWLClass> members = classes(t.substring(0, open));
                List<OWLClass> parents = classes(t.substring(open, t.indexOf('}', open)));
                if (members.size() > 1) {
                    m.addAxiom(out, DF.getOWLEquivalentClassesAxiom(members));
                }
                m.addAxiom(out, DF.getOWLDeclarationAxiom(members.get(0)));
                if (!members.get(0).isOWLNothing()) {
                    for (OWLClass p : parents) {
                        m.addAxiom(out, DF.getOWLSubClassOfAxiom(members.get(0), p));
                    }
                }
            }
            if (!entries) {
                throw new IllegalStateException("FaCT++ logged no taxonomy:\n" + log);
            }
            return new Konclude.Hierarchy(out);
        }

        private List<OWLClass> classes(String text) {
            List<OWLClass> out = new ArrayList<>();
            Matcher n = NAME.matcher(text);
            while (n.find()) {
                String name = n.group(1).replace("*", ""); // TOP and BOTTOM, sometimes logged as *TOP*
                IRI iri = iris.get(name);
                if (name.equals("TOP") || name.equals("BOTTOM")) {
                    out.add(name.equals("TOP") ? DF.getOWLThing() : DF.getOWLNothing());
                } else if (iri == null) {
                    throw new IllegalStateException("FaCT++ logged the unknown class " + name + " in: " + text);
                } else {
                    out.add(DF.getOWLClass(iri));
                }
            }
            // owl:Thing or owl:Nothing first: they name the node
            out.sort((a, b) -> Boolean.compare(!a.isBuiltIn(), !b.isBuiltIn()));
            return out;
        }
    }
}
