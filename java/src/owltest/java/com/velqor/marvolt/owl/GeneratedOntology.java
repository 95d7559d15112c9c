package com.velqor.marvolt.owl;

import com.velqor.marvolt.DescriptionBuilder;
import com.velqor.marvolt.Terminology;
import java.io.IOException;
import java.io.StringWriter;
import java.io.UncheckedIOException;
import java.io.Writer;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * A generated ontology inside the mapped fragment, written in functional
 * syntax, and the same terminology built directly for the engine.
 *
 * <p>Classes C0 to C(n-1): ten roots, then a told hierarchy in which C(i) lies
 * below C((i - 10) / 4), and one class in four also below a random earlier
 * class (multiple inheritance). One class in ten is defined: equivalent to its
 * parent and an at-least or a universal restriction. The others are primitive,
 * each with an at-least restriction, often an at-most, exact or universal one
 * too; some pairs of neighbours are disjoint and a few are named equivalents.
 * Cardinalities are chosen so that restrictions never clash; only disjointness
 * makes classes unsatisfiable: C509, C1509, ... and their descendants. The
 * same seed gives the same ontology.
 */
final class GeneratedOntology {
    static final String NS = "http://example.org/generated#";
    static final int ROLES = 10;
    static final int ROOTS = 10;
    static final int BRANCHING = 4;
    /** Handles of the direct terminology: concept i is FIRST_CONCEPT + i, role r is FIRST_ROLE + r. */
    static final long TOP = 1, BOTTOM = 2, FIRST_ROLE = 10, FIRST_CONCEPT = 100;

    enum Kind { MIN, MAX, EXACT, ALL }

    /** A restriction on a role: a cardinality, or for ALL the index of the filler class. */
    record Restriction(Kind kind, int role, int value) {}

    /** What one class is told. */
    static final class Told {
        final List<Integer> parents = new ArrayList<>();
        final List<Restriction> restrictions = new ArrayList<>();
        boolean defined;
        final List<Integer> disjoint = new ArrayList<>();
        final List<Integer> equivalent = new ArrayList<>();
    }

    final Told[] classes;

    private GeneratedOntology(int size, long seed) {
        Random random = new Random(seed);
        classes = new Told[size];
        for (int i = 0; i < size; i++) {
            classes[i] = new Told();
        }
        for (int i = 0; i < size; i++) {
            Told s = classes[i];
            if (i < ROOTS) {
                s.restrictions.add(new Restriction(Kind.MIN, i % ROLES, 1));
                continue;
            }
            int parent = (i - ROOTS) / BRANCHING;
            s.parents.add(parent);
            int role = random.nextInt(ROLES);
            if (i % 10 == 3) {
                s.defined = true;
                s.restrictions.add(i % 20 == 3 ? new Restriction(Kind.MIN, role, 1 + random.nextInt(3))
                                               : new Restriction(Kind.ALL, role, random.nextInt(ROOTS)));
                continue;
            }
            if (i % 4 == 1 && parent > 0) {
                s.parents.add(random.nextInt(parent));
            }
            // At-least numbers 1 to 3, at-most and exact ones 3 to 5: they never clash.
            s.restrictions.add(new Restriction(Kind.MIN, role, 1 + random.nextInt(3)));
            int other = (role + 1 + random.nextInt(ROLES - 1)) % ROLES;
            if (i % 17 == 0) {
                s.restrictions.add(new Restriction(Kind.EXACT, other, 3));
            } else if (random.nextBoolean()) {
                s.restrictions.add(new Restriction(Kind.MAX, other, 3 + random.nextInt(3)));
            }
            if (random.nextInt(5) < 2) {
                s.restrictions.add(new Restriction(Kind.ALL, random.nextInt(ROLES), random.nextInt(ROOTS)));
            }
        }
        // Pairs of primitive neighbours: disjoint ones (one in a thousand also
        // told below the other, so that it and its descendants are
        // unsatisfiable), and a few named equivalents.
        for (int i = ROOTS; i + 1 < size; i++) {
            if (i % 50 == 8) {
                classes[i].disjoint.add(i + 1);
                classes[i + 1].disjoint.add(i);
                if (i % 1000 == 508) {
                    classes[i + 1].parents.add(i);
                }
            } else if (i % 500 == 249) {
                classes[i].equivalent.add(i + 1);
                classes[i + 1].equivalent.add(i);
            }
        }
    }

