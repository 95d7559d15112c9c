package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.atoms;
import static com.velqor.marvolt.ProviderFaults.BAD_VOCABULARIES;
import static com.velqor.marvolt.ProviderFaults.BOOM;
import static com.velqor.marvolt.ProviderFaults.FAULTS;
import static com.velqor.marvolt.ProviderFaults.failing;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.ProviderFaults.Fault;
import com.velqor.marvolt.Reasoner.Native;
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
    static Stream<Arguments> faults() {
        return FAULTS.stream().map(f -> Arguments.of(f.call(), f.message(), f));
    }

    @ParameterizedTest(name = "{0} answers {1}")
    @MethodSource("faults")
    void allocFailsWithTheFault(String call, String message, Fault fault) {
        TestProvider p = failing(fault);
        Throwable t = assertThrows(fault.expected(), () -> Native.alloc(p));
        assertTrue(t.getMessage().contains(message), t.getMessage());
        if (t instanceof IllegalStateException) assertSame(BOOM, t, "the provider's own exception");
        assertEquals(call, p.calls.get(p.calls.size() - 1), "no call into Java after the fault");
    }

    @ParameterizedTest(name = "{0} answers {1}")
    @MethodSource("faults")
    void loadIndividualsFailsAndUnloadsWhatItLoaded(String call, String message, Fault fault) {
        if (!call.startsWith("individual")) return;  // loading individuals asks for nothing else
        long r = Native.alloc(new TestProvider().individual(100, atoms(7)).individual(200, atoms(8)));
        TestProvider p = failing(fault);
        Throwable t = assertThrows(fault.expected(), () -> Native.loadIndividuals(r, p, 4));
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
        return BAD_VOCABULARIES.stream().map(v -> Arguments.of(v.handles(), v.expected(), v.message()));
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
