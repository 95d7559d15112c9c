package com.velqor.marvolt.owl;

import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.NormalFormTooLargeException;
import com.velqor.marvolt.Reasoner;
import com.velqor.marvolt.ReasonerMetadata;
import com.velqor.marvolt.SemanticDescription;
import java.util.ArrayList;
import java.util.Collection;
import java.util.Collections;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.function.Predicate;
import org.semanticweb.owlapi.model.AxiomType;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassAssertionAxiom;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDataProperty;
import org.semanticweb.owlapi.model.OWLDataPropertyExpression;
import org.semanticweb.owlapi.model.OWLEquivalentClassesAxiom;
import org.semanticweb.owlapi.model.OWLLiteral;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLObjectPropertyExpression;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyChange;
import org.semanticweb.owlapi.model.OWLSubClassOfAxiom;
import org.semanticweb.owlapi.model.parameters.Imports;
import org.semanticweb.owlapi.reasoner.BufferingMode;
import org.semanticweb.owlapi.reasoner.ClassExpressionNotInProfileException;
import org.semanticweb.owlapi.reasoner.FreshEntitiesException;
import org.semanticweb.owlapi.reasoner.FreshEntityPolicy;
import org.semanticweb.owlapi.reasoner.InconsistentOntologyException;
import org.semanticweb.owlapi.reasoner.IndividualNodeSetPolicy;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.Node;
import org.semanticweb.owlapi.reasoner.NodeSet;
import org.semanticweb.owlapi.reasoner.OWLReasonerConfiguration;
import org.semanticweb.owlapi.reasoner.ReasonerInterruptedException;
import org.semanticweb.owlapi.reasoner.TimeOutException;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;
import org.semanticweb.owlapi.reasoner.UnsupportedEntailmentTypeException;
import org.semanticweb.owlapi.reasoner.impl.OWLClassNode;
import org.semanticweb.owlapi.reasoner.impl.OWLClassNodeSet;
import org.semanticweb.owlapi.reasoner.impl.OWLDataPropertyNode;
import org.semanticweb.owlapi.reasoner.impl.OWLDataPropertyNodeSet;
import org.semanticweb.owlapi.reasoner.impl.OWLNamedIndividualNode;
import org.semanticweb.owlapi.reasoner.impl.OWLNamedIndividualNodeSet;
import org.semanticweb.owlapi.reasoner.impl.OWLObjectPropertyNode;
import org.semanticweb.owlapi.reasoner.impl.OWLObjectPropertyNodeSet;
import org.semanticweb.owlapi.reasoner.impl.OWLReasonerBase;
import org.semanticweb.owlapi.util.Version;

/**
 * The engine as an OWL API reasoner over the fragment its mapping takes from
 * the root ontology and its imports ({@link FragmentMapper}; what it leaves
 * out is in {@link #mapping()}'s report).
 *
 * <p>The class hierarchy comes from the engine's classification; types and
 * instances from instance checks; satisfiability and the entailment of
 * {@code SubClassOf}, {@code EquivalentClasses} and {@code ClassAssertion} from
 * structural subsumption of normal forms. Class expressions of queries must lie
 * in the fragment ({@link ClassExpressionNotInProfileException} otherwise).
 *
 * <p>Object properties: the hierarchy is the told one ({@code SubObjectPropertyOf}
 * and {@code EquivalentObjectProperties} between named properties,
 * transitively closed), with the properties that can have no filler in the
 * bottom node; ranges are read from owl:Thing's normal form (the mapped
 * ranges) met with those of the properties above, domains are the classes
 * above ∃p.⊤ with the told domains of p and the properties above it.
 * Different individuals are those whose descriptions clash.
 *
 * <p>Where the ontology does not determine an answer from what the engine and
 * the told axioms hold, the method throws {@link UnsupportedOperationException}
 * rather than answer wrongly: {@code getObjectPropertyValues},
 * {@code getDataPropertyValues}, {@code getInverseObjectProperties},
 * {@code getDisjointObjectProperties} and {@code getDataPropertyDomains}
 * always; the object property hierarchy, ranges and domains when the
 * ontology has property axioms that may entail more than the told hierarchy
 * (inverses, chains, characteristics other than functionality and
 * transitivity, disjointness, the top or bottom property in a relation), when
 * the query names an inverse property, or (domains) when a told domain is
 * outside the fragment; the data property hierarchy when any logical axiom
 * names a data property; same and different individuals when the ontology has
 * {@code SameIndividual} or {@code DifferentIndividuals} axioms.
 *
 * <p>In buffering mode changes to the ontology count from {@link #flush()}; in
 * non-buffering mode at once. Either way they are applied to the mapping
 * axiom by axiom ({@link FragmentMapper}), not by mapping the ontology again:
 * an edit that changes only individuals (class and property assertions,
 * individuals entering or leaving the ontology) reloads those individuals into
 * the engine in place; an edit that changes a concept (superclasses,
 * definitions, disjointness, ranges, functionality, classes entering or
 * leaving the ontology) builds a new engine from the kept mapping, since the
 * engine's terminology is fixed once built, converting only the concepts the
 * edit touched; an axiom outside the fragment changes only the report. The
 * work the edit leaves (normal forms of the concepts, classification,
 * consistency) is done by the next query that needs it. Changes of imports,
 * and every edit of an ontology with imports, map the ontology again.
 *
 * <p>After {@link #dispose()} every method but {@code dispose()} itself throws
 * {@link IllegalStateException}, and changes to the ontology are ignored.
 */
