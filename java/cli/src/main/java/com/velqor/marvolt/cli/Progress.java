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
 * stands in for the test. {@code marvolt.progress.delay} changes the delay
 * (milliseconds), so that scripts can see every step reported.
 */
final class Progress implements AutoCloseable {
    private static final long DELAY_MILLIS = 1000;

    private final PrintStream err;
    private final long delayMillis;
    private final ScheduledExecutorService timer;

    Progress(PrintStream err, boolean enabled, long delayMillis) {
        this.err = err;
        this.delayMillis = delayMillis;
        this.timer = enabled ? Executors.newSingleThreadScheduledExecutor(runnable -> {
            Thread thread = new Thread(runnable, "marvolt-progress");
            thread.setDaemon(true);
            return thread;
        }) : null;
    }

    static Progress forStandardError() {
        String told = System.getProperty("marvolt.progress");
        boolean terminal = told != null ? Boolean.parseBoolean(told) : System.console() != null;
        return new Progress(System.err, terminal, Long.getLong("marvolt.progress.delay", DELAY_MILLIS));
    }

    static Progress silent() {
        return new Progress(System.err, false, DELAY_MILLIS);
    }

    /** The step whose notice ends the last line printed, still waiting for its " done"; null when none. */
    private Object openLine;

    /**
     * Runs one step; if it is still running after the delay, says so and later
     * how long it took, on the same line unless a step inside it has reported
     * in between.
     */
    <T> T step(String what, Supplier<T> work) {
        if (timer == null) {
            return work.get();
        }
        long start = System.nanoTime();
        Object self = new Object();
        boolean[] shown = {false};
        boolean[] finished = {false};
        Runnable announce = () -> {
            synchronized (this) {
                if (finished[0]) {
                    return; // the step ended while this notice was on its way
                }
                if (openLine != null) {
                    err.println();
                }
                err.print("marvolt: " + what + "...");
                err.flush();
                openLine = self;
                shown[0] = true;
            }
        };
        // With no delay the notice is printed before the step starts, so that
        // a step quicker than the timer thread is still announced.
        ScheduledFuture<?> notice = null;
        if (delayMillis <= 0) {
            announce.run();
        } else {
            notice = timer.schedule(announce, delayMillis, TimeUnit.MILLISECONDS);
        }
        boolean completed = false;
        try {
            T result = work.get();
            completed = true;
            return result;
        } finally {
            if (notice != null) {
                notice.cancel(false);
            }
            synchronized (this) {
                finished[0] = true;
                if (shown[0]) {
                    String took = String.format(completed ? " done in %.1f s" : " failed after %.1f s",
                        (System.nanoTime() - start) / 1e9);
                    if (openLine == self) {
                        err.println(took);
                    } else {
                        if (openLine != null) {
                            err.println();
                        }
                        err.println("marvolt: " + what + took);
                    }
                    err.flush();
                    openLine = null;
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
