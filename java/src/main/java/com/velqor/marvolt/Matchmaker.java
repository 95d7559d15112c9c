package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.Collection;
import java.util.Comparator;
import java.util.List;
import java.util.Objects;

/**
 * Ranks offers (loaded individuals) for a request with the reasoner's
 * matchmaking inferences.
 *
 * <p>For each offer: whether it is compatible with the request; what it lacks
 * to satisfy the request (abduction, against the part of the request it can
 * keep when incompatible) and the penalty; what the request must give up when
 * incompatible (contraction) and the penalty; what it offers beyond the request
 * (bonus). An offer or a request whose description is unsatisfiable is
 * reported as inconsistent and never ranked as compatible.
 *
 * <p>Order: compatible offers by increasing missing penalty, then decreasing
 * bonus penalty; then incompatible offers by increasing give-up penalty, then
 * missing penalty; then inconsistent offers. Ties keep the order the offers
 * were given in.
 *
 * <p>{@link #rank} scores offer by offer through the reasoner's services;
 * {@link #top} gives the first k of the same ranking, equal record for record,
 * in one native call, which scores every offer in the engine (on several
 * threads if asked) and builds descriptions only for the k it returns;
 * {@link Reasoner#interrupt()} stops it with
 * {@link java.util.concurrent.CancellationException}.
 */
public final class Matchmaker {
    /** How an offer stands against the request. */
    public enum Status { COMPATIBLE, INCOMPATIBLE, INCONSISTENT_OFFER, INCONSISTENT_REQUEST }

    /**
     * One ranked offer. For an inconsistent offer or request the descriptions
     * are null and the penalties NaN. For a compatible offer nothing is given
     * up: {@code keep} is the whole request and {@code giveUpPenalty} is 0.
     */
    public record Match(long offer, Status status, DescriptionContent missing, double missingPenalty,
                        DescriptionContent keep, DescriptionContent giveUp, double giveUpPenalty,
                        DescriptionContent bonus, double bonusPenalty) {
        /** Whether the offer and the request are both consistent. */
        public boolean isConsistent() {
            return status == Status.COMPATIBLE || status == Status.INCOMPATIBLE;
        }
    }

    /**
     * How {@link #top} ranks: on how many threads (0 for one per core), and
     * whether it builds the descriptions of the offers it returns (without
     * them, a match's descriptions are null and its penalties still set).
     */
    public record Options(int threads, boolean descriptions) {
        /** One thread, with descriptions: the records {@link #rank} gives. */
        public static final Options DEFAULT = new Options(1, true);

        public Options {
            if (threads < 0) {
                throw new IllegalArgumentException("threads must be 0 (one per core) or more, not " + threads);
            }
        }
    }

    private static final Status[] STATUSES = Status.values();

    private static final Comparator<Match> ORDER = Comparator
            .comparing(Match::status)
            .thenComparingDouble(m -> m.status() == Status.INCOMPATIBLE ? m.giveUpPenalty() : 0)
            .thenComparingDouble(m -> m.isConsistent() ? m.missingPenalty() : 0)
            .thenComparingDouble(m -> m.isConsistent() ? -m.bonusPenalty() : 0);

    private final Reasoner reasoner;

    public Matchmaker(Reasoner reasoner) {
        this.reasoner = Objects.requireNonNull(reasoner, "reasoner");
    }

    /** Ranks the offers for the request individual's description. */
    public List<Match> rank(long requestIndividual, Collection<Long> offers) {
        return rank(reasoner.individualDescription(requestIndividual), offers);
    }

    /** Ranks the offers for a named concept as request. */
    public List<Match> rankForConcept(long requestConcept, Collection<Long> offers) {
        return rank(reasoner.conceptDescription(requestConcept), offers);
    }

    /**
     * Ranks the offers for a request description; one not in the reasoner's
     * normal form is ranked by a normalized copy.
     */
    public List<Match> rank(SemanticDescription request, Collection<Long> offers) {
        Objects.requireNonNull(offers, "offers");
        SemanticDescription normal = reasoner.normalForm(Objects.requireNonNull(request, "request"));
        try {
            boolean requestConsistent = reasoner.isSatisfiable(normal);
            List<Match> out = new ArrayList<>(offers.size());
            for (long offer : offers) {
                out.add(match(normal, requestConsistent, offer));
            }
            out.sort(ORDER);
            return out;
        } finally {
            if (normal != request) {
                normal.close();
            }
        }
    }

    /** The best k offers for the request individual, as the first k of {@link #rank(long, Collection)}. */
    public List<Match> top(long requestIndividual, Collection<Long> offers, int k) {
        return top(requestIndividual, offers, k, Options.DEFAULT);
    }

    /** The best k offers for the request individual, ranked as the options say. */
    public List<Match> top(long requestIndividual, Collection<Long> offers, int k, Options options) {
        return decode(reasoner.rank(requestIndividual, Reasoner.Native.RANK_INDIVIDUAL, handles(offers), count(k),
                                    threads(options), flags(options)));
    }

    /** The best k offers for a named concept as request, as the first k of {@link #rankForConcept}. */
    public List<Match> topForConcept(long requestConcept, Collection<Long> offers, int k) {
        return topForConcept(requestConcept, offers, k, Options.DEFAULT);
    }