public final class MarvoltReasoner extends OWLReasonerBase {
    /** The fragment's profile, named in {@link ClassExpressionNotInProfileException}. */
    public static final org.semanticweb.owlapi.model.IRI PROFILE =
            org.semanticweb.owlapi.model.IRI.create("urn:marvolt:aln");
    private static final org.semanticweb.owlapi.model.OWLDataFactory DF =
            org.semanticweb.owlapi.apibinding.OWLManager.getOWLDataFactory();

    private final MappingOptions options;
    private MappedOntology mapping;
    private Reasoner reasoner;
    private PropertyHierarchy properties;
    private Set<OWLObjectProperty> emptyProperties;
    private Boolean consistent;
    /** Guards {@link #running}, taken by {@link #interrupt()} and the time-out from other threads. */
    private final Object interruption = new Object();
    /** The engine running an interruptible call, or null. */
    private Reasoner running;
    /** Whether a stop was asked of the running call. */
    private boolean asked;
    private boolean prepared;
    private volatile boolean disposed;
    /** Changes to the ontology or its imports not applied yet, in the order heard. */
    private final List<OWLOntologyChange> pending = new ArrayList<>();
    /** Fires time-outs; its thread does not keep the JVM alive. */
    private static final java.util.concurrent.ScheduledThreadPoolExecutor TIMER = timer();

    private static java.util.concurrent.ScheduledThreadPoolExecutor timer() {
        var t = new java.util.concurrent.ScheduledThreadPoolExecutor(1, r -> {
            Thread thread = new Thread(r, "marvolt-time-out");
            thread.setDaemon(true);
            return thread;
        });
        t.setRemoveOnCancelPolicy(true);
        return t;
    }

    public MarvoltReasoner(OWLOntology ontology) {
        this(ontology, new SimpleConfiguration(), BufferingMode.BUFFERING, MappingOptions.EXACT);
    }

    public MarvoltReasoner(OWLOntology ontology, OWLReasonerConfiguration configuration, BufferingMode mode,
                           MappingOptions options) {
        super(ontology, configuration, mode);
        this.options = options;
        build();
    }

    /**
     * A buffering reasoner over a mapping made already, whose engine is built
     * fresh from it: what an edited reasoner's answers are compared with,
     * handles and all.
     */
    MarvoltReasoner(OWLOntology ontology, MappingOptions options, MappedOntology mapping) {
        super(ontology, new SimpleConfiguration(), BufferingMode.BUFFERING);
        this.options = options;
        this.mapping = mapping;
        engineFromMapping();
    }

    private void build() {
        mapping = FragmentMapper.map(getRootOntology(), options);
        engineFromMapping();
    }

    /** A new engine over the mapping as it stands. */
    private void engineFromMapping() {
        try {
            reasoner = new Reasoner(mapping.packed(), Reasoner.DEFAULT_MAX_NORMAL_FORM_SIZE);
        } catch (NormalFormTooLargeException e) {
            throw mapping.named(e);
        }
        MappedOntology named = mapping;
        reasoner.setNames(h -> named.handles().contains(h) ? named.name(h) : null);
        prepared = false;
        answersChanged();
    }

    /** Drops what was computed from the ontology before an edit. */
    private void answersChanged() {
        properties = null;
        emptyProperties = null;
        consistent = null;
    }

    /**
     * Brings every concept to normal form before the first individual or query
     * description is unfolded: the engine's normal form of a group of named
     * equivalents depends on which of them is first asked for, and asking in
     * the knowledge base's order keeps the descriptions that unfold them
     * agreeing with the concepts' own.
     */
    private Reasoner prepared() {
        if (!prepared) {
            reasoner.tbox();
            prepared = true;
        }
        return reasoner;
    }

    private void live() {
        if (disposed) {
            throw new IllegalStateException("the reasoner was disposed");
        }
    }

    /**
     * Drops the changes a disposed reasoner still hears of. The base class
     * cannot take its change listener off the manager again (it removes a
     * listener other than the one it added), so edits keep arriving here and
     * would otherwise build a new engine.
     */
    @Override
    protected synchronized void handleRawOntologyChanges(List<? extends OWLOntologyChange> changes) {
        if (disposed) {
            return;
        }
        Set<OWLOntology> closure = getRootOntology().importsClosure().collect(java.util.stream.Collectors.toSet());
        for (OWLOntologyChange c : changes) {
            if (closure.contains(c.getOntology())) {
                pending.add(c);
            }
        }
        if (super.getBufferingMode() == BufferingMode.NON_BUFFERING) {
            applyPending();
        }
    }

    /** Not reached: the changes are taken from the raw changes above, without the base class's buffer. */
    @Override
    protected void handleChanges(Set<OWLAxiom> addAxioms, Set<OWLAxiom> removeAxioms) {
        throw new IllegalStateException("changes are applied from the raw changes");
    }

    /**
     * Applies the changes heard since the last time: the mapping is brought
     * up to date axiom by axiom ({@link FragmentMapper}); then an edit that
     * changed only individuals reloads them in the engine, one that changed
     * a concept builds a new engine from the kept mapping (the engine's
     * terminology is fixed once built), which converts only the concepts
     * the edit touched. Changes of imports, and edits of an ontology with
     * imports, map the ontology again. Normal forms and classification are
     * computed again on the next query that needs them.
     */
    private void applyPending() {
        if (pending.isEmpty()) {
            return;
        }
        List<OWLOntologyChange> changes = new ArrayList<>(pending);
        pending.clear();
        ChangeSet net = ChangeSet.of(changes);
        FragmentMapper.Update update = net.imports() ? null : mapping.apply(net.added(), net.removed());
        Reasoner old = reasoner;
        if (update == null) {
            build();
            old.close();
        } else if (update.terminology()) {
            engineFromMapping();
            old.close();
        } else {
            for (long i : update.removedIndividuals()) {
                reasoner.unloadIndividual(i);
            }
            for (long i : update.individuals()) {
                reasoner.loadIndividual(i, mapping.individualDescription(i), 1);
            }
            answersChanged();
        }
    }

