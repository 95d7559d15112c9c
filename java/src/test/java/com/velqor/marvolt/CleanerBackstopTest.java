package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/**
 * Descriptions and reasoners dropped without close are released once they are
 * collected: churning through many of them does not grow the process. Each
 * kind runs two equal phases, and the growth of the second is bounded: a leak
 * would make it as large as the first (150 MB and more) while freed memory is
 * reused. Only with the plain library: the sanitizer holds freed memory back in
 * its quarantine, so the process size says little there (and the sanitizer
 * build checks the library's leaks by other means).
 */
class CleanerBackstopTest {
    static final long SLACK = 60L << 20;

    static long residentBytes() throws Exception {
        String[] fields = Files.readString(Path.of("/proc/self/statm")).trim().split(" ");
        return Long.parseLong(fields[1]) * 4096;
    }

    /** Drops what {@code make} creates, in two phases; fails if the second grows the process. */
    static void assertSecondPhaseKeepsSize(String what, Supplier<Object> make, int rounds, int perRound)
            throws Exception {
        long[] after = new long[2];
        for (int phase = 0; phase < 2; phase++) {
            for (int round = 0; round < rounds; round++) {
                for (int k = 0; k < perRound; k++) {
                    make.get();
                }
                System.gc();
                Thread.sleep(20); // the cleaner's thread runs the releases
            }
            after[phase] = residentBytes();
        }
        long growth = after[1] - after[0];
        assertTrue(growth < SLACK, what + ": the process grew by " + (growth >> 20) + " MB");
    }

    @Test
    void droppedDescriptionsAndReasonersAreReleased() throws Exception {
        assumeTrue(System.getProperty("marvolt.preload", "").isEmpty(), "the library is sanitized");
        DescriptionBuilder b = new DescriptionBuilder();
        for (int i = 0; i < 20_000; i++) {
            b.atom(1000 + i);
        }
        try (SemanticDescription big = b.build()) {
            // 2000 copies of some 160 KB each per phase.
            assertSecondPhaseKeepsSize("descriptions", big::copy, 4, 500);
        }

        // 500 primitive concepts of 200 atoms each (atoms that name no concept).
        Terminology.Builder t = Terminology.builder(1, 2);
        for (int c = 0; c < 500; c++) {
            DescriptionBuilder d = new DescriptionBuilder();
            for (int i = 0; i < 200; i++) {
                d.atom(1_000_000 + 200 * c + i);
            }
            t.concept(new Terminology.Concept(100 + c, d.content(), List.of(), List.of(), false));
        }
        Terminology terminology = t.build();
        // 48 reasoners of some 3 MB each per phase.
        assertSecondPhaseKeepsSize("reasoners", () -> new Reasoner(terminology), 4, 12);
    }
}
