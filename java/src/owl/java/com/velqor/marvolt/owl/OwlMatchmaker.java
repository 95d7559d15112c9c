package com.velqor.marvolt.owl;

import com.velqor.marvolt.CoveringResult;
import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.Matchmaker;
import com.velqor.marvolt.Reasoner;
import com.velqor.marvolt.SemanticDescription;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLNamedIndividual;

/**
 * Matchmaking on a mapped ontology: offers (individuals) ranked for a request
 * (an individual or a named class), and a request covered by the individuals,
 * with every description as an OWL class expression and its one-line text.
 * Entities are shown by their display names ({@link MappedOntology#names()}:
 * the short name where no other entity shares it, else a prefixed name or the
 * IRI); every result keeps the entities themselves, so their IRIs, beside the
 * names. Ranking is {@link Matchmaker#top}'s.
 */
public final class OwlMatchmaker {
    /**
     * A description as a class expression (whose signature holds the IRIs of
     * the entities named in the text), its one-line text ({@link #render}),
     * and its penalty (NaN where none applies).
     */
    public record Part(OWLClassExpression expression, String manchester, double penalty) {}

    /**
     * One ranked offer: for an inconsistent offer or request the parts are
     * null. {@code missing} is what the offer lacks (against what the request
     * keeps when incompatible), {@code giveUp} what the request gives up
     * (nothing for a compatible offer), {@code bonus} what the offer adds.
     * {@code name} is the offer's display name.
     */
    public record Match(OWLNamedIndividual offer, String name, Matchmaker.Status status, Part missing, Part giveUp,
                        Part bonus) {
        /** The offer's IRI. */
        public IRI iri() {
            return offer.getIRI();
        }
    }

    /**
     * A covering: the chosen individuals with their descriptions, in the
     * engine's order, and the uncovered rest with its largest penalty.
     * {@code names} are the chosen individuals' display names, in the same order.
     */
    public record Cover(List<OWLNamedIndividual> selected, List<Part> descriptions, Part uncovered,
                        List<String> names) {
        /** The chosen individuals' IRIs, in the order of {@code selected}. */
        public List<IRI> iris() {
            return selected.stream().map(OWLNamedIndividual::getIRI).toList();
        }
    }

    private final MappedOntology mapping;
    private final Reasoner reasoner;
    /** The OWL reasoner whose interrupt and time-out stop a ranking, or null. */
    private final MarvoltReasoner owner;

    /**
     * Matchmaking with a reasoner built from the mapping's terminology. Every
     * concept is brought to normal form first, so that the descriptions of
     * individuals agree with the concepts' own on groups of named equivalents.
     */
    public OwlMatchmaker(MappedOntology mapping, Reasoner reasoner) {
        this(mapping, reasoner, null);
    }

    /**
     * On the mapping and engine of an OWL reasoner, whose {@code interrupt()}
     * and time-out stop a ranking with {@code ReasonerInterruptedException}
     * or {@code TimeOutException}.
     */
    public OwlMatchmaker(MarvoltReasoner reasoner) {
        this(reasoner.mapping(), reasoner.engine(), reasoner);
    }

    private OwlMatchmaker(MappedOntology mapping, Reasoner reasoner, MarvoltReasoner owner) {
        this.mapping = Objects.requireNonNull(mapping, "mapping");
        this.reasoner = Objects.requireNonNull(reasoner, "reasoner");
        this.owner = owner;
        reasoner.tbox();
    }

    /** A ranking, stopped as the owner says; the engine's own interrupt ends it too. */
    private List<Matchmaker.Match> ranked(java.util.function.Supplier<List<Matchmaker.Match>> call) {
        if (owner != null) {
            return owner.interruptibly(reasoner, call);
        }
        try {
            return call.get();
        } catch (java.util.concurrent.CancellationException e) {
            throw new org.semanticweb.owlapi.reasoner.ReasonerInterruptedException("the ranking was interrupted");
        }
    }

    /**
     * A description on one line in Manchester-like text with display names, as
     * the command-line tool prints it ({@link DescriptionContent#render}).
     */
    public String render(DescriptionContent d) {
        return d.render(mapping::name);
    }