    /** The mapping of the ontology the reasoner answers on, with its report. */
    public synchronized MappedOntology mapping() {
        live();
        return mapping;
    }

    /** The engine's reasoner beneath, for matchmaking; every concept is in normal form. */
    public synchronized Reasoner engine() {
        live();
        return prepared();
    }

    @Override
    public synchronized void dispose() {
        if (disposed) {
            return;
        }
        disposed = true;
        super.dispose();
        reasoner.close();
        pending.clear();
        // The manager may keep the listener, and with it this object: let the
        // mapping and the engine's handle go.
        reasoner = null;
        mapping = null;
        consistent = null;
    }

    @Override
    public synchronized void flush() {
        live();
        applyPending();
    }

    @Override
    public synchronized List<OWLOntologyChange> getPendingChanges() {
        live();
        return new ArrayList<>(pending);
    }

    @Override
    public synchronized Set<OWLAxiom> getPendingAxiomAdditions() {
        live();
        return new LinkedHashSet<>(ChangeSet.of(pending).added());
    }

    @Override
    public synchronized Set<OWLAxiom> getPendingAxiomRemovals() {
        live();
        return new LinkedHashSet<>(ChangeSet.of(pending).removed());
    }

    @Override
    public OWLOntology getRootOntology() {
        live();
        return super.getRootOntology();
    }

    @Override
    public BufferingMode getBufferingMode() {
        live();
        return super.getBufferingMode();
    }

    @Override
    public long getTimeOut() {
        live();
        return super.getTimeOut();
    }

    @Override
    public FreshEntityPolicy getFreshEntityPolicy() {
        live();
        return super.getFreshEntityPolicy();
    }

    @Override
    public IndividualNodeSetPolicy getIndividualNodeSetPolicy() {
        live();
        return super.getIndividualNodeSetPolicy();
    }

    @Override
    public String getReasonerName() {
        live();
        return ReasonerMetadata.name();
    }

    @Override
    public Version getReasonerVersion() {
        live();
        String[] parts = ReasonerMetadata.version().split("\\.");
        int[] n = new int[3];
        for (int i = 0; i < 3 && i < parts.length; i++) {
            n[i] = Integer.parseInt(parts[i].trim());
        }
        return new Version(n[0], n[1], n[2], 0);
    }

    /**
     * Stops the classification or ranking this reasoner runs in another
     * thread at its next safe point, which then throws
     * {@link ReasonerInterruptedException}; the reasoner stays usable. Without
     * such a call running it does nothing.
     */
    @Override
    public void interrupt() {
        live();
        synchronized (interruption) {
            if (running != null) {
                asked = true;
                running.interrupt();
            }
        }
    }

    /**
     * Runs an interruptible engine call (classification or ranking): stopped
     * by {@link #interrupt()}, and by the configuration's time-out, with
     * {@link TimeOutException}. A stop asked for just as the call ends would
     * leave the engine's flag set for the next call: once no stop can come
     * any more, a ranking of no offers, which does nothing else, clears it.
     */
    <T> T interruptibly(Reasoner engine, java.util.function.Supplier<T> call) {
        long timeout = getTimeOut();
        boolean[] timedOut = {false};
        asked = false;
        java.util.concurrent.ScheduledFuture<?> timer = null;
        synchronized (interruption) {
            running = engine;
            if (timeout > 0 && timeout < Long.MAX_VALUE) {
                timer = TIMER.schedule(() -> {
                    synchronized (interruption) {
                        if (running == engine) {
                            timedOut[0] = true;
                            asked = true;
                            engine.interrupt();
                        }
                    }
                }, timeout, java.util.concurrent.TimeUnit.MILLISECONDS);
            }
        }
        try {
            return call.get();
        } catch (java.util.concurrent.CancellationException e) {
            synchronized (interruption) {
                if (timedOut[0]) {
                    throw new TimeOutException();
                }
            }
            throw new ReasonerInterruptedException("the engine was interrupted: " + e.getMessage());
        } finally {
            synchronized (interruption) {
                running = null;
                if (timer != null) {
                    timer.cancel(false);
                }
                if (asked) {
                    try (SemanticDescription nothing = SemanticDescription.of(DescriptionContent.EMPTY)) {
                        new com.velqor.marvolt.Matchmaker(engine).top(nothing, List.of(), 1);
                    } catch (java.util.concurrent.CancellationException late) {
                        // the flag of a stop that came too late, now cleared
                    }
                }
            }
        }
    }

    /** The engine with its terminology classified, interruptibly. */
    private Reasoner taxonomy() {
        Reasoner e = prepared();
        if (!e.isClassified()) {
            interruptibly(e, () -> {
                e.classify();
                return null;
            });
        }
        return e;
    }

    @Override
    public synchronized void precomputeInferences(InferenceType... types) {
        live();
        for (InferenceType t : types) {
            if (t == InferenceType.CLASS_HIERARCHY) {
                taxonomy();
            }
        }
    }

    @Override
    public synchronized boolean isPrecomputed(InferenceType type) {
        live();
        return type == InferenceType.CLASS_HIERARCHY && reasoner.isClassified();
    }

    @Override
    public Set<InferenceType> getPrecomputableInferenceTypes() {
        live();
        return Collections.singleton(InferenceType.CLASS_HIERARCHY);
    }

