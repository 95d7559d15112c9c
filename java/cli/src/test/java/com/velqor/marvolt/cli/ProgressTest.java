package com.velqor.marvolt.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.Test;

/**
 * Progress lines: a step still running after the delay is announced and then
 * timed, a quicker one says nothing, and steps inside steps keep to lines of
 * their own. Steps here wait for their own notice instead of sleeping.
 */
class ProgressTest {
    private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    private final PrintStream err = new PrintStream(bytes, true, StandardCharsets.UTF_8);

    private String printed() {
        return bytes.toString(StandardCharsets.UTF_8);
    }

    /** Waits until the stream holds the text: the notice has been printed. */
    private void awaitPrinted(String text) {
        long deadline = System.nanoTime() + 30_000_000_000L;
        while (!printed().contains(text)) {
            assertTrue(System.nanoTime() < deadline, "never printed " + text + "; printed: " + printed());
            Thread.onSpinWait();
        }
    }

    @Test
    void aSlowStepIsAnnouncedAndTimedOnOneLine() {
        try (Progress progress = new Progress(err, true, 0)) {
            assertEquals(42, progress.step("loading big.owl", () -> {
                awaitPrinted("marvolt: loading big.owl...");
                return 42;
            }));
        }
        assertTrue(printed().matches("marvolt: loading big\\.owl\\.\\.\\. done in \\d+\\.\\d s\\R"), printed());
    }

    @Test
    void aQuickStepAndADisabledOneSayNothing() {
        try (Progress quick = new Progress(err, true, 60_000)) {
            assertEquals("x", quick.step("classifying", () -> "x"));
        }
        try (Progress disabled = new Progress(err, false, 0)) {
            disabled.step("classifying", () -> {});
        }
        assertEquals("", printed());
    }

    @Test
    void aStepInsideAStepEndsTheOuterLineFirst() {
        try (Progress progress = new Progress(err, true, 0)) {
            progress.step("matching", () -> {
                awaitPrinted("marvolt: matching...");
                progress.step("loading into the engine", () -> awaitPrinted("engine..."));
            });
        }
        String[] lines = printed().split("\\R");
        assertEquals(3, lines.length, printed());
        assertEquals("marvolt: matching...", lines[0]);
        assertTrue(lines[1].matches("marvolt: loading into the engine\\.\\.\\. done in \\d+\\.\\d s"), lines[1]);
        assertTrue(lines[2].matches("marvolt: matching done in \\d+\\.\\d s"), lines[2]);
    }

    @Test
    void aFailingStepSaysSoAndPassesTheFailureOn() {
        try (Progress progress = new Progress(err, true, 0)) {
            CliException thrown = assertThrows(CliException.class, () -> progress.step("loading bad.owl", () -> {
                awaitPrinted("bad.owl...");
                throw new CliException(CliException.INPUT, "bad.owl: cannot parse");
            }));
            assertEquals(CliException.INPUT, thrown.exitCode());
        }
        assertTrue(printed().matches("marvolt: loading bad\\.owl\\.\\.\\. failed after \\d+\\.\\d s\\R"), printed());
    }
}
