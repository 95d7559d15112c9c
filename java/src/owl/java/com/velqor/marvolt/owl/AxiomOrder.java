package com.velqor.marvolt.owl;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.Collections;
import java.util.Comparator;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLObject;
import org.semanticweb.owlapi.util.OWLAPIStreamUtils;

/**
 * Sorts axioms into the OWL API's natural order ({@code OWLObject.compareTo})
 * without its comparator in the inner loop.
 *
 * <p>The OWL API compares two objects by their type index and then by their
 * components, one after the other: objects recursively, collections element
 * by element (the shorter first when one is a prefix of the other). Sorting
 * hundreds of thousands of axioms that way rebuilds the component streams of
 * both axioms at each of the millions of comparisons. Here the components are
 * read once; the distinct values of each component position (per axiom type)
 * are ranked in the OWL API's order, and the axioms are sorted by type index
 * and the ranks of their components, which orders them exactly as the OWL API
 * does. Most components are named entities: two of one kind compare by their
 * position in the sorted signature, which the caller has anyway, or else by
 * their IRIs, as the OWL API compares them.
 */
final class AxiomOrder {
    private AxiomOrder() {}

    /**
     * The axioms sorted as {@code axioms.sorted()} sorts them.
     *
     * @param signatures entities each sorted in the OWL API's order (as the
     *     ontology's signature streams are); other entities compare by IRI
     */
    @SafeVarargs
    static List<OWLAxiom> sorted(Stream<OWLAxiom> axioms, List<? extends OWLEntity>... signatures) {
        List<OWLAxiom> input = axioms.toList();
        Positions positions = new Positions(signatures);
        try {
            return sorted(input, positions);
        } catch (IllegalArgumentException | ClassCastException e) {
            // Components the OWL API cannot compare with each other (its sort
            // compares fewer pairs and may never meet them): its own sort.
            return input.stream().sorted().toList();
        }
    }

    private static List<OWLAxiom> sorted(List<OWLAxiom> input, Positions positions) {
        int n = input.size();
        Object[][] components = new Object[n][];
        Map<Integer, List<Integer>> byType = new TreeMap<>();
        for (int i = 0; i < n; i++) {
            OWLAxiom a = input.get(i);
            components[i] = materialize(a.components());
            byType.computeIfAbsent(a.typeIndex(), t -> new ArrayList<>()).add(i);
        }
        int[][] ranks = new int[n][];
        int[] types = new int[n];
        int typeRank = 0;
        int[][] columnBits = new int[byType.size()][];
        boolean packable = true;
        for (List<Integer> group : byType.values()) {
            columnBits[typeRank] = rank(group, components, ranks, positions);
            for (int i : group) {
                types[i] = typeRank;
                packable &= components[i].length == columnBits[typeRank].length;
            }
            typeRank++;
        }
        int restBits = Arrays.stream(columnBits).mapToInt(b -> Arrays.stream(b).sum()).max().orElse(0);
        int indexBits = bits(n);
        if (packable && bits(byType.size()) + restBits + indexBits <= 63) {
            return packedSort(input, types, ranks, columnBits, restBits, indexBits);
        }
        Integer[] order = new Integer[n];
        for (int i = 0; i < n; i++) {
            order[i] = i;
        }
        // Stable, as the OWL API's sort is: equal keys keep the input order.
        Arrays.sort(order, Comparator.<Integer>comparingInt(i -> types[i]).thenComparing(i -> ranks[i], Arrays::compare));
        List<OWLAxiom> out = new ArrayList<>(n);
        for (int i : order) {
            out.add(input.get(i));
        }
        return out;
    }

    /**
     * Sorts on one long per axiom: the type's rank, then the component ranks
     * (the first the most significant), then the input position, which keeps
     * equal axioms in the input order.
     */
    private static List<OWLAxiom> packedSort(List<OWLAxiom> input, int[] types, int[][] ranks, int[][] columnBits,
                                             int restBits, int indexBits) {
        int n = input.size();
        long[] keys = new long[n];
        for (int i = 0; i < n; i++) {
            long key = types[i];
            int used = 0;
            int[] widths = columnBits[types[i]];
            for (int c = 0; c < widths.length; c++) {
                key = key << widths[c] | ranks[i][c];
                used += widths[c];
            }
            keys[i] = key << (restBits - used) << indexBits | i;
        }
        Arrays.sort(keys);
        List<OWLAxiom> out = new ArrayList<>(n);
        long mask = (1L << indexBits) - 1;
        for (long k : keys) {
            out.add(input.get((int) (k & mask)));
        }
        return out;
    }