    // Consistency and satisfiability.

    /** Consistent when owl:Thing is satisfiable and every individual's description is. */
    @Override
    public synchronized boolean isConsistent() {
        live();
        if (consistent == null) {
            boolean ok = prepared().isSatisfiable(EntityHandles.TOP);
            for (long i : mapping.individuals()) {
                ok = ok && reasoner.isConsistent(i);
            }
            consistent = ok;
        }
        return consistent;
    }

    private void requireConsistent() {
        if (!isConsistent()) {
            throw new InconsistentOntologyException();
        }
    }

    /** The known handle of a named class, or -1 for a fresh one (allowed by the policy). */
    private long known(OWLClass c) {
        if (mapping.contains(c)) {
            return mapping.handle(c);
        }
        if (getFreshEntityPolicy() == FreshEntityPolicy.DISALLOW) {
            throw new FreshEntitiesException(c);
        }
        return -1;
    }

    private long known(OWLNamedIndividual i) {
        long h = mapping.handles().individualHandle(i.getIRI());
        if (h < 0 && getFreshEntityPolicy() == FreshEntityPolicy.DISALLOW) {
            throw new FreshEntitiesException(i);
        }
        return h;
    }

    /**
     * A new normalized description of a class expression; the caller closes
     * it. Named classes enter as names and the engine unfolds them, as it does
     * for the concepts' own descriptions. Putting a class's normal form in
     * their place instead would bring top's description into every filler
     * (under a range r: A, the filler A of ∀r.A would read A ⊓ ∀r.A), which
     * the normal forms the expression is compared with do not carry there.
     */
    private SemanticDescription normalized(OWLClassExpression ce) {
        if (getFreshEntityPolicy() == FreshEntityPolicy.DISALLOW) {
            List<org.semanticweb.owlapi.model.OWLEntity> fresh = new ArrayList<>();
            ce.signature().filter(e -> e.isOWLClass() && !mapping.contains(e.asOWLClass())).forEach(fresh::add);
            if (!fresh.isEmpty()) {
                throw new FreshEntitiesException(fresh);
            }
        }
        DescriptionContent content;
        try {
            content = mapping.description(ce);
        } catch (OutsideFragmentException e) {
            throw new ClassExpressionNotInProfileException(ce, PROFILE);
        }
        SemanticDescription d = SemanticDescription.of(content);
        prepared().normalize(d);
        return d;
    }

    @Override
    public synchronized boolean isSatisfiable(OWLClassExpression ce) {
        live();
        requireConsistent();
        if (!ce.isAnonymous()) {
            long c = known(ce.asOWLClass());
            return c < 0 || reasoner.isSatisfiable(c);
        }
        try (SemanticDescription d = normalized(ce)) {
            return reasoner.isSatisfiable(d);
        }
    }

    @Override
    public synchronized Node<OWLClass> getUnsatisfiableClasses() {
        live();
        requireConsistent();
        return node(EntityHandles.BOTTOM);
    }

    // Entailment.

    @Override
    public boolean isEntailmentCheckingSupported(AxiomType<?> type) {
        live();
        return type == AxiomType.SUBCLASS_OF || type == AxiomType.EQUIVALENT_CLASSES
               || type == AxiomType.CLASS_ASSERTION;
    }

    @Override
    public synchronized boolean isEntailed(OWLAxiom axiom) {
        live();
        if (!isEntailmentCheckingSupported(axiom.getAxiomType())) {
            throw new UnsupportedEntailmentTypeException(axiom);
        }
        requireConsistent();
        if (axiom instanceof OWLSubClassOfAxiom s) {
            return subsumes(s.getSuperClass(), s.getSubClass());
        }
        if (axiom instanceof OWLEquivalentClassesAxiom e) {
            List<OWLClassExpression> ops = e.getOperandsAsList();
            for (int i = 1; i < ops.size(); i++) {
                if (!subsumes(ops.get(0), ops.get(i)) || !subsumes(ops.get(i), ops.get(0))) {
                    return false;
                }
            }
            return true;
        }
        OWLClassAssertionAxiom a = (OWLClassAssertionAxiom) axiom;
        if (a.getIndividual().isAnonymous()) {
            throw new UnsupportedEntailmentTypeException(axiom);
        }
        long i = known(a.getIndividual().asOWLNamedIndividual());
        if (i < 0) {
            return a.getClassExpression().isOWLThing();
        }
        try (SemanticDescription d = normalized(a.getClassExpression())) {
            return reasoner.subsumes(d, reasoner.individualDescription(i));
        }
    }

    @Override
    public synchronized boolean isEntailed(Set<? extends OWLAxiom> axioms) {
        live();
        for (OWLAxiom a : axioms) {
            if (!isEntailed(a)) {
                return false;
            }
        }
        return true;
    }

    private boolean subsumes(OWLClassExpression sup, OWLClassExpression sub) {
        try (SemanticDescription a = normalized(sup); SemanticDescription b = normalized(sub)) {
            return reasoner.subsumes(a, b);
        }
    }

    // The class hierarchy.

    /** The taxonomy node of a concept: its handle's equivalents. */
    private Node<OWLClass> node(long concept) {
        List<OWLClass> classes = new ArrayList<>();
        for (long h : taxonomy().equivalentClasses(concept)) {
            classes.add(mapping.owlClass(h));
        }
        return new OWLClassNode(classes);
    }

    private NodeSet<OWLClass> nodes(Collection<Long> representatives) {
        Set<Node<OWLClass>> out = new LinkedHashSet<>();
        for (long h : representatives) {
            out.add(node(h));
        }
        return new OWLClassNodeSet(out);
    }

