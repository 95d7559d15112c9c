package com.velqor.marvolt.owl;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;

/**
 * A small random ontology in functional syntax, inside the fragment the
 * adapter maps exactly, with every entity under a namespace of its own so
 * that many of them can be merged into one document for an external reasoner
 * without meeting.
 *
 * <p>Classes are made in a dependency order (a class names only classes made
 * before it, so nothing is cyclic) but are named by a random permutation, so
 * the adapter's order (sorted by IRI) is a random one. Each class is
 * <ul>
 *   <li>primitive: zero to two {@code SubClassOf} axioms whose superclasses are
 *       names, negated primitive names, unqualified at-least and at-most
 *       restrictions and universal restrictions nested up to three deep, often
 *       with an earlier (possibly defined) class as told superclass; now and
 *       then a clash (A ⊓ ¬A, ≥ n+1 r ⊓ ≤ n r) that makes it unsatisfiable;
 *   <li>defined: one {@code EquivalentClasses} definition, sometimes a single
 *       name or {@code ObjectIntersectionOf(:A :A)};
 *   <li>a synonym of an earlier class: {@code EquivalentClasses(:B :C)}, or a
 *       member of the earlier class's own definition axiom
 *       ({@code EquivalentClasses(:B :C expr)}).
 * </ul>
 * Negations name only classes whose group of synonyms has no definition
 * (they may have superclass axioms and synonyms), disjointness only classes
 * of groups without a definition, and defined classes (with their synonyms)
 * take no superclass axiom: beyond that, the engine's description language cannot hold the
 * ontology exactly. Roles may have a range; individuals get one or two class
 * assertions each.
 *
 * <p>With {@code numbersInFillers}, fillers of universal restrictions (and
 * ranges) hold number restrictions too. With {@code beyond}, now and then
 * shapes the engine cannot hold as they stand, which the mapping must report:
 * complements of defined classes (and of their synonyms) in superclasses,
 * definitions, fillers and class assertions, among them the pattern
 * Odd ⊑ D ⊓ ¬P for P ≡ D; disjointness with defined classes; superclass
 * axioms of defined classes. The same seed gives the same ontology.
 */
final class RandomOntology {
    final String ns;
    final long seed;
    final boolean numbersInFillers;
    final boolean beyond;
    /** Class names in order of creation (dependency order). */
    final List<String> classes = new ArrayList<>();
    final List<String> roles = new ArrayList<>();
    /** Each individual's asserted class expressions. */
    final Map<String, List<String>> individuals = new LinkedHashMap<>();
    /** The logical axioms other than class assertions. */
    final List<String> axioms = new ArrayList<>();

    private final Random random;
    /** The index of each class's group of synonyms (its first member). */
    private final List<Integer> group = new ArrayList<>();
    /** Whether the group of a class (by first member) has a definition. */
    private final List<Boolean> groupDefined = new ArrayList<>();
    /** Per defined class: its definition and the synonyms named in the same axiom. */
    private final Map<Integer, String> definitions = new LinkedHashMap<>();
    private final Map<Integer, List<Integer>> definitionMembers = new LinkedHashMap<>();

    private RandomOntology(int index, long seed, boolean numbersInFillers, boolean beyond) {
        this.ns = "http://example.org/random" + index + "#";
        this.seed = seed;
        this.numbersInFillers = numbersInFillers;
        this.beyond = beyond;
        // Random alone gives close seeds alike first draws; SplittableRandom mixes them.
        this.random = new Random(new java.util.SplittableRandom(seed).nextLong());
        generate();
    }

    /** Ontology number {@code index} (its namespace) from the seed. */
    static RandomOntology of(int index, long seed, boolean numbersInFillers, boolean beyond) {
        return new RandomOntology(index, seed, numbersInFillers, beyond);
    }

    /** A batch of ontologies from consecutive seeds, alternating between small and larger ones. */
    static List<RandomOntology> batch(int count, long firstSeed, boolean numbersInFillers) {
        return batch(count, firstSeed, numbersInFillers, false);
    }

    static List<RandomOntology> batch(int count, long firstSeed, boolean numbersInFillers, boolean beyond) {
        List<RandomOntology> out = new ArrayList<>();
        for (int i = 0; i < count; i++) {
            out.add(of(i, firstSeed + i, numbersInFillers, beyond));
        }
        return out;
    }

    String iri(String name) {
        return "<" + ns + name + ">";
    }

    private String cls(int i) {
        return iri(classes.get(i));
    }

    private boolean primitiveGroup(int i) {
        return !groupDefined.get(group.get(i));
    }

    /** The classes before {@code below} of groups with a definition. */
    private List<Integer> defined(int below) {
        List<Integer> out = new ArrayList<>();
        for (int i = 0; i < below; i++) {
            if (!primitiveGroup(i)) {
                out.add(i);
            }
        }
        return out;
    }