    /** The ontology of {@code size} classes generated from the seed. */
    static GeneratedOntology of(int size, long seed) {
        return new GeneratedOntology(size, seed);
    }

    int size() {
        return classes.length;
    }

    static String name(int i) {
        return "C" + i;
    }

    // Functional syntax.

    /** Writes the ontology document. */
    void write(Writer out) throws IOException {
        out.write("Prefix(:=<" + NS + ">)\nOntology(<http://example.org/generated>\n");
        for (int r = 0; r < ROLES; r++) {
            out.write("Declaration(ObjectProperty(:r" + r + "))\n");
        }
        for (int i = 0; i < classes.length; i++) {
            out.write("Declaration(Class(:" + name(i) + "))\n");
        }
        for (int i = 0; i < classes.length; i++) {
            Told s = classes[i];
            String c = ":" + name(i);
            if (s.defined) {
                out.write("EquivalentClasses(" + c + " ObjectIntersectionOf(:" + name(s.parents.get(0)) + " "
                          + expression(s.restrictions.get(0)) + "))\n");
                continue;
            }
            for (int p : s.parents) {
                out.write("SubClassOf(" + c + " :" + name(p) + ")\n");
            }
            for (Restriction r : s.restrictions) {
                out.write("SubClassOf(" + c + " " + expression(r) + ")\n");
            }
            for (int d : s.disjoint) {
                if (d > i) {
                    out.write("DisjointClasses(" + c + " :" + name(d) + ")\n");
                }
            }
            for (int e : s.equivalent) {
                if (e > i) {
                    out.write("EquivalentClasses(" + c + " :" + name(e) + ")\n");
                }
            }
        }
        out.write(")\n");
    }

    private static String expression(Restriction r) {
        String role = ":r" + r.role();
        return switch (r.kind()) {
            case MIN -> "ObjectMinCardinality(" + r.value() + " " + role + ")";
            case MAX -> "ObjectMaxCardinality(" + r.value() + " " + role + ")";
            case EXACT -> "ObjectExactCardinality(" + r.value() + " " + role + ")";
            case ALL -> "ObjectAllValuesFrom(" + role + " :" + name(r.value()) + ")";
        };
    }

    /** The ontology document as a string. */
    String document() {
        StringWriter w = new StringWriter();
        try {
            write(w);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return w.toString();
    }

    // The same terminology for the engine, built without the OWL API.

    static long concept(int i) {
        return FIRST_CONCEPT + i;
    }

    Terminology terminology() {
        Terminology.Builder t = Terminology.builder(TOP, BOTTOM);
        for (int i = 0; i < classes.length; i++) {
            Told s = classes[i];
            DescriptionBuilder d = new DescriptionBuilder();
            List<Long> told = new ArrayList<>();
            for (int p : s.parents) {
                d.atom(concept(p));
                told.add(concept(p));
            }
            for (Restriction r : s.restrictions) {
                long role = FIRST_ROLE + r.role();
                switch (r.kind()) {
                    case MIN -> d.atLeast(role, r.value());
                    case MAX -> d.atMost(role, r.value());
                    case EXACT -> d.atLeast(role, r.value()).atMost(role, r.value());
                    case ALL -> d.all(role, new DescriptionBuilder().atom(concept(r.value())).content());
                }
            }
            for (int n : s.disjoint) {
                d.not(concept(n));
            }
            List<Long> equivalents = s.equivalent.stream().map(GeneratedOntology::concept).toList();
            t.concept(new Terminology.Concept(concept(i), d.content(), told, equivalents, s.defined));
        }
        return t.build();
    }
}