    /** Whether the class is equivalent to owl:Nothing (owl:Thing) in the taxonomy. */
    private boolean inNode(long concept, long of) {
        return taxonomy().equivalentClasses(of).contains(concept);
    }

    @Override
    public synchronized Node<OWLClass> getTopClassNode() {
        live();
        requireConsistent();
        return node(EntityHandles.TOP);
    }

    @Override
    public synchronized Node<OWLClass> getBottomClassNode() {
        live();
        requireConsistent();
        return node(EntityHandles.BOTTOM);
    }

    @Override
    public synchronized NodeSet<OWLClass> getSubClasses(OWLClassExpression ce, boolean direct) {
        live();
        requireConsistent();
        if (!ce.isAnonymous()) {
            long c = known(ce.asOWLClass());
            if (c < 0) {
                return new OWLClassNodeSet(node(EntityHandles.BOTTOM));
            }
            if (inNode(c, EntityHandles.BOTTOM)) {
                return new OWLClassNodeSet();
            }
            return nodes(taxonomy().subClasses(c, direct));
        }
        try (SemanticDescription d = normalized(ce)) {
            if (!reasoner.isSatisfiable(d)) {
                return new OWLClassNodeSet();
            }
            Set<Long> below = strictly(c -> reasoner.subsumes(d, reasoner.conceptDescription(c))
                                            && !reasoner.subsumes(reasoner.conceptDescription(c), d));
            below.add(EntityHandles.BOTTOM);
            return nodes(direct ? mostGeneral(below) : below);
        }
    }

    @Override
    public synchronized NodeSet<OWLClass> getSuperClasses(OWLClassExpression ce, boolean direct) {
        live();
        requireConsistent();
        if (!ce.isAnonymous()) {
            long c = known(ce.asOWLClass());
            if (c < 0) {
                return new OWLClassNodeSet(node(EntityHandles.TOP));
            }
            if (inNode(c, EntityHandles.TOP)) {
                return new OWLClassNodeSet();
            }
            return nodes(taxonomy().superClasses(c, direct));
        }
        try (SemanticDescription d = normalized(ce)) {
            Set<Long> above = strictly(c -> reasoner.subsumes(reasoner.conceptDescription(c), d)
                                            && !reasoner.subsumes(d, reasoner.conceptDescription(c)));
            // owl:Thing is above unless the expression is equivalent to it, as
            // for a named class of the top node.
            if (!reasoner.subsumes(d, reasoner.conceptDescription(EntityHandles.TOP))) {
                above.add(EntityHandles.TOP);
            }
            return nodes(direct ? mostSpecific(above) : above);
        }
    }

    @Override
    public synchronized Node<OWLClass> getEquivalentClasses(OWLClassExpression ce) {
        live();
        requireConsistent();
        if (!ce.isAnonymous()) {
            long c = known(ce.asOWLClass());
            return c < 0 ? new OWLClassNode(ce.asOWLClass()) : node(c);
        }
        try (SemanticDescription d = normalized(ce)) {
            if (!reasoner.isSatisfiable(d)) {
                return node(EntityHandles.BOTTOM);
            }
            List<OWLClass> same = new ArrayList<>();
            for (long c : representatives()) {
                SemanticDescription cd = reasoner.conceptDescription(c);
                if (reasoner.subsumes(cd, d) && reasoner.subsumes(d, cd)) {
                    node(c).entities().forEach(same::add);
                }
            }
            return new OWLClassNode(same);
        }
    }

    @Override
    public synchronized NodeSet<OWLClass> getDisjointClasses(OWLClassExpression ce) {
        live();
        requireConsistent();
        try (SemanticDescription d = normalized(ce)) {
            Set<Long> disjoint = new LinkedHashSet<>();
            for (long c : representatives()) {
                try (SemanticDescription both = d.copy()) {
                    both.and(reasoner.conceptDescription(c));
                    reasoner.normalize(both);
                    if (!reasoner.isSatisfiable(both)) {
                        disjoint.add(c);
                    }
                }
            }
            return nodes(disjoint);
        }
    }

    /** The representative of every taxonomy node, top and bottom included. */
    private Set<Long> representatives() {
        Set<Long> reps = new LinkedHashSet<>();
        reps.add(EntityHandles.TOP);
        reps.addAll(taxonomy().subClasses(EntityHandles.TOP, false));
        return reps;
    }

    /** The node representatives other than top and bottom that pass the test. */
    private Set<Long> strictly(Predicate<Long> test) {
        Set<Long> out = new LinkedHashSet<>();
        for (long c : representatives()) {
            if (c != EntityHandles.TOP && c != EntityHandles.BOTTOM && test.test(c)) {
                out.add(c);
            }
        }
        return out;
    }

    /** The members of the set no other member lies above. */
    private Set<Long> mostGeneral(Set<Long> set) {
        Set<Long> out = new LinkedHashSet<>();
        for (long c : set) {
            Set<Long> supers = c == EntityHandles.BOTTOM ? Set.of() : taxonomy().superClasses(c, false);
            if (c == EntityHandles.BOTTOM ? set.size() == 1 : Collections.disjoint(supers, set)) {
                out.add(c);
            }
        }
        return out;
    }

    /** The members of the set no other member lies below. */
    private Set<Long> mostSpecific(Set<Long> set) {
        Set<Long> out = new LinkedHashSet<>();
        for (long c : set) {
            Set<Long> subs = c == EntityHandles.TOP ? Set.of() : taxonomy().subClasses(c, false);
            if (c == EntityHandles.TOP ? set.size() == 1 : Collections.disjoint(subs, set)) {
                out.add(c);
            }
        }
        return out;
    }