    /** The best k offers for a named concept as request, ranked as the options say. */
    public List<Match> topForConcept(long requestConcept, Collection<Long> offers, int k, Options options) {
        return decode(reasoner.rank(requestConcept, Reasoner.Native.RANK_CONCEPT, handles(offers), count(k),
                                    threads(options), flags(options)));
    }

    /** The best k offers for a request description (normalized on the caller's behalf), as the first k of {@link #rank(SemanticDescription, Collection)}. */
    public List<Match> top(SemanticDescription request, Collection<Long> offers, int k) {
        return top(request, offers, k, Options.DEFAULT);
    }

    /** The best k offers for a request description (normalized on the caller's behalf), ranked as the options say. */
    public List<Match> top(SemanticDescription request, Collection<Long> offers, int k, Options options) {
        Objects.requireNonNull(request, "request");
        return decode(reasoner.rank(request, handles(offers), count(k), threads(options), flags(options)));
    }

    private static long[] handles(Collection<Long> offers) {
        Objects.requireNonNull(offers, "offers");
        long[] out = new long[offers.size()];
        int i = 0;
        for (long offer : offers) {
            out[i++] = offer;
        }
        return out;
    }

    private static int count(int k) {
        if (k < 1) {
            throw new IllegalArgumentException("k must be at least 1, not " + k);
        }
        return k;
    }

    private static int threads(Options options) {
        return Objects.requireNonNull(options, "options").threads();
    }

    private static long flags(Options options) {
        return options.descriptions() ? Reasoner.Native.RANK_EXPLAIN | Reasoner.Native.RANK_BONUS : 0;
    }

    /** The matches of a ranking array (see {@link Reasoner.Native#rank}). */
    private static List<Match> decode(long[] a) {
        int n = (int) a[0];
        Reader descriptions = a[1] != 0 ? new Reader(a, 2 + 5 * n) : null;
        List<Match> out = new ArrayList<>(n);
        for (int i = 0, at = 2; i < n; i++, at += 5) {
            double missingPenalty = Double.longBitsToDouble(a[at + 2]);
            double giveUpPenalty = Double.longBitsToDouble(a[at + 3]);
            double bonusPenalty = Double.longBitsToDouble(a[at + 4]);
            DescriptionContent missing = null, keep = null, giveUp = null, bonus = null;
            if (descriptions != null) {
                missing = descriptions.next();
                keep = descriptions.next();
                giveUp = descriptions.next();
                bonus = descriptions.next();
            }
            out.add(new Match(a[at], STATUSES[(int) a[at + 1]], missing, missingPenalty, keep, giveUp, giveUpPenalty,
                              bonus, bonusPenalty));
        }
        return out;
    }

    /** Reads descriptions written as length-prefixed lists of handles, pairs and nested fillers; -1 for none. */
    private static final class Reader {
        private final long[] a;
        private int at;

        Reader(long[] a, int at) {
            this.a = a;
            this.at = at;
        }

        DescriptionContent next() {
            if (a[at] < 0) {
                at++;
                return null;
            }
            List<Long> atoms = handles();
            List<Long> negated = handles();
            List<DescriptionContent.Restriction> atLeast = restrictions();
            List<DescriptionContent.Restriction> atMost = restrictions();
            int n = (int) a[at++];
            List<DescriptionContent.Universal> universals = new ArrayList<>(n);
            for (int i = 0; i < n; i++) {
                long role = a[at++];
                universals.add(new DescriptionContent.Universal(role, next()));
            }
            return new DescriptionContent(atoms, negated, atLeast, atMost, universals);
        }

        private List<Long> handles() {
            int n = (int) a[at++];
            List<Long> out = new ArrayList<>(n);
            for (int i = 0; i < n; i++) {
                out.add(a[at++]);
            }
            return out;
        }

        private List<DescriptionContent.Restriction> restrictions() {
            int n = (int) a[at++];
            List<DescriptionContent.Restriction> out = new ArrayList<>(n);
            for (int i = 0; i < n; i++) {
                out.add(new DescriptionContent.Restriction(a[at], a[at + 1]));
                at += 2;
            }
            return out;
        }
    }

    private Match match(SemanticDescription request, boolean requestConsistent, long offer) {
        SemanticDescription supply = reasoner.individualDescription(offer);
        if (!requestConsistent || !reasoner.isSatisfiable(supply)) {
            Status s = requestConsistent ? Status.INCONSISTENT_OFFER : Status.INCONSISTENT_REQUEST;
            return new Match(offer, s, null, Double.NaN, null, null, Double.NaN, null, Double.NaN);
        }
        DescriptionContent bonus;
        double bonusPenalty;
        try (AbductionResult b = reasoner.bonus(supply, request)) {
            bonus = b.hypothesis().content();
            bonusPenalty = b.penalty();
        }
        if (reasoner.isCompatible(supply, request)) {
            try (AbductionResult a = reasoner.abduction(supply, request)) {
                return new Match(offer, Status.COMPATIBLE, a.hypothesis().content(), a.penalty(), request.content(),
                                 DescriptionContent.EMPTY, 0, bonus, bonusPenalty);
            }
        }
        try (ContractionResult c = reasoner.contraction(supply, request);
             AbductionResult a = reasoner.abduction(supply, c.keep())) {
            return new Match(offer, Status.INCOMPATIBLE, a.hypothesis().content(), a.penalty(), c.keep().content(),
                             c.giveUp().content(), c.penalty(), bonus, bonusPenalty);
        }
    }
}
