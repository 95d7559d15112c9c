package com.velqor.marvolt;

/**
 * Passes an axiom provider's answers through and keeps the individual handles
 * it listed, so that the reasoner knows which individuals a bulk load replaced.
 */
final class RecordingProvider extends AxiomProvider {
    private final AxiomProvider inner;
    private long[] individuals = new long[0];

    RecordingProvider(AxiomProvider inner) {
        this.inner = inner;
        this.vocabularyPtrs = inner.vocabularyPtrs;
    }

    long[] individuals() {
        return individuals;
    }

    @Override
    public long[] getAtomicConceptPtrs() {
        return inner.getAtomicConceptPtrs();
    }

    @Override
    public SemDesc getConceptDescription(long conceptPtr) {
        return inner.getConceptDescription(conceptPtr);
    }

    @Override
    public long[] getIndividualPtrs() {
        long[] list = inner.getIndividualPtrs();
        individuals = list == null ? new long[0] : list.clone();
        return list;
    }

    @Override
    public SemDesc getIndividualDescription(long individualPtr) {
        return inner.getIndividualDescription(individualPtr);
    }
}
