package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.Collection;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * A terminology and its individuals as Java values, ready to build a
 * {@link Reasoner}: the top and bottom handles, each concept's description with
 * its told subsumers, named equivalences and whether it is defined by its
 * description, and each individual's description. Immutable; built with
 * {@link #builder(long, long)}.
 */
public final class Terminology {
    /**
     * One concept: its description, the concepts told to subsume it, the named
     * concepts told equivalent to it, and whether the concept is equivalent to
     * its description (defined) or only subsumed by it.
     */
    public record Concept(long handle, DescriptionContent description, List<Long> toldSubsumers,
                          List<Long> namedEquivalences, boolean defined) {
        public Concept {
            Objects.requireNonNull(description, "description");
            toldSubsumers = List.copyOf(toldSubsumers);
            namedEquivalences = List.copyOf(namedEquivalences);
        }

        /** The concept as an {@link AxiomProvider} hands it to the library: description, told facts, defined flag. */
        public SemDesc toSemDesc() {
            SemDesc d = description.toSemDesc();
            d.equivalentToExpression = defined;
            d.toldSubsumers = toldSubsumers.isEmpty() ? null : handles(toldSubsumers);
            d.namedEquivalences = namedEquivalences.isEmpty() ? null : handles(namedEquivalences);
            return d;
        }
    }

    private static long[] handles(Collection<Long> list) {
        long[] out = new long[list.size()];
        int i = 0;
        for (long h : list) {
            out[i++] = h;
        }
        return out;
    }

    private final long top;
    private final long bottom;
    private final Map<Long, Concept> concepts;
    private final Map<Long, DescriptionContent> individuals;

    private Terminology(Builder b) {
        top = b.top;
        bottom = b.bottom;
        concepts = Collections.unmodifiableMap(new LinkedHashMap<>(b.concepts));
        individuals = Collections.unmodifiableMap(new LinkedHashMap<>(b.individuals));
    }

    /** A builder for a terminology whose top and bottom concepts have these handles. */
    public static Builder builder(long top, long bottom) {
        if (top == bottom) {
            throw new IllegalArgumentException("top and bottom need distinct handles, both are " + top);
        }
        return new Builder(top, bottom);
    }

    public long top() {
        return top;
    }

    public long bottom() {
        return bottom;
    }

    /** The concepts in the order they were added; top and bottom only when added explicitly. */
    public Map<Long, Concept> concepts() {
        return concepts;
    }

    /** The individuals and their descriptions, in the order they were added. */
    public Map<Long, DescriptionContent> individuals() {
        return individuals;
    }

    /** An axiom provider answering from this terminology, for {@link Reasoner#Reasoner(AxiomProvider)}. */
    public AxiomProvider axiomProvider() {
        return new Provider(this);
    }

    /** Collects concepts and individuals; a handle added twice keeps the last entry. */
    public static final class Builder {
        private final long top;
        private final long bottom;
        private final Map<Long, Concept> concepts = new LinkedHashMap<>();
        private final Map<Long, DescriptionContent> individuals = new LinkedHashMap<>();

        private Builder(long top, long bottom) {
            this.top = top;
            this.bottom = bottom;
        }

        /** A primitive concept: subsumed by its description, told subsumers taken from its atoms. */
        public Builder primitive(long concept, DescriptionContent description) {
            return concept(new Concept(concept, description, description.atoms(), List.of(), false));
        }

        /** A defined concept: equivalent to its description, told subsumers taken from its atoms. */
        public Builder defined(long concept, DescriptionContent description) {
            return concept(new Concept(concept, description, description.atoms(), List.of(), true));
        }

        /** Concepts told equivalent to each other (a synonym group); each gets the others. */
        public Builder equivalent(long... group) {
            for (long c : group) {
                Concept old = concepts.get(c);
                List<Long> eq = new ArrayList<>(old == null ? List.of() : old.namedEquivalences());
                for (long other : group) {
                    if (other != c && !eq.contains(other)) {
                        eq.add(other);
                    }
                }
                concept(old == null ? new Concept(c, DescriptionContent.EMPTY, List.of(), eq, false)
                                    : new Concept(c, old.description(), old.toldSubsumers(), eq, old.defined()));
            }
            return this;
        }

        /** A concept as given. */
        public Builder concept(Concept concept) {
            concepts.put(concept.handle(), concept);
            return this;
        }

        /** An individual with its description. */
        public Builder individual(long individual, DescriptionContent description) {
            individuals.put(individual, Objects.requireNonNull(description, "description"));
            return this;
        }

        public Terminology build() {
            return new Terminology(this);
        }
    }

    private static final class Provider extends AxiomProvider {
        private final Terminology t;

        Provider(Terminology t) {
            this.t = t;
            vocabularyPtrs = new long[] {t.top, t.bottom};
        }

        @Override
        public long[] getAtomicConceptPtrs() {
            return handles(t.concepts.keySet());
        }

        @Override
        public SemDesc getConceptDescription(long conceptPtr) {
            Concept c = t.concepts.get(conceptPtr);
            if (c == null) {
                // The loader asks for top, bottom and concepts reached only as
                // told subsumers; without an entry they have no description.
                SemDesc empty = new SemDesc();
                if (conceptPtr == t.bottom) {
                    empty.atomics = new long[] {t.bottom};
                }
                return empty;
            }
            return c.toSemDesc();
        }

        @Override
        public long[] getIndividualPtrs() {
            return handles(t.individuals.keySet());
        }

        @Override
        public SemDesc getIndividualDescription(long individualPtr) {
            DescriptionContent d = t.individuals.get(individualPtr);
            return (d == null ? DescriptionContent.EMPTY : d).toSemDesc();
        }
    }
}
