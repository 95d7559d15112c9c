package com.velqor.marvolt;

/** Small builders of SemDesc records for the tests. */
final class Descs {
    private Descs() {}

    static SemDesc atoms(long... atoms) {
        SemDesc d = new SemDesc();
        d.atomics = atoms;
        return d;
    }

    /** A universal restriction element: role and filler in one record. */
    static SemDesc all(long role, SemDesc filler) {
        filler.entityPtr = role;
        return filler;
    }

    static SemDesc withUniversals(SemDesc d, SemDesc... universals) {
        d.uvRoles = universals;
        return d;
    }

    /** A concept record: its description, told subsumers and named equivalences. */
    static SemDesc concept(SemDesc d, long[] told, long[] equivalences, boolean defined) {
        d.toldSubsumers = told;
        d.namedEquivalences = equivalences;
        d.equivalentToExpression = defined;
        return d;
    }
}