    // Individuals.

    @Override
    public synchronized NodeSet<OWLClass> getTypes(OWLNamedIndividual ind, boolean direct) {
        live();
        requireConsistent();
        long i = known(ind);
        Set<Long> types = new LinkedHashSet<>();
        types.add(EntityHandles.TOP);
        if (i >= 0) {
            for (long c : representatives()) {
                if (c != EntityHandles.TOP && c != EntityHandles.BOTTOM && reasoner.isInstance(i, c)) {
                    types.add(c);
                }
            }
        }
        return nodes(direct ? mostSpecific(types) : types);
    }

    @Override
    public synchronized NodeSet<OWLNamedIndividual> getInstances(OWLClassExpression ce, boolean direct) {
        live();
        requireConsistent();
        Set<Node<OWLNamedIndividual>> out = new LinkedHashSet<>();
        if (!ce.isAnonymous() && known(ce.asOWLClass()) < 0) {
            return new OWLNamedIndividualNodeSet();
        }
        try (SemanticDescription d = normalized(ce)) {
            Set<Long> below = Set.of();
            if (direct) {
                below = new LinkedHashSet<>();
                for (Node<OWLClass> n : getSubClasses(ce, false)) {
                    if (!n.isBottomNode()) {
                        below.add(mapping.handle(n.getRepresentativeElement()));
                    }
                }
                if (!ce.isAnonymous()) {
                    below.removeAll(taxonomy().equivalentClasses(mapping.handle(ce.asOWLClass())));
                }
            }
            for (long i : mapping.individuals()) {
                if (!reasoner.subsumes(d, reasoner.individualDescription(i))) {
                    continue;
                }
                boolean deeper = false;
                for (long c : below) {
                    if (reasoner.isInstance(i, c)) {
                        deeper = true;
                        break;
                    }
                }
                if (!deeper) {
                    out.add(new OWLNamedIndividualNode(mapping.individual(i)));
                }
            }
        }
        return new OWLNamedIndividualNodeSet(out);
    }

    @Override
    public synchronized Node<OWLNamedIndividual> getSameIndividuals(OWLNamedIndividual ind) {
        live();
        requireConsistent();
        requireNoEqualityAxioms();
        return new OWLNamedIndividualNode(ind);
    }

    /** The individuals whose descriptions clash with the individual's: no element can be both. */
    @Override
    public synchronized NodeSet<OWLNamedIndividual> getDifferentIndividuals(OWLNamedIndividual ind) {
        live();
        requireConsistent();
        requireNoEqualityAxioms();
        long i = known(ind);
        Set<Node<OWLNamedIndividual>> out = new LinkedHashSet<>();
        if (i >= 0) {
            for (long j : mapping.individuals()) {
                if (j == i) {
                    continue;
                }
                try (SemanticDescription both = prepared().individualDescription(i).copy()) {
                    both.and(reasoner.individualDescription(j));
                    reasoner.normalize(both);
                    if (!reasoner.isSatisfiable(both)) {
                        out.add(new OWLNamedIndividualNode(mapping.individual(j)));
                    }
                }
            }
        }
        return new OWLNamedIndividualNodeSet(out);
    }

    /** Same and different individuals are told only by axioms the mapping leaves out. */
    private void requireNoEqualityAxioms() {
        if (getRootOntology().axioms(imports()).anyMatch(a -> a.getAxiomType() == AxiomType.SAME_INDIVIDUAL
                                                               || a.getAxiomType() == AxiomType.DIFFERENT_INDIVIDUALS)) {
            throw new UnsupportedOperationException("the ontology has SameIndividual or DifferentIndividuals axioms, "
                                                    + "which are outside what the engine reasons about");
        }
    }

    private Imports imports() {
        return options.imports() ? Imports.INCLUDED : Imports.EXCLUDED;
    }

    @Override
    public NodeSet<OWLNamedIndividual> getObjectPropertyValues(OWLNamedIndividual ind,
                                                              OWLObjectPropertyExpression pe) {
        live();
        throw unsupported("property values");
    }

    @Override
    public Set<OWLLiteral> getDataPropertyValues(OWLNamedIndividual ind, OWLDataProperty pe) {
        live();
        throw unsupported("data property values");
    }

    private static UnsupportedOperationException unsupported(String what) {
        return new UnsupportedOperationException(what + " are outside what the engine reasons about");
    }

    // Object properties: the told hierarchy, with the properties that can
    // have no filler in the bottom node; ranges and domains from the mapping.

    /** The told property hierarchy, or UnsupportedOperationException where it has no answer. */
    private PropertyHierarchy properties() {
        if (properties == null) {
            properties = new PropertyHierarchy(getRootOntology(), imports());
        }
        if (properties.unsupported() != null) {
            throw new UnsupportedOperationException("the object property hierarchy cannot be read from the told "
                                                    + "axioms: " + properties.unsupported());
        }
        return properties;
    }

    /** The named property of a query; a fresh one only as the policy allows. */
    private OWLObjectProperty property(OWLObjectPropertyExpression pe) {
        if (pe.isAnonymous()) {
            throw unsupported("inverse properties");
        }
        OWLObjectProperty p = pe.asOWLObjectProperty();
        if (!p.isBuiltIn() && !properties().properties().contains(p)
            && getFreshEntityPolicy() == FreshEntityPolicy.DISALLOW) {
            throw new FreshEntitiesException(p);
        }
        return p;
    }

