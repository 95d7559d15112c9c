package com.velqor.marvolt.cli;

import java.io.PrintStream;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;

/**
 * Progress lines on standard error for steps that take longer than about a
 * second. A step that ends sooner prints nothing, and nothing at all is
 * printed unless standard error is a terminal: the launcher tests that and
 * sets {@code marvolt.progress}; without the launcher, an attached console
 * stands in for the test.
 */
final class Progress implements AutoCloseable {
    private static final long DELAY_MILLIS = 1000;

    private final PrintStream err;
    private final ScheduledExecutorService timer;

    private Progress(PrintStream err, boolean enabled) {
        this.err = err;
        this.timer = enabled ? Executors.newSingleThreadScheduledExecutor(runnable -> {
            Thread thread = new Thread(runnable, "marvolt-progress");
            thread.setDaemon(true);
            return thread;
        }) : null;
    }

    static Progress forStandardError() {
        String told = System.getProperty("marvolt.progress");
        boolean terminal = told != null ? Boolean.parseBoolean(told) : System.console() != null;
        return new Progress(System.err, terminal);
    }

    static Progress silent() {
        return new Progress(System.err, false);
    }

    /** Runs one step; if it is still running after the delay, says so and later how long it took. */
    <T> T step(String what, Supplier<T> work) {
        if (timer == null) {
            return work.get();
        }
        long start = System.nanoTime();
        boolean[] shown = {false};
        ScheduledFuture<?> notice = timer.schedule(() -> {
            synchronized (shown) {
                err.print("marvolt: " + what + "...");
                err.flush();
                shown[0] = true;
            }
        }, DELAY_MILLIS, TimeUnit.MILLISECONDS);
        try {
            return work.get();
        } finally {
            notice.cancel(false);
            synchronized (shown) {
                if (shown[0]) {
                    err.printf(" done in %.1f s%n", (System.nanoTime() - start) / 1e9);
                    err.flush();
                }
            }
        }
    }

    void step(String what, Runnable work) {
        step(what, () -> {
            work.run();
            return null;
        });
    }

    @Override
    public void close() {
        if (timer != null) {
            timer.shutdownNow();
        }
    }
}
