package com.velqor.marvolt;

/**
 * A terminology and its individuals, read by the native library while a
 * reasoner is built or individuals are loaded.
 *
 * <p>The library reads {@link #vocabularyPtrs} once per call and then asks the
 * methods below; it keeps no reference to the object afterwards. A method that
 * throws, or returns null where a description is required, makes that native
 * call fail with the exception pending.
 */
public abstract class AxiomProvider {
    /** The top and bottom concept handles, in that order (at least two elements). */
    public long[] vocabularyPtrs;

    /** The handles of all named concepts; null or empty means none. */
    public abstract long[] getAtomicConceptPtrs();

    /**
     * The description of a concept with its told subsumers, named equivalences
     * and whether it is defined by its description; never null.
     */
    public abstract SemDesc getConceptDescription(long conceptPtr);

    /** The handles of the individuals; null or empty means none. */
    public abstract long[] getIndividualPtrs();

    /** The description of an individual; never null. */
    public abstract SemDesc getIndividualDescription(long individualPtr);
}