    /** Now and then, when {@link #beyond}, the complement of a class with a definition before {@code below}. */
    private String beyondComplement(int below) {
        List<Integer> d = defined(below);
        if (!beyond || d.isEmpty() || random.nextInt(4) > 0) {
            return null;
        }
        return "ObjectComplementOf(" + cls(d.get(random.nextInt(d.size()))) + ")";
    }

    private void generate() {
        int n = 3 + random.nextInt(random.nextInt(4) == 0 ? 20 : 10);
        int roleCount = 1 + random.nextInt(3);
        for (int r = 0; r < roleCount; r++) {
            roles.add("r" + r);
        }
        List<Integer> names = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            names.add(i);
        }
        Collections.shuffle(names, random);
        for (int i = 0; i < n; i++) {
            classes.add("C" + names.get(i));
        }
        for (int i = 0; i < n; i++) {
            int roll = random.nextInt(100);
            if (i > 0 && roll < 15) {
                synonym(i, random.nextInt(i));
            } else if (i > 0 && roll < 45) {
                group.add(i);
                groupDefined.add(true);
                define(i);
                if (beyond && random.nextInt(8) == 0) {
                    axioms.add("SubClassOf(" + cls(i) + " " + conjunction(i, 1, 1, false) + ")");
                }
            } else {
                group.add(i);
                groupDefined.add(false);
                primitive(i, i);
            }
        }
        for (Map.Entry<Integer, String> d : definitions.entrySet()) {
            StringBuilder a = new StringBuilder("EquivalentClasses(").append(cls(d.getKey()));
            for (int member : definitionMembers.get(d.getKey())) {
                a.append(' ').append(cls(member));
            }
            axioms.add(a.append(' ').append(d.getValue()).append(')').toString());
        }
        disjointness(n);
        if (beyond && random.nextInt(3) == 0 && !definitions.isEmpty()) {
            odd(n);
        }
        for (String r : roles) {
            if (random.nextInt(10) < 3) {
                axioms.add("ObjectPropertyRange(" + iri(r) + " " + rangeFiller(r) + ")");
            }
        }
        int individualCount = 1 + random.nextInt(2);
        for (int k = 0; k < individualCount; k++) {
            List<String> types = new ArrayList<>();
            int count = random.nextInt(4) == 0 ? 2 : 1;
            for (int t = 0; t < count; t++) {
                types.add(conjunction(n, 1 + random.nextInt(2), 1 + random.nextInt(2), random.nextInt(30) == 0));
            }
            individuals.put("i" + k, types);
        }
        Collections.shuffle(axioms, random);
    }

    /**
     * Odd ⊑ D ⊓ ¬P for a defined P ≡ D, a new class: unsatisfiable, which
     * the engine cannot see, since it drops P from normal forms. An
     * individual of type D (a P) and one of type D' ⊓ ¬P come with it.
     */
    private void odd(int n) {
        List<Integer> defined = new ArrayList<>(definitions.keySet());
        int p = defined.get(random.nextInt(defined.size()));
        String not = "ObjectComplementOf(" + cls(p) + ")";
        classes.add("C" + n);
        group.add(n);
        groupDefined.add(false);
        axioms.add("SubClassOf(" + cls(n) + " " + and(definitions.get(p), not) + ")");
        individuals.put("rex", List.of(definitions.get(p)));
        individuals.put("req", List.of(and(conjunction(p, 1, 1, false), not)));
    }

    private void synonym(int i, int of) {
        int g = group.get(of);
        group.add(g);
        groupDefined.add(false); // only the group's first entry counts
        if (groupDefined.get(g) && definitions.containsKey(g) && random.nextBoolean()) {
            definitionMembers.get(g).add(i); // EquivalentClasses(:B :C expr)
        } else {
            axioms.add("EquivalentClasses(" + cls(i) + " " + cls(of) + ")");
        }
        if (!groupDefined.get(g) && random.nextBoolean()) {
            // Only classes made before the group: a later one may name the group.
            primitive(i, g);
        }
    }

    private void define(int i) {
        String def;
        int roll = random.nextInt(10);
        if (roll == 0) {
            def = cls(random.nextInt(i)); // a definition that is one name
        } else if (roll == 1) {
            String a = cls(random.nextInt(i));
            def = "ObjectIntersectionOf(" + a + " " + a + ")";
        } else {
            def = conjunction(i, 2, 1 + random.nextInt(3), false);
            if (random.nextInt(3) > 0) {
                def = and(cls(random.nextInt(i)), def);
            }
        }
        definitions.put(i, def);
        definitionMembers.put(i, new ArrayList<>());
    }

    /** Superclass axioms of class i over the classes before {@code below}. */
    private void primitive(int i, int below) {
        int count = random.nextInt(3);
        for (int k = 0; k < count; k++) {
            String sup = conjunction(below, 2, 1 + random.nextInt(3), random.nextInt(20) == 0);
            if (below > 0 && random.nextBoolean()) {
                sup = and(cls(random.nextInt(below)), sup);
            }
            axioms.add("SubClassOf(" + cls(i) + " " + sup + ")");
        }
    }

    /** DisjointClasses of two names from different primitive groups, now and then. */
    private void disjointness(int n) {
        int pairs = random.nextInt(3);
        for (int k = 0; k < pairs; k++) {
            int a = random.nextInt(n);
            int b = random.nextInt(n);
            boolean allowed = primitiveGroup(a) && primitiveGroup(b) || beyond && random.nextBoolean();
            if (allowed && !group.get(a).equals(group.get(b))) {
                axioms.add("DisjointClasses(" + cls(a) + " " + cls(b) + ")");
            }
        }
    }

    /**
     * A range: a name of a primitive group none of whose members' axioms
     * holds a universal restriction, directly or through the classes it
     * names. (Ranges of the shape r: C with C ⊑ ∀r.D, directly or further
     * down, make the engine's normal forms grow without end today.) Often
     * one that follows a universal restriction on r in some axiom, so that
     * ∀r.C holds everywhere under the range.
     */
    private String rangeFiller(String r) {
        Map<Integer, List<String>> about = new LinkedHashMap<>();
        for (String a : axioms) {
            if (a.startsWith("SubClassOf(")) {
                about.computeIfAbsent(classIndex(a.substring("SubClassOf(".length())), k -> new ArrayList<>()).add(a);
            }
        }
        for (Map.Entry<Integer, String> d : definitions.entrySet()) {
            about.computeIfAbsent(d.getKey(), k -> new ArrayList<>()).add(d.getValue());
        }
        boolean[] flat = new boolean[classes.size()];
        java.util.Arrays.fill(flat, true);
        for (boolean changed = true; changed; ) {
            changed = false;
            for (int i = 0; i < classes.size(); i++) {
                if (!flat[i]) {
                    continue;
                }
                boolean f = true;
                for (String a : about.getOrDefault(i, List.of())) {
                    f &= !a.contains("ObjectAllValuesFrom");
                    for (int j = 0; j < classes.size() && f; j++) {
                        f &= flat[j] || !a.contains(cls(j));
                    }
                }
                for (int j = 0; j < classes.size() && f; j++) {
                    f &= flat[j] || !group.get(j).equals(group.get(i));
                }
                if (!f) {
                    flat[i] = false;
                    changed = true;
                }
            }
        }
        List<Integer> primitives = new ArrayList<>();
        List<Integer> inFillers = new ArrayList<>();
        String head = "ObjectAllValuesFrom(" + iri(r) + " ";
        for (int i = 0; i < classes.size(); i++) {
            if (primitiveGroup(i) && flat[i]) {
                primitives.add(i);
                String name = cls(i);
                if (axioms.stream().anyMatch(a -> a.contains(head) && a.substring(a.indexOf(head)).contains(name))) {
                    inFillers.add(i);
                }
            }
        }
        if (!inFillers.isEmpty() && random.nextBoolean()) {
            primitives = inFillers; // often one that r's universal restrictions name
        }
        String name = primitives.isEmpty() ? "owl:Thing" : cls(primitives.get(random.nextInt(primitives.size())));
        if (numbersInFillers && random.nextBoolean()) {
            return and(name, "ObjectMaxCardinality(" + (1 + random.nextInt(3)) + " " + role() + ")");
        }
        return name;
    }

    /** The index of the class whose IRI starts the text. */
    private int classIndex(String text) {
        for (int i = 0; i < classes.size(); i++) {
            if (text.startsWith(cls(i))) {
                return i;
            }
        }
        throw new IllegalArgumentException(text);
    }

    private String role() {
        return iri(roles.get(random.nextInt(roles.size())));
    }

    private static String and(String a, String b) {
        return "ObjectIntersectionOf(" + a + " " + b + ")";
    }

    /**
     * A conjunction of {@code parts} constituents over the classes before
     * {@code below}; universal restrictions nest up to {@code depth} more
     * levels. With {@code clash} it is unsatisfiable.
     */
    private String conjunction(int below, int depth, int parts, boolean clash) {
        List<String> out = new ArrayList<>();
        for (int k = 0; k < parts; k++) {
            out.add(constituent(below, depth, true));
        }
        if (clash) {
            int n = random.nextInt(3);
            String r = role();
            List<Integer> negatable = negatable(below);
            if (!negatable.isEmpty() && random.nextBoolean()) {
                int a = negatable.get(random.nextInt(negatable.size()));
                out.add(cls(a));
                out.add(negation(a));
            } else {
                out.add("ObjectMinCardinality(" + (n + 1) + " " + r + ")");
                out.add("ObjectMaxCardinality(" + n + " " + r + ")");
            }
        }
        return out.size() == 1 ? out.get(0) : "ObjectIntersectionOf(" + String.join(" ", out) + ")";
    }

    /** The classes before {@code below} that may be negated: those of groups without a definition. */
    private List<Integer> negatable(int below) {
        List<Integer> out = new ArrayList<>();
        for (int i = 0; i < below; i++) {
            if (primitiveGroup(i)) {
                out.add(i);
            }
        }
        return out;
    }

    private String negation(int i) {
        return "ObjectComplementOf(" + cls(i) + ")";
    }

    private String constituent(int below, int depth, boolean numbers) {
        while (true) {
            int roll = random.nextInt(10);
            if (roll < 3 && below > 0) {
                return cls(random.nextInt(below));
            }
            if (roll == 3 && below > 0) {
                String complement = beyondComplement(below);
                if (complement != null) {
                    return complement;
                }
                List<Integer> negatable = negatable(below);
                if (!negatable.isEmpty()) {
                    return negation(negatable.get(random.nextInt(negatable.size())));
                }
            }
            if ((roll == 4 || roll == 5) && numbers) {
                return "ObjectMinCardinality(" + (random.nextInt(8) == 0 ? 0 : 1 + random.nextInt(3)) + " " + role() + ")";
            }
            if (roll == 6 && numbers) {
                return "ObjectMaxCardinality(" + (random.nextInt(8) == 0 ? 0 : 1 + random.nextInt(4)) + " " + role() + ")";
            }
            if (roll >= 7 && depth > 0) {
                int parts = 1 + random.nextInt(2);
                List<String> filler = new ArrayList<>();
                for (int k = 0; k < parts; k++) {
                    filler.add(constituent(below, depth - 1, numbersInFillers));
                }
                String f = filler.size() == 1 ? filler.get(0) : "ObjectIntersectionOf(" + String.join(" ", filler) + ")";
                return "ObjectAllValuesFrom(" + role() + " " + f + ")";
            }
            if (below == 0 && depth == 0 && !numbers) {
                return "owl:Thing";
            }
        }
    }

    // Documents.

    private static final String HEADER = "Prefix(owl:=<http://www.w3.org/2002/07/owl#>)\n";

    /** Declarations of every entity of the ontology. */
    private void declarations(StringBuilder out) {
        for (String c : classes) {
            out.append("Declaration(Class(").append(iri(c)).append("))\n");
        }
        for (String r : roles) {
            out.append("Declaration(ObjectProperty(").append(iri(r)).append("))\n");
        }
    }

    /** The ontology as it is: classes, roles, individuals and their assertions. */
    String document() {
        StringBuilder out = new StringBuilder(HEADER).append("Ontology(<").append(ns, 0, ns.length() - 1)
                .append(">\n");
        declarations(out);
        for (String a : axioms) {
            out.append(a).append('\n');
        }
        for (Map.Entry<String, List<String>> i : individuals.entrySet()) {
            out.append("Declaration(NamedIndividual(").append(iri(i.getKey())).append("))\n");
            for (String type : i.getValue()) {
                out.append("ClassAssertion(").append(type).append(' ').append(iri(i.getKey())).append(")\n");
            }
        }
        return out.append(")\n").toString();
    }

    /**
     * The class that stands for an individual in {@link #terminologyAxioms}:
     * without nominals or property assertions, i is an instance of C exactly
     * when this class, told below i's asserted types, lies below C.
     */
    String individualClass(String individual) {
        return "Type_" + individual;
    }

    /**
     * Declarations and axioms with each individual replaced by its
     * {@link #individualClass}, for a merged document. The ontology is
     * inconsistent exactly when one of those classes is unsatisfiable.
     */
    void terminologyAxioms(StringBuilder out) {
        declarations(out);
        for (String a : axioms) {
            out.append(a).append('\n');
        }
        for (Map.Entry<String, List<String>> i : individuals.entrySet()) {
            String c = iri(individualClass(i.getKey()));
            out.append("Declaration(Class(").append(c).append("))\n");
            for (String type : i.getValue()) {
                out.append("SubClassOf(").append(c).append(' ').append(type).append(")\n");
            }
        }
    }

    /** Many ontologies in one document; their namespaces keep them apart. */
    static String merged(List<RandomOntology> ontologies) {
        StringBuilder out = new StringBuilder(HEADER).append("Ontology(<http://example.org/merged>\n");
        for (RandomOntology o : ontologies) {
            o.terminologyAxioms(out);
        }
        return out.append(")\n").toString();
    }
}
