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

    /** Ranks the offers for a request description in normal form. */
    public List<Match> rank(SemanticDescription request, Collection<Long> offers) {
        Objects.requireNonNull(offers, "offers");
        boolean requestConsistent = reasoner.isSatisfiable(request);
        List<Match> out = new ArrayList<>(offers.size());
        for (long offer : offers) {
            out.add(match(request, requestConsistent, offer));
        }
        out.sort(ORDER);
        return out;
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