    /**
     * ∃p.⊤ and what it brings along: at least one filler of p and of every
     * property above it, and their told domains; null for a fresh property.
     */
    private DescriptionContent someFiller(OWLObjectProperty p) {
        PropertyHierarchy h = properties();
        if (!h.properties().contains(p)) {
            return null;
        }
        com.velqor.marvolt.DescriptionBuilder d = new com.velqor.marvolt.DescriptionBuilder();
        List<OWLObjectProperty> up = new ArrayList<>(List.of(p));
        up.addAll(h.above(p));
        for (OWLObjectProperty q : up) {
            d.atLeast(mapping.handle(q), 1);
            for (OWLClassExpression domain : h.domains(q)) {
                try {
                    d.and(mapping.description(domain));
                } catch (OutsideFragmentException e) {
                    throw new UnsupportedOperationException("the domain " + domain + " of " + q
                                                            + " is outside the fragment (" + e.getMessage() + ")");
                }
            }
        }
        return d.content();
    }

    /** The properties that can have no filler, computed once per mapping. */
    private Set<OWLObjectProperty> empty() {
        if (emptyProperties == null) {
            Set<OWLObjectProperty> out = new LinkedHashSet<>();
            for (OWLObjectProperty p : properties().properties()) {
                try (SemanticDescription d = SemanticDescription.of(someFiller(p))) {
                    prepared().normalize(d);
                    if (!reasoner.isSatisfiable(d)) {
                        out.add(p);
                    }
                }
            }
            emptyProperties = out;
        }
        return emptyProperties;
    }

    private boolean isEmpty(OWLObjectProperty p) {
        return p.isOWLBottomObjectProperty() || empty().contains(p);
    }

    private boolean equivalent(OWLObjectProperty p, OWLObjectProperty q) {
        return properties().below(p, q) && properties().below(q, p);
    }

    private Node<OWLObjectPropertyExpression> propertyNode(OWLObjectProperty p) {
        if (p.isOWLTopObjectProperty()) {
            return OWLObjectPropertyNode.getTopNode();
        }
        if (isEmpty(p)) {
            Set<OWLObjectPropertyExpression> bottom = new LinkedHashSet<>();
            bottom.add(OWLObjectPropertyNode.getBottomNode().getRepresentativeElement());
            bottom.addAll(empty());
            return new OWLObjectPropertyNode(bottom);
        }
        Set<OWLObjectPropertyExpression> same = new LinkedHashSet<>(List.of(p));
        for (OWLObjectProperty q : properties().properties()) {
            if (equivalent(p, q)) {
                same.add(q);
            }
        }
        return new OWLObjectPropertyNode(same);
    }

    /** The nodes of the properties, the ones with another property of the set strictly between left out when direct. */
    private NodeSet<OWLObjectPropertyExpression> propertyNodes(List<OWLObjectProperty> set, boolean direct,
                                                              boolean down) {
        Set<Node<OWLObjectPropertyExpression>> out = new LinkedHashSet<>();
        for (OWLObjectProperty q : set) {
            boolean between = false;
            for (OWLObjectProperty r : set) {
                if (!equivalent(q, r) && (down ? properties().below(q, r) : properties().below(r, q))) {
                    between = true;
                    break;
                }
            }
            if (!direct || !between) {
                out.add(propertyNode(q));
            }
        }
        return new OWLObjectPropertyNodeSet(out);
    }

    /** The properties that can have fillers. */
    private List<OWLObjectProperty> nonEmpty() {
        return properties().properties().stream().filter(q -> !isEmpty(q)).toList();
    }

    @Override
    public Node<OWLObjectPropertyExpression> getTopObjectPropertyNode() {
        live();
        return OWLObjectPropertyNode.getTopNode();
    }

    @Override
    public synchronized Node<OWLObjectPropertyExpression> getBottomObjectPropertyNode() {
        live();
        requireConsistent();
        return propertyNode(OWLObjectPropertyNode.getBottomNode().getRepresentativeElement().asOWLObjectProperty());
    }

    @Override
    public synchronized NodeSet<OWLObjectPropertyExpression> getSubObjectProperties(OWLObjectPropertyExpression pe,
                                                                                   boolean direct) {
        live();
        requireConsistent();
        OWLObjectProperty p = property(pe);
        if (isEmpty(p)) {
            return new OWLObjectPropertyNodeSet();
        }
        List<OWLObjectProperty> below = nonEmpty().stream()
                .filter(q -> p.isOWLTopObjectProperty() || properties().below(q, p) && !equivalent(q, p)).toList();
        NodeSet<OWLObjectPropertyExpression> nodes = propertyNodes(below, direct, true);
        Set<Node<OWLObjectPropertyExpression>> out = new LinkedHashSet<>(nodes.nodes().toList());
        if (!direct || out.isEmpty()) {
            out.add(getBottomObjectPropertyNode());
        }
        return new OWLObjectPropertyNodeSet(out);
    }

    @Override
    public synchronized NodeSet<OWLObjectPropertyExpression> getSuperObjectProperties(OWLObjectPropertyExpression pe,
                                                                                     boolean direct) {
        live();
        requireConsistent();
        OWLObjectProperty p = property(pe);
        if (p.isOWLTopObjectProperty()) {
            return new OWLObjectPropertyNodeSet();
        }
        boolean none = isEmpty(p);
        List<OWLObjectProperty> above = nonEmpty().stream()
                .filter(q -> none || properties().below(p, q) && !equivalent(q, p)).toList();
        Set<Node<OWLObjectPropertyExpression>> out = new LinkedHashSet<>(propertyNodes(above, direct, false).nodes()
                                                                                  .toList());
        if (!direct || out.isEmpty()) {
            out.add(OWLObjectPropertyNode.getTopNode());
        }
        return new OWLObjectPropertyNodeSet(out);
    }

