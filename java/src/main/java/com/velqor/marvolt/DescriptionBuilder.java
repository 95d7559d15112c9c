package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;

/**
 * Builds a semantic description with the library's rules for additions: an atom
 * or negated atom is kept once; on a role already restricted the larger
 * at-least and the smaller at-most number win; universal restrictions on the
 * same role merge their fillers; at-least 0, at-most {@value #UNBOUNDED} and
 * empty fillers add nothing. Constituents keep the order of their first
 * addition, and each addition takes constant time however many there are.
 *
 * <p>{@link #content()} gives the Java value; {@link #build()} a new native
 * description that belongs to the caller. A builder is not thread-safe.
 */
public final class DescriptionBuilder {
    /** The at-most number that stands for no bound; the largest cardinality is one less. */
    public static final long UNBOUNDED = 0xFFFFFFFFL;

    // Insertion-ordered hash tables: the duplicate check is a look-up, and the
    // order of first addition is the order content() gives.
    private final Set<Long> atoms = new LinkedHashSet<>();
    private final Set<Long> negated = new LinkedHashSet<>();
    private final Map<Long, Long> atLeast = new LinkedHashMap<>(); // role -> cardinality
    private final Map<Long, Long> atMost = new LinkedHashMap<>();
    private final Map<Long, DescriptionBuilder> universals = new LinkedHashMap<>(); // role -> filler

    /** A builder holding nothing yet (the top concept). */
    public DescriptionBuilder() {}

    /** A builder starting from the constituents of {@code content}. */
    public static DescriptionBuilder of(DescriptionContent content) {
        return new DescriptionBuilder().and(content);
    }

    /** Adds the atomic concept. */
    public DescriptionBuilder atom(long concept) {
        atoms.add(concept);
        return this;
    }

    /** Adds the negation of the atomic concept. */
    public DescriptionBuilder not(long concept) {
        negated.add(concept);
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
        atLeast.merge(role, n, Math::max);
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
        atMost.merge(role, n, Math::min);
        return this;
    }

    /** Adds: every filler of the role satisfies {@code filler}. */
    public DescriptionBuilder all(long role, DescriptionContent filler) {
        Objects.requireNonNull(filler, "filler");
        if (filler.isEmpty()) {
            return this;
        }
        DescriptionBuilder merged = universals.get(role);
        if (merged != null) {
            merged.and(filler);
        } else {
            universals.put(role, of(filler));
        }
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
        universals.forEach((role, filler) -> uvs.add(new DescriptionContent.Universal(role, filler.content())));
        return new DescriptionContent(List.copyOf(atoms), List.copyOf(negated), restrictions(atLeast),
                restrictions(atMost), uvs);
    }

    /** A new native description with these constituents; it belongs to the caller. */
    public SemanticDescription build() {
        return SemanticDescription.of(content());
    }

    private static List<DescriptionContent.Restriction> restrictions(Map<Long, Long> byRole) {
        List<DescriptionContent.Restriction> out = new ArrayList<>(byRole.size());
        byRole.forEach((role, n) -> out.add(new DescriptionContent.Restriction(role, n)));
        return out;
    }

    static void checkCardinality(long n) {
        if (n < 0 || n > UNBOUNDED) {
            throw new IllegalArgumentException("cardinality " + n + " is outside 0 to " + UNBOUNDED);
        }
    }
}
