package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * Builds a semantic description with the library's rules for additions: an atom
 * or negated atom is kept once; on a role already restricted the larger
 * at-least and the smaller at-most number win; universal restrictions on the
 * same role merge their fillers; at-least 0, at-most {@value #UNBOUNDED} and
 * empty fillers add nothing.
 *
 * <p>{@link #content()} gives the Java value; {@link #build()} a new native
 * description that belongs to the caller. A builder is not thread-safe.
 */
public final class DescriptionBuilder {
    /** The at-most number that stands for no bound; the largest cardinality is one less. */
    public static final long UNBOUNDED = 0xFFFFFFFFL;

    private final List<Long> atoms = new ArrayList<>();
    private final List<Long> negated = new ArrayList<>();
    private final List<long[]> atLeast = new ArrayList<>();
    private final List<long[]> atMost = new ArrayList<>();
    private final List<Object[]> universals = new ArrayList<>(); // {Long role, DescriptionBuilder filler}

    /** A builder holding nothing yet (the top concept). */
    public DescriptionBuilder() {}

    /** A builder starting from the constituents of {@code content}. */
    public static DescriptionBuilder of(DescriptionContent content) {
        return new DescriptionBuilder().and(content);
    }

    /** Adds the atomic concept. */
    public DescriptionBuilder atom(long concept) {
        if (!atoms.contains(concept)) {
            atoms.add(concept);
        }
        return this;
    }

    /** Adds the negation of the atomic concept. */
    public DescriptionBuilder not(long concept) {
        if (!negated.contains(concept)) {
            negated.add(concept);
        }
        return this;
    }

    /**
     * Adds at least {@code n} fillers of the role.
     *
     * @throws IllegalArgumentException if n is negative or above {@value #UNBOUNDED}
     */
    public DescriptionBuilder atLeast(long role, long n) {
        checkCardinality(n);
        if (n == 0) {
            return this;
        }
        long[] r = find(atLeast, role);
        if (r == null) {
            atLeast.add(new long[] {role, n});
        } else if (n > r[1]) {
            r[1] = n;
        }
        return this;
    }

    /**
     * Adds at most {@code n} fillers of the role.
     *
     * @throws IllegalArgumentException if n is negative or above {@value #UNBOUNDED}
     */
    public DescriptionBuilder atMost(long role, long n) {
        checkCardinality(n);
        if (n == UNBOUNDED) {
            return this;
        }
        long[] r = find(atMost, role);
        if (r == null) {
            atMost.add(new long[] {role, n});
        } else if (n < r[1]) {
            r[1] = n;
        }
        return this;
    }

    /** Adds: every filler of the role satisfies {@code filler}. */
    public DescriptionBuilder all(long role, DescriptionContent filler) {
        Objects.requireNonNull(filler, "filler");
        if (filler.isEmpty()) {
            return this;
        }
        for (Object[] u : universals) {
            if ((Long) u[0] == role) {
                ((DescriptionBuilder) u[1]).and(filler);
                return this;
            }
        }
        universals.add(new Object[] {role, of(filler)});
        return this;
    }

    /** Adds: every filler of the role satisfies what {@code filler} holds now. */
    public DescriptionBuilder all(long role, DescriptionBuilder filler) {
        return all(role, Objects.requireNonNull(filler, "filler").content());
    }

    /** Adds every constituent of {@code other}. */
    public DescriptionBuilder and(DescriptionContent other) {
        Objects.requireNonNull(other, "other");
        other.atoms().forEach(this::atom);
        other.negated().forEach(this::not);
        other.atLeast().forEach(r -> atLeast(r.role(), r.cardinality()));
        other.atMost().forEach(r -> atMost(r.role(), r.cardinality()));
        other.universals().forEach(u -> all(u.role(), u.filler()));
        return this;
    }

    /** Whether nothing has been added. */
    public boolean isEmpty() {
        return atoms.isEmpty() && negated.isEmpty() && atLeast.isEmpty() && atMost.isEmpty()
                && universals.isEmpty();
    }

    /** The constituents added so far, as an immutable value. */
    public DescriptionContent content() {
        List<DescriptionContent.Universal> uvs = new ArrayList<>(universals.size());
        for (Object[] u : universals) {
            uvs.add(new DescriptionContent.Universal((Long) u[0], ((DescriptionBuilder) u[1]).content()));
        }
        return new DescriptionContent(atoms, negated, restrictions(atLeast), restrictions(atMost), uvs);
    }

    /** A new native description with these constituents; it belongs to the caller. */
    public SemanticDescription build() {
        return SemanticDescription.of(content());
    }

    private static List<DescriptionContent.Restriction> restrictions(List<long[]> list) {
        List<DescriptionContent.Restriction> out = new ArrayList<>(list.size());
        for (long[] r : list) {
            out.add(new DescriptionContent.Restriction(r[0], r[1]));
        }
        return out;
    }

    private static long[] find(List<long[]> list, long role) {
        for (long[] r : list) {
            if (r[0] == role) {
                return r;
            }
        }
        return null;
    }

    static void checkCardinality(long n) {
        if (n < 0 || n > UNBOUNDED) {
            throw new IllegalArgumentException("cardinality " + n + " is outside 0 to " + UNBOUNDED);
        }
    }
}
