package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.all;
import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.Descs.withUniversals;

import java.util.List;
import java.util.function.Function;

/**
 * Providers that throw or answer what the library cannot use, shared by
 * {@link ProviderFailureTest} and {@link ProviderFailureProbe}.
 */
final class ProviderFaults {
    private ProviderFaults() {}

    static final RuntimeException BOOM = new IllegalStateException("boom");

    /** One fault: the call whose answer is replaced, the answer, and what the native must throw. */
    record Fault(String call, Function<TestProvider, Object> answer, Class<? extends Throwable> expected,
                 String message) {}

    /** An unusable vocabulary and what the native must throw. */
    record Vocabulary(long[] handles, Class<? extends Throwable> expected, String message) {}

    static final List<Fault> FAULTS = List.of(
            new Fault("concepts", p -> BOOM, IllegalStateException.class, "boom"),
            new Fault("concept 11", p -> BOOM, IllegalStateException.class, "boom"),
            new Fault("concept 10", p -> null, NullPointerException.class, "getConceptDescription(10) returned null"),
            new Fault("individuals", p -> BOOM, IllegalStateException.class, "boom"),
            new Fault("individual 101", p -> BOOM, IllegalStateException.class, "boom"),
            new Fault("individual 101", p -> null, NullPointerException.class,
                      "getIndividualDescription(101) returned null"),
            new Fault("individual 101", p -> withUniversals(atoms(3), all(30, atoms(4)), null),
                      NullPointerException.class, "SemDesc.uvRoles[1] is null"),
            new Fault("concept 12", p -> withUniversals(new SemDesc(), cyclic()), IllegalArgumentException.class,
                      "nested deeper"));

    static final List<Vocabulary> BAD_VOCABULARIES = List.of(
            new Vocabulary(null, NullPointerException.class, "vocabularyPtrs is null"),
            new Vocabulary(new long[0], IllegalArgumentException.class, "has 0 elements"),
            new Vocabulary(new long[] {1}, IllegalArgumentException.class, "has 1 elements"),
            new Vocabulary(new long[] {1, 1}, IllegalArgumentException.class, "gives 1 as both top and bottom"));

    /** A provider of three concepts and three individuals whose answer for the fault's call is replaced. */
    static TestProvider failing(Fault fault) {
        TestProvider p = new TestProvider() {
            private Object override(String name, Object normal) {
                if (!name.equals(fault.call())) return normal;
                Object a = fault.answer().apply(this);
                if (a instanceof RuntimeException e) throw e;
                return a;
            }

            @Override
            public long[] getAtomicConceptPtrs() {
                return (long[]) override("concepts", super.getAtomicConceptPtrs());
            }

            @Override
            public SemDesc getConceptDescription(long c) {
                return (SemDesc) override("concept " + c, super.getConceptDescription(c));
            }

            @Override
            public long[] getIndividualPtrs() {
                return (long[]) override("individuals", super.getIndividualPtrs());
            }

            @Override
            public SemDesc getIndividualDescription(long i) {
                return (SemDesc) override("individual " + i, super.getIndividualDescription(i));
            }
        };
        p.concept(10, atoms(11)).concept(11, new SemDesc()).concept(12, new SemDesc());
        p.individual(100, atoms(10)).individual(101, atoms(11)).individual(102, atoms(12));
        return p;
    }

    /** A universal restriction whose filler is itself. */
    static SemDesc cyclic() {
        SemDesc d = atoms(5);
        d.entityPtr = 30;
        d.uvRoles = new SemDesc[] {d};
        return d;
    }
}
