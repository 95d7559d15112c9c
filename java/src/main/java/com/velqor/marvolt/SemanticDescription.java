package com.velqor.marvolt;

/**
 * Native semantic descriptions, driven through handles.
 *
 * <p>A handle from {@code alloc}, {@code copy} or an inference belongs to the
 * caller, who releases it with {@code free}; descriptions handed out by a
 * reasoner belong to it.
 */
public class SemanticDescription {
    static {
        NativeLibrary.load();
    }

    private static native long nAlloc();
    private static native void nFree(long description);
    private static native long nCopy(long description);
    private static native long[] nGetAtomics(long description);
    private static native long[] nGetNegated(long description);
    private static native long[] nGetGtRoles(long description);
    private static native long[] nGetLtRoles(long description);
    private static native long[] nGetUvRoles(long description);
    private static native void nAddAtomic(long description, long concept);
    private static native void nAddNegated(long description, long concept);
    private static native void nAddGtRole(long description, long role, long cardinality);
    private static native void nAddLtRole(long description, long role, long cardinality);
    private static native void nAddUvRole(long description, long role, long filler);
    private static native void nIntersect(long description, long other);

    /** The natives one to one, for the classes of this package and for tests. */
    public static final class Native {
        private Native() {}

        /** A new empty description. */
        public static long alloc() {
            return SemanticDescription.nAlloc();
        }

        /** Releases a description. */
        public static void free(long description) {
            SemanticDescription.nFree(description);
        }

        /** A new copy of the description. */
        public static long copy(long description) {
            return SemanticDescription.nCopy(description);
        }

        /** The atoms in order, or null for none. */
        public static long[] getAtomics(long description) {
            return SemanticDescription.nGetAtomics(description);
        }

        /** The negated atoms in order, or null for none. */
        public static long[] getNegated(long description) {
            return SemanticDescription.nGetNegated(description);
        }

        /** (role, cardinality) pairs of the at-least restrictions, or null for none. */
        public static long[] getGtRoles(long description) {
            return SemanticDescription.nGetGtRoles(description);
        }

        /** (role, cardinality) pairs of the at-most restrictions, or null for none. */
        public static long[] getLtRoles(long description) {
            return SemanticDescription.nGetLtRoles(description);
        }

        /** (role, filler handle) pairs of the universal restrictions, or null for none; the fillers belong to the description. */
        public static long[] getUvRoles(long description) {
            return SemanticDescription.nGetUvRoles(description);
        }

        /** Adds an atom. */
        public static void addAtomic(long description, long concept) {
            SemanticDescription.nAddAtomic(description, concept);
        }

        /** Adds a negated atom. */
        public static void addNegated(long description, long concept) {
            SemanticDescription.nAddNegated(description, concept);
        }

        /** Adds an at-least restriction (low 32 bits of the cardinality, unsigned). */
        public static void addGtRole(long description, long role, long cardinality) {
            SemanticDescription.nAddGtRole(description, role, cardinality);
        }

        /** Adds an at-most restriction (low 32 bits of the cardinality, unsigned). */
        public static void addLtRole(long description, long role, long cardinality) {
            SemanticDescription.nAddLtRole(description, role, cardinality);
        }

        /** Adds a universal restriction; the filler is copied or merged and stays the caller's. */
        public static void addUvRole(long description, long role, long filler) {
            SemanticDescription.nAddUvRole(description, role, filler);
        }

        /** Adds every constituent of the other description to the first. */
        public static void intersect(long description, long other) {
            SemanticDescription.nIntersect(description, other);
        }
    }
}
