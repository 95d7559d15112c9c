package com.velqor.marvolt;

import java.util.List;
import java.util.Objects;

/**
 * The content of a semantic description as plain Java values: a conjunction of
 * atoms, negated atoms, at-least and at-most restrictions and universal
 * restrictions, each list in the order the description holds it.
 *
 * <p>Instances are immutable and own nothing native: they are what
 * {@link SemanticDescription#content()} reads back and what a
 * {@link DescriptionBuilder} produces. An empty content denotes the top concept.
 */
public record DescriptionContent(List<Long> atoms, List<Long> negated, List<Restriction> atLeast,
                                 List<Restriction> atMost, List<Universal> universals) {
    /** The empty description, the top concept. */
    public static final DescriptionContent EMPTY =
            new DescriptionContent(List.of(), List.of(), List.of(), List.of(), List.of());

    /** A number restriction on a role: at least or at most {@code cardinality} fillers. */
    public record Restriction(long role, long cardinality) {}

    /** A universal restriction: every filler of the role satisfies {@code filler}. */
    public record Universal(long role, DescriptionContent filler) {
        public Universal {
            Objects.requireNonNull(filler, "filler");
        }
    }

    public DescriptionContent {
        atoms = List.copyOf(atoms);
        negated = List.copyOf(negated);
        atLeast = List.copyOf(atLeast);
        atMost = List.copyOf(atMost);
        universals = List.copyOf(universals);
    }

    /** The number of top-level constituents; a universal restriction counts as one. */
    public int count() {
        return atoms.size() + negated.size() + atLeast.size() + atMost.size() + universals.size();
    }

    /** Whether the description has no constituent (it denotes the top concept). */
    public boolean isEmpty() {
        return count() == 0;
    }

    /** The content as the handle arrays an {@link AxiomProvider} hands to the library. */
    public SemDesc toSemDesc() {
        SemDesc d = new SemDesc();
        d.atomics = atoms.isEmpty() ? null : longs(atoms);
        d.negated = negated.isEmpty() ? null : longs(negated);
        d.gtRoles = atLeast.isEmpty() ? null : pairs(atLeast);
        d.ltRoles = atMost.isEmpty() ? null : pairs(atMost);
        if (!universals.isEmpty()) {
            d.uvRoles = new SemDesc[universals.size()];
            for (int i = 0; i < universals.size(); i++) {
                SemDesc f = universals.get(i).filler().toSemDesc();
                f.entityPtr = universals.get(i).role();
                d.uvRoles[i] = f;
            }
        }
        return d;
    }

    private static long[] longs(List<Long> list) {
        long[] out = new long[list.size()];
        for (int i = 0; i < out.length; i++) {
            out[i] = list.get(i);
        }
        return out;
    }

    private static long[] pairs(List<Restriction> list) {
        long[] out = new long[2 * list.size()];
        for (int i = 0; i < list.size(); i++) {
            out[2 * i] = list.get(i).role();
            out[2 * i + 1] = list.get(i).cardinality();
        }
        return out;
    }

    /**
     * One line of Manchester-like text, names from the lookup: see
     * {@link DescriptionText}. The empty description is {@code Thing}.
     */
    public String render(java.util.function.LongFunction<String> names) {
        return DescriptionText.render(this, names);
    }

    /** Whether this is the bottom form: the first atom is the bottom handle. */
    public boolean isBottom(long bottom) {
        return !atoms.isEmpty() && atoms.get(0) == bottom;
    }
}
