package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.all;
import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.Descs.withUniversals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner.Native;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.api.Test;

/**
 * A provider that throws or answers what the library cannot use makes the
 * native that created it fail with a Java exception, leaving nothing behind
 * and making no further call into Java.
 */
class ProviderFailureTest {
    static final RuntimeException BOOM = new IllegalStateException("boom");

    /** A provider whose answer for one call is replaced. */
    static TestProvider failing(String call, Function<TestProvider, Object> answer) {
        TestProvider p = new TestProvider() {
            private Object override(String name, Object normal) {
                if (!name.equals(call)) return normal;
                Object a = answer.apply(this);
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

    static SemDesc cyclic() {
        SemDesc d = atoms(5);
        d.entityPtr = 30;
        d.uvRoles = new SemDesc[] {d};
        return d;
    }

    static Stream<Arguments> faults() {
        return Stream.of(
                Arguments.of("concepts", (Function<TestProvider, Object>) p -> BOOM, IllegalStateException.class,
                             "boom"),
                Arguments.of("concept 11", (Function<TestProvider, Object>) p -> BOOM, IllegalStateException.class,
                             "boom"),
                Arguments.of("concept 10", (Function<TestProvider, Object>) p -> null,
                             NullPointerException.class, "getConceptDescription(10) returned null"),
                Arguments.of("individuals", (Function<TestProvider, Object>) p -> BOOM,
                             IllegalStateException.class, "boom"),
                Arguments.of("individual 101", (Function<TestProvider, Object>) p -> BOOM,
                             IllegalStateException.class, "boom"),
                Arguments.of("individual 101", (Function<TestProvider, Object>) p -> null,
                             NullPointerException.class, "getIndividualDescription(101) returned null"),
                Arguments.of("individual 101",
                             (Function<TestProvider, Object>) p -> withUniversals(atoms(3), all(30, atoms(4)), null),
                             NullPointerException.class, "SemDesc.uvRoles[1] is null"),
                Arguments.of("concept 12", (Function<TestProvider, Object>) p -> withUniversals(new SemDesc(), cyclic()),
                             IllegalArgumentException.class, "nested deeper"));
    }

    @ParameterizedTest(name = "{0} answers {3}")
    @MethodSource("faults")
    void allocFailsWithTheFault(String call, Function<TestProvider, Object> answer,
                                Class<? extends Throwable> expected, String message) {
        TestProvider p = failing(call, answer);
        Throwable t = assertThrows(expected, () -> Native.alloc(p));
        assertTrue(t.getMessage().contains(message), t.getMessage());
        if (t instanceof IllegalStateException) assertSame(BOOM, t, "the provider's own exception");
        assertEquals(call, p.calls.get(p.calls.size() - 1), "no call into Java after the fault");
    }

    @ParameterizedTest(name = "{0} answers {3}")
    @MethodSource("faults")
    void loadIndividualsFailsAndUnloadsWhatItLoaded(String call, Function<TestProvider, Object> answer,
                                                    Class<? extends Throwable> expected, String message) {
        if (!call.startsWith("individual")) return;  // loading individuals asks for nothing else
        long r = Native.alloc(new TestProvider().individual(100, atoms(7)).individual(200, atoms(8)));
        TestProvider p = failing(call, answer);
        Throwable t = assertThrows(expected, () -> Native.loadIndividuals(r, p, 4));
        assertTrue(t.getMessage().contains(message), t.getMessage());
        assertEquals(call, p.calls.get(p.calls.size() - 1), "no call into Java after the fault");
        assertEquals(0L, Native.individualGetDesc(r, 101), "the failing individual is not loaded");
        assertEquals(0L, Native.individualGetDesc(r, 102));
        assertNotEquals(0L, Native.individualGetDesc(r, 200), "individuals loaded before stay");
        if (call.equals("individual 101")) {
            assertEquals(0L, Native.individualGetDesc(r, 100), "what the failed call loaded goes");
        }
        Native.free(r);
    }

    static Stream<Arguments> badVocabularies() {
        return Stream.of(Arguments.of(null, NullPointerException.class, "vocabularyPtrs is null"),
                         Arguments.of(new long[0], IllegalArgumentException.class, "has 0 elements"),
                         Arguments.of(new long[] {1}, IllegalArgumentException.class, "has 1 elements"));
    }

    @ParameterizedTest
    @MethodSource("badVocabularies")
    void unusableVocabularyIsRefusedBeforeAnyCall(long[] vocabulary, Class<? extends Throwable> expected,
                                                  String message) {
        TestProvider p = new TestProvider();
        p.vocabularyPtrs = vocabulary;
        Throwable t = assertThrows(expected, () -> Native.alloc(p));
        assertTrue(t.getMessage().contains(message), t.getMessage());
        long r = Native.alloc(new TestProvider());
        Throwable u = assertThrows(expected, () -> Native.loadIndividuals(r, p, 1));
        assertTrue(u.getMessage().contains(message), u.getMessage());
        assertTrue(p.calls.isEmpty());
        Native.free(r);
    }

    @Test
    void nullProviderIsRefused() {
        assertThrows(NullPointerException.class, () -> Native.alloc(null));
        long r = Native.alloc(new TestProvider());
        assertThrows(NullPointerException.class, () -> Native.loadIndividuals(r, null, 1));
        Native.free(r);
    }

    @Test
    void aLongerVocabularyUsesItsFirstTwoHandles() {
        TestProvider p = new TestProvider();
        p.vocabularyPtrs = new long[] {50, 51, 52};
        long r = Native.alloc(p);
        assertTrue(p.calls.contains("concept 50") && p.calls.contains("concept 51"));
        assertTrue(!p.calls.contains("concept 52"));
        Native.free(r);
    }
}