    @Override
    public synchronized Node<OWLObjectPropertyExpression> getEquivalentObjectProperties(OWLObjectPropertyExpression pe) {
        live();
        requireConsistent();
        return propertyNode(property(pe));
    }

    /** Not told: two properties whose fillers would clash are disjoint, which no axiom need say. */
    @Override
    public NodeSet<OWLObjectPropertyExpression> getDisjointObjectProperties(OWLObjectPropertyExpression pe) {
        live();
        throw unsupported("disjoint properties");
    }

    @Override
    public Node<OWLObjectPropertyExpression> getInverseObjectProperties(OWLObjectPropertyExpression pe) {
        live();
        throw unsupported("inverse properties");
    }

    /**
     * The classes above ∃p.⊤ (with the properties above p and their told
     * domains): its equivalents when direct and there are any, else its
     * direct superclasses; all of them and its equivalents otherwise.
     */
    @Override
    public synchronized NodeSet<OWLClass> getObjectPropertyDomains(OWLObjectPropertyExpression pe, boolean direct) {
        live();
        requireConsistent();
        OWLObjectProperty p = property(pe);
        if (p.isOWLTopObjectProperty()) {
            return new OWLClassNodeSet(getTopClassNode());
        }
        if (isEmpty(p)) {
            return above(DF.getOWLNothing(), direct);
        }
        DescriptionContent some = someFiller(p);
        return above(some == null ? DF.getOWLThing() : mapping.classExpression(some), direct);
    }

    /**
     * The classes above what every filler of p is: the filler of p's
     * universal restriction in owl:Thing's normal form (the ranges and
     * whatever else holds for everything), met with those of the properties
     * above p; owl:Nothing's when p can have no filler.
     */
    @Override
    public synchronized NodeSet<OWLClass> getObjectPropertyRanges(OWLObjectPropertyExpression pe, boolean direct) {
        live();
        requireConsistent();
        OWLObjectProperty p = property(pe);
        if (p.isOWLTopObjectProperty() || !p.isBuiltIn() && !properties().properties().contains(p)) {
            return above(DF.getOWLThing(), direct);
        }
        if (isEmpty(p)) {
            return above(DF.getOWLNothing(), direct);
        }
        List<OWLObjectProperty> up = new ArrayList<>(List.of(p));
        up.addAll(properties().above(p));
        List<OWLClassExpression> fillers = new ArrayList<>();
        DescriptionContent top = prepared().conceptDescription(EntityHandles.TOP).content();
        for (OWLObjectProperty q : up) {
            long r = mapping.handle(q);
            for (DescriptionContent.Universal u : top.universals()) {
                if (u.role() == r) {
                    fillers.add(mapping.classExpression(u.filler()));
                }
            }
        }
        return above(fillers.isEmpty() ? DF.getOWLThing()
                     : fillers.size() == 1 ? fillers.get(0) : DF.getOWLObjectIntersectionOf(fillers), direct);
    }

    /** The classes above or equivalent to the expression, as domains and ranges are answered. */
    private NodeSet<OWLClass> above(OWLClassExpression ce, boolean direct) {
        Node<OWLClass> same = getEquivalentClasses(ce);
        if (direct && same.getSize() > 0) {
            return new OWLClassNodeSet(same);
        }
        Set<Node<OWLClass>> out = new LinkedHashSet<>(getSuperClasses(ce, direct).nodes().toList());
        if (!direct && same.getSize() > 0) {
            out.add(same);
        }
        return new OWLClassNodeSet(out);
    }

    @Override
    public Node<OWLDataProperty> getTopDataPropertyNode() {
        live();
        return OWLDataPropertyNode.getTopNode();
    }

    @Override
    public Node<OWLDataProperty> getBottomDataPropertyNode() {
        live();
        return OWLDataPropertyNode.getBottomNode();
    }

    /**
     * With no logical axiom on data properties each is a node of its own
     * between the top and bottom data property; any such axiom is outside
     * the fragment, and the data property hierarchy then has no answer.
     */
    private void requireNoDataAxioms() {
        if (getRootOntology().axioms(imports()).filter(OWLAxiom::isLogicalAxiom)
                .anyMatch(a -> a.dataPropertiesInSignature().findAny().isPresent())) {
            throw unsupported("data property relations");
        }
    }

    @Override
    public NodeSet<OWLDataProperty> getSubDataProperties(OWLDataProperty pe, boolean direct) {
        live();
        requireNoDataAxioms();
        return pe.isOWLBottomDataProperty() ? new OWLDataPropertyNodeSet()
                                            : new OWLDataPropertyNodeSet(OWLDataPropertyNode.getBottomNode());
    }

    @Override
    public NodeSet<OWLDataProperty> getSuperDataProperties(OWLDataProperty pe, boolean direct) {
        live();
        requireNoDataAxioms();
        return pe.isOWLTopDataProperty() ? new OWLDataPropertyNodeSet()
                                         : new OWLDataPropertyNodeSet(OWLDataPropertyNode.getTopNode());
    }

    @Override
    public Node<OWLDataProperty> getEquivalentDataProperties(OWLDataProperty pe) {
        live();
        requireNoDataAxioms();
        return new OWLDataPropertyNode(pe);
    }

    @Override
    public NodeSet<OWLDataProperty> getDisjointDataProperties(OWLDataPropertyExpression pe) {
        live();
        requireNoDataAxioms();
        return new OWLDataPropertyNodeSet();
    }

    @Override
    public NodeSet<OWLClass> getDataPropertyDomains(OWLDataProperty pe, boolean direct) {
        live();
        throw unsupported("data property domains");
    }
}
