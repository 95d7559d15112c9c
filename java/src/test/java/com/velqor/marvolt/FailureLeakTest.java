package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * The natives' failure paths release what they built: the probes run in child
 * JVMs with LeakSanitizer, and no leak may come from the library's
 * allocations. Only in the sanitizer build, where the JVM hosts the sanitized
 * library. The JVM's own leak reports are ignored; LeakSanitizer cannot scan
 * the JVM's thread-local storage, so that scan is off.
 */
class FailureLeakTest {
    static final String PRELOAD = System.getProperty("marvolt.preload", "");

    @BeforeEach
    void onlyWithTheSanitizedLibrary() {
        assumeFalse(PRELOAD.isEmpty(), "the library is not sanitized");
    }

    /** The output of the main class run in a child JVM that checks leaks at exit. */
    static String checked(String mainClass, String... optionsAndArgs) throws Exception {
        String asan = System.getenv().getOrDefault("ASAN_OPTIONS", "").replace("detect_leaks=0", "detect_leaks=1");
        Map<String, String> env = Map.of("LD_PRELOAD", PRELOAD, "ASAN_OPTIONS", asan, "LSAN_OPTIONS",
                                         "use_tls=0:exitcode=0");
        String out = LibraryLoadTest.child(env, mainClass, String.join(":", LibraryLoadTest.CLASSPATH), optionsAndArgs);
        assertTrue(out.contains("SUMMARY: AddressSanitizer"), "the leak check ran: " + out);
        return out;
    }

    /** The leak reports whose allocation went through the library's allocator. */
    static List<String> libraryLeaks(String out) {
        List<String> leaks = new ArrayList<>();
        for (String record : out.split("\n\n")) {
            record = record.strip();
            boolean leak = record.contains("Direct leak of") || record.contains("Indirect leak of");
            if (leak && (record.contains("mvr::mem_") || record.contains("libmarvoltjni"))) leaks.add(record);
        }
        return leaks;
    }

    @Test
    void theCheckFindsALeakedDescription() throws Exception {
        List<String> leaks = libraryLeaks(checked("com.velqor.marvolt.ProviderFailureProbe", "leak"));
        assertTrue(leaks.stream().anyMatch(l -> l.startsWith("Direct leak") && l.contains("mvr_sem_desc_alloc")),
                   leaks.toString());
    }

    @Test
    void failedProviderCallsLeakNothing() throws Exception {
        String out = checked("com.velqor.marvolt.ProviderFailureProbe");
        assertTrue(out.contains("ok\n"), out);
        assertEquals(List.of(), libraryLeaks(out));
    }

    @Test
    void arraysTheHeapCannotHoldLeakNothing() throws Exception {
        // The abduction whose result array cannot be made releases its hypothesis.
        String out = checked("com.velqor.marvolt.OutOfMemoryProbe", "-Xmx32m", "-XX:+UseSerialGC");
        assertTrue(out.contains("result array: java.lang.OutOfMemoryError"), out);
        assertEquals(List.of(), libraryLeaks(out));
    }
}
