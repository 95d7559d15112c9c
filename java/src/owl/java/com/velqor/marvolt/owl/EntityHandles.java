package com.velqor.marvolt.owl;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.semanticweb.owlapi.model.IRI;

/**
 * The entity handles of one mapped ontology and their IRIs, both ways. Classes,
 * object properties and individuals have handles of their own, so an IRI used
 * for a class and an individual (punning) gets two handles. The top and bottom
 * concepts are {@link #TOP} and {@link #BOTTOM}; other handles count up from 3.
 */
public final class EntityHandles {
    /** The handle of owl:Thing. */
    public static final long TOP = 1;
    /** The handle of owl:Nothing. */
    public static final long BOTTOM = 2;

    /** What a handle names. */
    public enum Kind { CLASS, ROLE, INDIVIDUAL }

    private final Map<IRI, Long> classes = new HashMap<>();
    private final Map<IRI, Long> roles = new HashMap<>();
    private final Map<IRI, Long> individuals = new HashMap<>();
    private final List<IRI> iris = new ArrayList<>();
    private final List<Kind> kinds = new ArrayList<>();

    EntityHandles() {
        iris.add(null); // handle 0 is not used
        kinds.add(null);
        put(classes, IRI.create("http://www.w3.org/2002/07/owl#Thing"), Kind.CLASS);
        put(classes, IRI.create("http://www.w3.org/2002/07/owl#Nothing"), Kind.CLASS);
    }

    long addClass(IRI iri) {
        return classes.computeIfAbsent(iri, k -> next(k, Kind.CLASS));
    }

    long addRole(IRI iri) {
        return roles.computeIfAbsent(iri, k -> next(k, Kind.ROLE));
    }

    long addIndividual(IRI iri) {
        return individuals.computeIfAbsent(iri, k -> next(k, Kind.INDIVIDUAL));
    }

    /**
     * Takes the entity's handle back, once the ontology no longer has the
     * entity: lookups by IRI miss it from then on, the handle keeps its IRI
     * and kind, and an entity of that IRI added again gets a new handle.
     */
    void forget(IRI iri, Kind kind) {
        (kind == Kind.CLASS ? classes : kind == Kind.ROLE ? roles : individuals).remove(iri);
    }

    private void put(Map<IRI, Long> map, IRI iri, Kind kind) {
        map.put(iri, next(iri, kind));
    }

    private long next(IRI iri, Kind kind) {
        iris.add(iri);
        kinds.add(kind);
        return iris.size() - 1;
    }

    /** The handle of a class, or -1 when the ontology has no such class. */
    public long classHandle(IRI iri) {
        return classes.getOrDefault(iri, -1L);
    }

    /** The handle of an object property, or -1. */
    public long roleHandle(IRI iri) {
        return roles.getOrDefault(iri, -1L);
    }

    /** The handle of a named individual, or -1. */
    public long individualHandle(IRI iri) {
        return individuals.getOrDefault(iri, -1L);
    }

    /** Whether the handle was given out here. */
    public boolean contains(long handle) {
        return handle > 0 && handle < iris.size();
    }

    /**
     * The IRI of a handle.
     *
     * @throws IllegalArgumentException for a handle not given out here
     */
    public IRI iri(long handle) {
        check(handle);
        return iris.get((int) handle);
    }

    /** What the handle names. */
    public Kind kind(long handle) {
        check(handle);
        return kinds.get((int) handle);
    }

    /** The short name of a handle: the IRI's fragment, or its last path segment. */
    public String shortName(long handle) {
        return shortName(iri(handle));
    }

    /** The short name of an IRI: its fragment, or its last path segment, or the whole IRI. */
    public static String shortName(IRI iri) {
        String s = iri.toString();
        int cut = Math.max(s.lastIndexOf('#'), s.lastIndexOf('/'));
        if (cut >= 0 && cut < s.length() - 1) {
            return s.substring(cut + 1);
        }
        return s;
    }

    /** The number of handles given out. */
    public int size() {
        return iris.size() - 1;
    }

    private void check(long handle) {
        if (!contains(handle)) {
            throw new IllegalArgumentException("handle " + handle + " names no entity of this ontology");
        }
    }
}
