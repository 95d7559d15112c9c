package com.velqor.marvolt;

import java.lang.ref.Cleaner;

/**
 * The one lock of every native call made by the instance API. The natives
 * share one cache of result arrays across the process and the engine takes no
 * locks, so calls are serialized process-wide, and a cached array is copied
 * before the lock is released.
 */
final class NativeLock {
    /** Held around every native call of the instance API. */
    static final Object MONITOR = new Object();
    /** Releases native objects that were never closed. */
    static final Cleaner CLEANER = Cleaner.create();

    private NativeLock() {}

    /** A copy of a (possibly cached) result array; null stays null. */
    static long[] copy(long[] a) {
        return a == null ? null : a.clone();
    }
}