    /** The display name of an entity of the ontology ({@link MappedOntology#names()}). */
    public String name(OWLEntity entity) {
        return mapping.names().name(entity);
    }

    private Part part(DescriptionContent d, double penalty) {
        if (d == null) {
            return null;
        }
        return new Part(mapping.classExpression(d), render(d), penalty);
    }

    /**
     * The offers: the individuals that are instances of the class (all
     * individuals when null), without the request individual itself.
     */
    public List<Long> offers(OWLClass of, long except) {
        long c = of == null ? -1 : mapping.handle(of);
        List<Long> out = new ArrayList<>();
        for (long i : mapping.terminology().individuals().keySet()) {
            if (i != except && (c < 0 || reasoner.isInstance(i, c))) {
                out.add(i);
            }
        }
        return out;
    }

    /** Ranks the offers (instances of {@code offersOf}, or all other individuals when null) for the request individual. */
    public List<Match> rank(OWLNamedIndividual request, OWLClass offersOf) {
        return top(request, offersOf, Integer.MAX_VALUE, Matchmaker.Options.DEFAULT);
    }

    /** Ranks the offers (instances of {@code offersOf}, or all individuals when null) for a named class as request. */
    public List<Match> rank(OWLClass request, OWLClass offersOf) {
        return top(request, offersOf, Integer.MAX_VALUE, Matchmaker.Options.DEFAULT);
    }

    /**
     * The best k offers for the request individual, as the first k of
     * {@link #rank(OWLNamedIndividual, OWLClass)}: ranked in one engine call
     * (on the options' threads), only the k returned rendered.
     */
    public List<Match> top(OWLNamedIndividual request, OWLClass offersOf, int k, Matchmaker.Options options) {
        long r = mapping.handle(request);
        List<Long> offers = offers(offersOf, r);
        return matches(ranked(() -> new Matchmaker(reasoner).top(r, offers, k, options)));
    }

    /** The best k offers for a named class as request, as the first k of {@link #rank(OWLClass, OWLClass)}. */
    public List<Match> top(OWLClass request, OWLClass offersOf, int k, Matchmaker.Options options) {
        long r = mapping.handle(request);
        List<Long> offers = offers(offersOf, -1);
        return matches(ranked(() -> new Matchmaker(reasoner).topForConcept(r, offers, k, options)));
    }

    private List<Match> matches(List<Matchmaker.Match> ranked) {
        List<Match> out = new ArrayList<>(ranked.size());
        for (Matchmaker.Match m : ranked) {
            OWLNamedIndividual offer = mapping.individual(m.offer());
            out.add(new Match(offer, name(offer), m.status(),
                              part(m.missing(), m.missingPenalty()), part(m.giveUp(), m.giveUpPenalty()),
                              part(m.bonus(), m.bonusPenalty())));
        }
        return out;
    }

    /** Covers the request individual's description with the other individuals. */
    public Cover cover(OWLNamedIndividual request) {
        try (CoveringResult c = reasoner.coveringByOthers(mapping.handle(request))) {
            return cover(c);
        }
    }

    /** Covers a named class's description with the individuals. */
    public Cover cover(OWLClass request) {
        try (SemanticDescription d = reasoner.conceptDescription(mapping.handle(request)).copy();
             CoveringResult c = reasoner.covering(d)) {
            return cover(c);
        }
    }

    private Cover cover(CoveringResult c) {
        List<OWLNamedIndividual> selected = new ArrayList<>();
        List<Part> descriptions = new ArrayList<>();
        List<String> names = new ArrayList<>();
        for (Map.Entry<Long, SemanticDescription> e : c.selected().entrySet()) {
            OWLNamedIndividual individual = mapping.individual(e.getKey());
            selected.add(individual);
            names.add(name(individual));
            descriptions.add(part(e.getValue().content(), Double.NaN));
        }
        DescriptionContent rest = c.uncovered().content();
        return new Cover(selected, descriptions, part(rest, c.uncovered().maxPenalty()), names);
    }
}
