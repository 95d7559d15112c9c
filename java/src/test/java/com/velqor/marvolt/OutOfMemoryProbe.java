package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.List;

/**
 * Run in a small child JVM by {@link LibraryLoadTest}: fills the Java heap,
 * then calls natives that must create arrays, and prints what each gave once
 * the heap is released again.
 */
public final class OutOfMemoryProbe {
    private OutOfMemoryProbe() {}

    private static List<Object> ballast;

    /** Fills the heap completely, with ever smaller arrays. */
    private static void fill() {
        ballast = new ArrayList<>(1 << 20);
        for (int size = 1 << 20; size >= 0; size = size == 0 ? -1 : size / 2) {
            try {
                while (true) ballast.add(new long[size]);
            } catch (OutOfMemoryError e) {
                // next, smaller size
            }
        }
    }

    public static void main(String[] args) {
        long d = SemanticDescription.Native.alloc();
        for (int i = 0; i < 2000; ++i) SemanticDescription.Native.addAtomic(d, i);
        long other = SemanticDescription.Native.alloc();

        // Load the classes and bind the natives first: a class loaded with the
        // heap full would throw before any native runs. These calls make no
        // array.
        Reasoner.Native.descMaxPenalty(d);
        ReasonerMetadata.Native.getMaxRSS();

        Throwable componentList = null, resultArray = null, string = null;
        fill();
        try {
            SemanticDescription.Native.getAtomics(d);
        } catch (Throwable t) {
            componentList = t;
        }
        // The first array of length 2, asked for repeatedly: each failure must
        // release its hypothesis (FailureLeakTest counts on more than one).
        for (int i = 0; i < 20; ++i) {
            try {
                Reasoner.Native.descAbduction(other, d);
            } catch (Throwable t) {
                if (resultArray == null) resultArray = t;
            }
        }
        try {
            ReasonerMetadata.Native.getVersion();
        } catch (Throwable t) {
            string = t;
        }
        ballast = null;
        System.out.println("component list: " + (componentList == null ? "ok" : componentList.getClass().getName()));
        System.out.println("result array: " + (resultArray == null ? "ok" : resultArray.getClass().getName()));
        System.out.println("string: " + (string == null ? "ok" : string.getClass().getName()));
        long[] a = Reasoner.Native.descAbduction(other, d);
        System.out.println("afterwards: " + SemanticDescription.Native.getAtomics(a[0]).length);
        SemanticDescription.Native.free(a[0]);
        SemanticDescription.Native.free(d);
        SemanticDescription.Native.free(other);
    }
}