    /**
     * Gives the axioms of one type the ranks of their components, position by
     * position: equal ranks for values the OWL API finds equal, rank order
     * their order. Returns the bits that the ranks of each position take.
     */
    private static int[] rank(List<Integer> group, Object[][] components, int[][] ranks,
                            Positions positions) {
        int width = 0;
        for (int i : group) {
            width = Math.max(width, components[i].length);
            ranks[i] = new int[components[i].length];
        }
        int[] widths = new int[width];
        for (int column = 0; column < width; column++) {
            // Entities of the signatures are told apart by position, without
            // the OWL API's equality (which compares components).
            Map<Object, Integer> slots = new HashMap<>();
            int[] slotOfPosition = new int[positions.size];
            Arrays.fill(slotOfPosition, -1);
            List<Value> distinct = new ArrayList<>();
            for (int i : group) {
                if (column < components[i].length) {
                    Object v = components[i][column];
                    int position = positions.of(v);
                    int slot = position >= 0 ? slotOfPosition[position] : slots.getOrDefault(v, -1);
                    if (slot < 0) {
                        slot = distinct.size();
                        distinct.add(new Value(v, position, positions));
                        if (position >= 0) {
                            slotOfPosition[position] = slot;
                        } else {
                            slots.put(v, slot);
                        }
                    }
                    ranks[i][column] = slot; // the slot for now, its rank below
                }
            }
            Value[] sorted = distinct.toArray(new Value[0]);
            for (int s = 0; s < sorted.length; s++) {
                sorted[s].slot = s;
            }
            Arrays.sort(sorted);
            int[] rankOfSlot = new int[sorted.length];
            int rank = 0;
            for (int s = 0; s < sorted.length; s++) {
                if (s > 0 && sorted[s - 1].compareTo(sorted[s]) != 0) {
                    rank++;
                }
                rankOfSlot[sorted[s].slot] = rank;
            }
            widths[column] = bits(rank + 1);
            for (int i : group) {
                if (column < components[i].length) {
                    ranks[i][column] = rankOfSlot[ranks[i][column]];
                }
            }
        }
        return widths;
    }

    /** The bits that hold the numbers 0 to count - 1. */
    private static int bits(int count) {
        return count <= 1 ? 0 : 32 - Integer.numberOfLeadingZeros(count - 1);
    }

    /**
     * A component value with what decides most comparisons cheaply: its type
     * index, when it compares by type index first, the position or the IRI of
     * an entity, and the elements of a collection.
     */
    private static final class Value implements Comparable<Value> {
        final Object value;
        final int type;
        final int position;
        final IRI iri;
        final Value[] elements;
        int slot;

        Value(Object value, int position, Positions positions) {
            this.value = value;
            this.position = position;
            boolean typed = value instanceof OWLObject o && !o.isIRI() && TYPE_FIRST.get(o.getClass());
            type = typed ? ((OWLObject) value).typeIndex() : Integer.MIN_VALUE;
            iri = typed && value instanceof OWLEntity e ? e.getIRI() : null;
            elements = value instanceof Collection<?> c
                    ? c.stream().map(v -> new Value(v, positions.of(v), positions)).toArray(Value[]::new)
                    : null;
        }

        /** Two values as the OWL API compares them inside a comparison of their axioms. */
        @Override
        public int compareTo(Value other) {
            if (type != Integer.MIN_VALUE && other.type != Integer.MIN_VALUE) {
                if (type != other.type) {
                    return Integer.compare(type, other.type);
                }
                // An entity's only component is its IRI.
                if (position >= 0 && other.position >= 0) {
                    return Integer.compare(position, other.position);
                }
                if (iri != null && other.iri != null) {
                    return iri.compareTo(other.iri);
                }
            }
            if (elements != null && other.elements != null) {
                // Element by element, the shorter first when one is a prefix of the other.
                int n = Math.min(elements.length, other.elements.length);
                for (int i = 0; i < n; i++) {
                    int c = elements[i].compareTo(other.elements[i]);
                    if (c != 0) {
                        return c;
                    }
                }
                return Integer.compare(elements.length, other.elements.length);
            }
            return OWLAPIStreamUtils.compareIterators(Collections.singletonList(value).iterator(),
                                                      Collections.singletonList(other.value).iterator());
        }
    }

    /** An entity's kind (its type index) and IRI, which stand for it in equality and order. */
    private record EntityKey(int type, IRI iri) {}

    /** The positions of the entities of the signatures. */
    private static final class Positions {
        final Map<EntityKey, Integer> byKey = new HashMap<>();
        // Axioms share entity objects, so most look-ups are by identity.
        final Map<Object, Integer> byInstance = new IdentityHashMap<>();
        final int size;

        @SafeVarargs
        Positions(List<? extends OWLEntity>... signatures) {
            for (List<? extends OWLEntity> signature : signatures) {
                for (OWLEntity e : signature) {
                    byKey.put(new EntityKey(e.typeIndex(), e.getIRI()), byKey.size());
                }
            }
            size = byKey.size();
        }

        /** The position of an entity in the signatures, or -1. */
        int of(Object v) {
            if (!(v instanceof OWLEntity e) || !TYPE_FIRST.get(e.getClass())) {
                return -1;
            }
            Integer known = byInstance.get(e);
            if (known == null) {
                known = byKey.getOrDefault(new EntityKey(e.typeIndex(), e.getIRI()), -1);
                byInstance.put(e, known);
            }
            return known;
        }
    }

    /** Whether objects of the class compare by type index first: they use the OWL API's generic comparison. */
    private static final ClassValue<Boolean> TYPE_FIRST = new ClassValue<>() {
        @Override
        protected Boolean computeValue(Class<?> c) {
            try {
                return c.getMethod("compareTo", OWLObject.class).getDeclaringClass().getName()
                        .equals("uk.ac.manchester.cs.owl.owlapi.OWLObjectImpl");
            } catch (NoSuchMethodException e) {
                return false;
            }
        }
    };

    /** The components as an array, nested streams as lists (a stream can be walked only once). */
    private static Object[] materialize(Stream<?> components) {
        Object[] out = components.toArray();
        for (int i = 0; i < out.length; i++) {
            if (out[i] instanceof Stream<?> s) {
                out[i] = Arrays.asList(materialize(s));
            }
        }
        return out;
    }
}
