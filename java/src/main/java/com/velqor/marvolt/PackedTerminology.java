package com.velqor.marvolt;

import java.util.Arrays;
import java.util.List;

/**
 * A terminology and its individuals flattened into one array of longs, which a
 * {@link Reasoner} reads in a single native call (where an
 * {@link AxiomProvider} is called back once per concept and individual). A
 * host that rebuilds reasoners over a terminology it edits keeps each
 * concept's record from {@link #concept(Terminology.Concept)} and packs only
 * the records an edit changed.
 *
 * <p>Layout: {@code top bottom n concept×n m individual×m}; a concept is
 * {@code handle flags k told×k e equivalent×e description} (flags bit 0: the
 * concept is defined by its description); an individual is
 * {@code handle description}; a description is {@code a atom×a b negated×b
 * c (role cardinality)×c d (role cardinality)×d u (role description)×u}, the
 * at-least restrictions before the at-most ones.
 */
public final class PackedTerminology {
    private final long top;
    private final long bottom;
    private final long[] elements;
    private final long[] individuals;

    private PackedTerminology(long top, long bottom, long[] elements, long[] individuals) {
        this.top = top;
        this.bottom = bottom;
        this.elements = elements;
        this.individuals = individuals;
    }

    /** The terminology's concepts and individuals, in its order. */
    public static PackedTerminology of(Terminology t) {
        List<long[]> concepts = t.concepts().values().stream().map(PackedTerminology::concept).toList();
        List<long[]> individuals = t.individuals().entrySet().stream()
                .map(e -> individual(e.getKey(), e.getValue())).toList();
        return of(t.top(), t.bottom(), concepts, individuals);
    }

    /**
     * The terminology of these concept and individual records.
     *
     * @throws IllegalArgumentException if top and bottom are one handle, or an individual's record is
     *     empty (other malformed records are refused by the reasoner built from them)
     */
    public static PackedTerminology of(long top, long bottom, List<long[]> concepts, List<long[]> individuals) {
        if (top == bottom) {
            throw new IllegalArgumentException("top and bottom need distinct handles, both are " + top);
        }
        int size = 4;
        for (long[] c : concepts) {
            size += c.length;
        }
        for (long[] i : individuals) {
            size += i.length;
        }
        long[] out = new long[size];
        int at = 0;
        out[at++] = top;
        out[at++] = bottom;
        out[at++] = concepts.size();
        for (long[] c : concepts) {
            System.arraycopy(c, 0, out, at, c.length);
            at += c.length;
        }
        out[at++] = individuals.size();
        long[] handles = new long[individuals.size()];
        for (int k = 0; k < handles.length; k++) {
            long[] i = individuals.get(k);
            if (i.length == 0) {
                throw new IllegalArgumentException("individual record " + k + " is empty");
            }
            handles[k] = i[0];
            System.arraycopy(i, 0, out, at, i.length);
            at += i.length;
        }
        return new PackedTerminology(top, bottom, out, handles);
    }

    /** One concept's record. */
    public static long[] concept(Terminology.Concept c) {
        Longs out = new Longs();
        out.add(c.handle());
        out.add(c.defined() ? 1 : 0);
        out.addCounted(c.toldSubsumers());
        out.addCounted(c.namedEquivalences());
        description(out, c.description());
        return out.toArray();
    }

    /** One individual's record. */
    public static long[] individual(long handle, DescriptionContent description) {
        Longs out = new Longs();
        out.add(handle);
        description(out, description);
        return out.toArray();
    }

    private static void description(Longs out, DescriptionContent d) {
        out.addCounted(d.atoms());
        out.addCounted(d.negated());
        for (List<DescriptionContent.Restriction> rs : List.of(d.atLeast(), d.atMost())) {
            out.add(rs.size());
            for (DescriptionContent.Restriction r : rs) {
                out.add(r.role());
                out.add(r.cardinality());
            }
        }
        out.add(d.universals().size());
        for (DescriptionContent.Universal u : d.universals()) {
            out.add(u.role());
            description(out, u.filler());
        }
    }

    public long top() {
        return top;
    }

    public long bottom() {
        return bottom;
    }

    /** The individuals' handles, in order. */
    long[] individuals() {
        return individuals;
    }

    /** The array the native reads; not copied. */
    long[] elements() {
        return elements;
    }

    /** A growable array of longs. */
    private static final class Longs {
        private long[] a = new long[16];
        private int n;

        void add(long x) {
            if (n == a.length) {
                a = Arrays.copyOf(a, 2 * n);
            }
            a[n++] = x;
        }

        void addCounted(List<Long> xs) {
            add(xs.size());
            for (long x : xs) {
                add(x);
            }
        }

        long[] toArray() {
            return Arrays.copyOf(a, n);
        }
    }
}
