package com.velqor.marvolt.owl;

import com.velqor.marvolt.AxiomProvider;
import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.NormalFormTooLargeException;
import com.velqor.marvolt.PackedTerminology;
import com.velqor.marvolt.StringProvider;
import com.velqor.marvolt.Terminology;
import java.util.ArrayList;
import java.util.List;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLOntology;

/**
 * An ontology mapped onto the engine: the terminology to build a reasoner from,
 * the handles of its classes, object properties and individuals with their
 * IRIs, and the report of what the mapping left out or approximated.
 *
 * <p>The mapping of a {@link MarvoltReasoner} follows the edits the reasoner
 * applies: its terminology, report and handles are those of the ontology as
 * the reasoner last saw it. A class, property or individual the ontology no
 * longer has loses its handle; one added again gets a new handle.
 */
public final class MappedOntology {
    private final OWLOntology ontology;
    private final FragmentMapper mapper;
    private final EntityHandles handles;
    private final OWLDataFactory factory = OWLManager.getOWLDataFactory();
    private EntityNames names;
    /** The number of handles given out when {@link #names} was made. */
    private int namedHandles;

    MappedOntology(OWLOntology ontology, FragmentMapper mapper, EntityHandles handles) {
        this.ontology = ontology;
        this.mapper = mapper;
        this.handles = handles;
    }

    /**
     * Applies an edit the ontology holds already; null when it needs the
     * ontology mapped again. The display names are made again on next use:
     * an entity that left may have been what made another's short name
     * ambiguous.
     */
    synchronized FragmentMapper.Update apply(java.util.Collection<org.semanticweb.owlapi.model.OWLAxiom> added,
                                             java.util.Collection<org.semanticweb.owlapi.model.OWLAxiom> removed) {
        names = null;
        return mapper.apply(added, removed);
    }

    /** The individuals' handles, in the order the engine loads them. */
    synchronized List<Long> individuals() {
        return mapper.individuals();
    }

    /** The description of an individual of the mapping. */
    synchronized DescriptionContent individualDescription(long individual) {
        return mapper.individualDescription(individual);
    }

    /** The ontology that was mapped. */
    public OWLOntology ontology() {
        return ontology;
    }

    public EntityHandles handles() {
        return handles;
    }

    /**
     * The display names of the ontology's entities ({@link EntityNames}: short
     * names where unique), made from the ontology's signature on first use and
     * made again once the mapping has given out handles since, so that
     * entities the mapping took in later get names that cannot collide either.
     */
    public synchronized EntityNames names() {
        if (names == null || namedHandles != handles.size()) {
            names = EntityNames.of(ontology, mapper.imports());
            namedHandles = handles.size();
        }
        return names;
    }

    /** The display name of a handle's entity ({@link #names()}). */
    public String name(long handle) {
        return names().name(handles.iri(handle));
    }

    /** Concepts (top and bottom first) and individuals as the engine reads them. */
    public synchronized Terminology terminology() {
        return mapper.terminology();
    }

    public synchronized FragmentReport report() {
        return mapper.report();
    }

    /** A provider of this terminology, for {@link com.velqor.marvolt.Reasoner#Reasoner(AxiomProvider)}. */
    public synchronized AxiomProvider axiomProvider() {
        return mapper.terminology().axiomProvider();
    }

    /** The terminology packed for the engine, converting only the concepts edits changed since the last time. */
    synchronized PackedTerminology packed() {
        return mapper.packed();
    }

    /** A string provider giving each handle its IRI and, as its short string, its display name ({@link #name}). */
    public StringProvider stringProvider() {
        return new StringProvider() {
            @Override
            public String getString(long entityPtr) {
                return handles.iri(entityPtr).toString();
            }

            @Override
            public String getShortString(long entityPtr) {
                return name(entityPtr);
            }
        };
    }

    /**
     * The handle of a class of the ontology.
     *
     * @throws IllegalArgumentException if the ontology has no such class
     */
    public synchronized long handle(OWLClass c) {
        return require(handles.classHandle(c.getIRI()), "class", c.getIRI());
    }

