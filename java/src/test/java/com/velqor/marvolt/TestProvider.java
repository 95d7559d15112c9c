package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * An axiom provider over maps, recording every call the library makes. Top is
 * 1 and bottom 2 unless the vocabulary is replaced. Concepts and individuals
 * without a record get an empty description.
 */
class TestProvider extends AxiomProvider {
    static final long TOP = 1;
    static final long BOTTOM = 2;

    final Map<Long, SemDesc> concepts = new LinkedHashMap<>();
    final Map<Long, SemDesc> individuals = new LinkedHashMap<>();
    /** Every call in order: "concepts", "concept 10", "individuals", "individual 100". */
    final List<String> calls = new ArrayList<>();
    private boolean ownConceptList, ownIndividualList;
    private long[] conceptList, individualList;

    TestProvider() {
        vocabularyPtrs = new long[] {TOP, BOTTOM};
    }

    TestProvider concept(long handle, SemDesc d) {
        concepts.put(handle, d);
        return this;
    }

    TestProvider individual(long handle, SemDesc d) {
        individuals.put(handle, d);
        return this;
    }

    /** The concept list returned instead of the map's keys (null allowed). */
    TestProvider listConcepts(long[] list) {
        ownConceptList = true;
        conceptList = list;
        return this;
    }

    /** The individual list returned instead of the map's keys (null allowed). */
    TestProvider listIndividuals(long[] list) {
        ownIndividualList = true;
        individualList = list;
        return this;
    }

    private static long[] keys(Map<Long, SemDesc> m) {
        return m.keySet().stream().mapToLong(Long::longValue).toArray();
    }

    @Override
    public long[] getAtomicConceptPtrs() {
        calls.add("concepts");
        return ownConceptList ? conceptList : keys(concepts);
    }

    @Override
    public SemDesc getConceptDescription(long conceptPtr) {
        calls.add("concept " + conceptPtr);
        return concepts.getOrDefault(conceptPtr, new SemDesc());
    }

    @Override
    public long[] getIndividualPtrs() {
        calls.add("individuals");
        return ownIndividualList ? individualList : keys(individuals);
    }

    @Override
    public SemDesc getIndividualDescription(long individualPtr) {
        calls.add("individual " + individualPtr);
        return individuals.getOrDefault(individualPtr, new SemDesc());
    }
}
