package com.velqor.marvolt;

/**
 * A semantic description as plain handle arrays, the form in which an
 * {@link AxiomProvider} hands concepts and individuals to the library.
 *
 * <p>Every array may be null, meaning none. Number restrictions are flat lists
 * of (role, cardinality) pairs; a cardinality is read from the low 32 bits of
 * its element, unsigned. Each element of {@link #uvRoles} is a universal
 * restriction: its {@link #entityPtr} is the role and its own arrays describe
 * the filler.
 */
public class SemDesc {
    /** The role handle; read only on elements of {@link #uvRoles}. */
    public long entityPtr;
    /** Read only on concept descriptions: the concept is defined by its description. */
    public boolean equivalentToExpression;
    /** Read only on concept descriptions: named concepts equivalent to this one. */
    public long[] namedEquivalences;
    /** Read only on concept descriptions: told subsumers of this concept. */
    public long[] toldSubsumers;
    /** Atomic concept handles. */
    public long[] atomics;
    /** Handles of negated atomic concepts. */
    public long[] negated;
    /** At-least restrictions: role, cardinality, role, cardinality, ... */
    public long[] gtRoles;
    /** At-most restrictions, the same layout as {@link #gtRoles}. */
    public long[] ltRoles;
    /** Universal restrictions. */
    public SemDesc[] uvRoles;
}