    /** The handle of a named individual of the ontology. */
    public long handle(OWLNamedIndividual i) {
        return require(handles.individualHandle(i.getIRI()), "individual", i.getIRI());
    }

    /** The handle of an object property of the ontology. */
    public long handle(OWLObjectProperty p) {
        return require(handles.roleHandle(p.getIRI()), "object property", p.getIRI());
    }

    private static long require(long h, String kind, IRI iri) {
        if (h < 0) {
            throw new IllegalArgumentException("the ontology has no " + kind + " " + iri);
        }
        return h;
    }

    /** The class of a concept handle. */
    public OWLClass owlClass(long handle) {
        return factory.getOWLClass(iri(handle, EntityHandles.Kind.CLASS));
    }

    /**
     * The failure with its class or individual named by IRI (the handle's
     * IRI, as the mapping gave it), for messages a user can act on.
     */
    public NormalFormTooLargeException named(NormalFormTooLargeException e) {
        String name = switch (e.subject()) {
            case CONCEPT -> owlClass(e.entity()).getIRI().toString();
            case INDIVIDUAL -> individual(e.entity()).getIRI().toString();
            case DESCRIPTION -> null;
        };
        NormalFormTooLargeException named =
            new NormalFormTooLargeException(e.subject(), e.entity(), e.size(), e.limit(), name);
        named.initCause(e);
        return named;
    }

    /** The individual of an individual handle. */
    public OWLNamedIndividual individual(long handle) {
        return factory.getOWLNamedIndividual(iri(handle, EntityHandles.Kind.INDIVIDUAL));
    }

    /** The object property of a role handle. */
    public OWLObjectProperty property(long handle) {
        return factory.getOWLObjectProperty(iri(handle, EntityHandles.Kind.ROLE));
    }

    private IRI iri(long handle, EntityHandles.Kind kind) {
        if (handles.kind(handle) != kind) {
            throw new IllegalArgumentException("handle " + handle + " names a " + handles.kind(handle)
                                               + ", not a " + kind);
        }
        return handles.iri(handle);
    }

    /**
     * The description of a class expression, read exactly as the mapping reads
     * one. A named class the ontology does not have gets a fresh handle.
     *
     * @throws OutsideFragmentException if the expression is outside the fragment
     */
    public synchronized DescriptionContent description(OWLClassExpression expression) {
        return mapper.query(expression);
    }

    /** Whether the class is one of the ontology's (owl:Thing and owl:Nothing included). */
    public synchronized boolean contains(OWLClass c) {
        return handles.classHandle(c.getIRI()) >= 0;
    }

    /**
     * The class expression of a description: owl:Thing for the empty one, the
     * single constituent alone, otherwise their intersection. At-least and
     * at-most restrictions are unqualified cardinality restrictions.
     */
    public OWLClassExpression classExpression(DescriptionContent d) {
        List<OWLClassExpression> parts = new ArrayList<>();
        for (long a : d.atoms()) {
            parts.add(owlClass(a));
        }
        for (long n : d.negated()) {
            parts.add(factory.getOWLObjectComplementOf(owlClass(n)));
        }
        for (DescriptionContent.Restriction r : d.atLeast()) {
            parts.add(factory.getOWLObjectMinCardinality((int) r.cardinality(), property(r.role())));
        }
        for (DescriptionContent.Restriction r : d.atMost()) {
            parts.add(factory.getOWLObjectMaxCardinality((int) r.cardinality(), property(r.role())));
        }
        for (DescriptionContent.Universal u : d.universals()) {
            parts.add(factory.getOWLObjectAllValuesFrom(property(u.role()), classExpression(u.filler())));
        }
        if (parts.isEmpty()) {
            return factory.getOWLThing();
        }
        return parts.size() == 1 ? parts.get(0) : factory.getOWLObjectIntersectionOf(parts);
    }
}
