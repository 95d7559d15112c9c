package com.velqor.marvolt.owl;

/**
 * How an ontology is mapped.
 *
 * @param approximate read axioms just outside the fragment through sound
 *     approximations, each reported: an existential or qualified at-least
 *     restriction in a superclass or class assertion as the unqualified
 *     at-least restriction, a definition that cannot be mapped exactly as a
 *     subclass axiom of its approximation, the complement of a class with a
 *     definition left out of a superclass, class assertion or range (a
 *     disjointness with such a class read into the other member's definition
 *     or left out), an object property assertion as an at-least 1
 *     restriction on its subject
 * @param imports whether the axioms of imported ontologies are mapped too
 */
public record MappingOptions(boolean approximate, boolean imports) {
    /** Exact mapping of the ontology and its imports, no approximation. */
    public static final MappingOptions EXACT = new MappingOptions(false, true);
    /** The mapping with approximations, imports included. */
    public static final MappingOptions APPROXIMATE = new MappingOptions(true, true);
}
