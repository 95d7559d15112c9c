package com.velqor.marvolt;

/**
 * A reasoner over a terminology and its individuals, driven through handles.
 *
 * <p>Handles are addresses of native objects and are not checked: pass only
 * live handles of the right kind. Result arrays of length 1 to 32 are shared
 * per length by every native call; read one before the next call that returns
 * an array of the same length. Native calls must not run concurrently.
 */
public class Reasoner {
    static {
        NativeLibrary.load();
    }

    private static native long nAlloc(AxiomProvider provider);
    private static native void nFree(long reasoner);
    private static native void nLoadIndividual(long reasoner, long individual, long description, long type);
    private static native void nLoadIndividuals(long reasoner, AxiomProvider provider, long type);
    private static native void nTellIndividualType(long reasoner, long individual, long type);
    private static native void nUnloadIndividual(long reasoner, long individual);
    private static native long[] nUnloadIndividuals(long reasoner, long type);
    private static native long[] nGetTBox(long reasoner);
    private static native long[] nGetABox(long reasoner);
    private static native long[] nGetIndividuals(long reasoner, long type);
    private static native long nClassGetDesc(long reasoner, long concept);
    private static native long nIndividualGetDesc(long reasoner, long individual);
    private static native void nClassify(long reasoner);
    private static native boolean nIsClassified(long reasoner);
    private static native boolean nIsCoherent(long reasoner);
    private static native void nDescNormalize(long reasoner, long description);
    private static native void nDescFold(long reasoner, long description);
    private static native boolean nDescIsSatisfiable(long reasoner, long description);
    private static native boolean nDescSubsumes(long reasoner, long subsumer, long subsumee);
    private static native boolean nClassIsSatisfiable(long reasoner, long concept);
    private static native boolean nClassSubsumes(long reasoner, long subsumer, long subsumee);
    private static native long[] nGetSubClasses(long reasoner, long concept, boolean direct);
    private static native long[] nGetSuperClasses(long reasoner, long concept, boolean direct);
    private static native long[] nEquivalentClasses(long reasoner, long concept);
    private static native boolean nIndividualIsConsistent(long reasoner, long individual);
    private static native boolean nIndividualSubsumes(long reasoner, long subsumer, long subsumee);
    private static native boolean nIndividualIsInstance(long reasoner, long individual, long concept);
    private static native boolean nIndividualIsCompatible(long reasoner, long supply, long demand);
    private static native long[] nIndividualAbduction(long reasoner, long supply, long demand);
    private static native long[] nIndividualBonus(long reasoner, long supply, long demand);
    private static native long[] nIndividualContraction(long reasoner, long supply, long demand);
    private static native long[] nIndividualCovering(long reasoner, long request);
    private static native long nIndividualDifference(long reasoner, long first, long second);
    private static native double nIndividualMaxPenalty(long reasoner, long individual);
    private static native boolean nDescIsCompatible(long reasoner, long supply, long demand);
    private static native long[] nDescAbduction(long supply, long demand);
    private static native long[] nDescBonus(long reasoner, long supply, long demand);
    private static native long[] nDescContraction(long reasoner, long supply, long demand);
    private static native long[] nDescCovering(long reasoner, long request);
    private static native long nDescDifference(long reasoner, long first, long second);
    private static native double nDescMaxPenalty(long description);

    /** The natives one to one, for the classes of this package and for tests. */
    public static final class Native {
        private Native() {}

        /** A new reasoner over the provider's terminology, with its individuals loaded with type 1; 0 when creation failed. */
        public static long alloc(AxiomProvider provider) {
            return Reasoner.nAlloc(provider);
        }

        /** Releases the reasoner, its knowledge base and every description it owns. */
        public static void free(long reasoner) {
            Reasoner.nFree(reasoner);
        }

        /** Loads an individual; the knowledge base adopts the description. Only the low 8 bits of the type are used. */
        public static void loadIndividual(long reasoner, long individual, long description, long type) {
            Reasoner.nLoadIndividual(reasoner, individual, description, type);
        }

        /** Loads every individual the provider lists, with the type. */
        public static void loadIndividuals(long reasoner, AxiomProvider provider, long type) {
            Reasoner.nLoadIndividuals(reasoner, provider, type);
        }

        /** Sets the type of a loaded individual. */
        public static void tellIndividualType(long reasoner, long individual, long type) {
            Reasoner.nTellIndividualType(reasoner, individual, type);
        }

        /** Unloads an individual and frees its description. */
        public static void unloadIndividual(long reasoner, long individual) {
            Reasoner.nUnloadIndividual(reasoner, individual);
        }

        /** Unloads every individual whose type matches the mask; the unloaded handles (a shared array for up to 32), or null for none. */
        public static long[] unloadIndividuals(long reasoner, long type) {
            return Reasoner.nUnloadIndividuals(reasoner, type);
        }

        /** (concept, normalized description) pairs of the terminology. */
        public static long[] getTBox(long reasoner) {
            return Reasoner.nGetTBox(reasoner);
        }

        /** (individual, normalized description) pairs of the loaded individuals. */
        public static long[] getABox(long reasoner) {
            return Reasoner.nGetABox(reasoner);
        }

        /** (individual, normalized description) pairs of the individuals matching the type; empty, not null, for none. */
        public static long[] getIndividuals(long reasoner, long type) {
            return Reasoner.nGetIndividuals(reasoner, type);
        }

        /** The concept's normalized description, owned by the knowledge base; 0 for an unknown concept. */
        public static long classGetDesc(long reasoner, long concept) {
            return Reasoner.nClassGetDesc(reasoner, concept);
        }

        /** The individual's normalized description, owned by the knowledge base; 0 when not loaded. */
        public static long individualGetDesc(long reasoner, long individual) {
            return Reasoner.nIndividualGetDesc(reasoner, individual);
        }

        /** Classifies the terminology. */
        public static void classify(long reasoner) {
            Reasoner.nClassify(reasoner);
        }

        /** Whether the terminology is classified. */
        public static boolean isClassified(long reasoner) {
            return Reasoner.nIsClassified(reasoner);
        }

        /** Whether every concept is satisfiable. */
        public static boolean isCoherent(long reasoner) {
            return Reasoner.nIsCoherent(reasoner);
        }

        /** Unfolds and normalizes the description in place. */
        public static void descNormalize(long reasoner, long description) {
            Reasoner.nDescNormalize(reasoner, description);
        }

        /** Folds the description in place. */
        public static void descFold(long reasoner, long description) {
            Reasoner.nDescFold(reasoner, description);
        }

        /** Whether the description is satisfiable. */
        public static boolean descIsSatisfiable(long reasoner, long description) {
            return Reasoner.nDescIsSatisfiable(reasoner, description);
        }

        /** Whether the first description subsumes the second. */
        public static boolean descSubsumes(long reasoner, long subsumer, long subsumee) {
            return Reasoner.nDescSubsumes(reasoner, subsumer, subsumee);
        }

        /** Whether the concept is satisfiable. */
        public static boolean classIsSatisfiable(long reasoner, long concept) {
            return Reasoner.nClassIsSatisfiable(reasoner, concept);
        }

        /** Whether the first concept subsumes the second. */
        public static boolean classSubsumes(long reasoner, long subsumer, long subsumee) {
            return Reasoner.nClassSubsumes(reasoner, subsumer, subsumee);
        }

        /** The concepts below the concept (direct ones only when asked), or null for none. */
        public static long[] getSubClasses(long reasoner, long concept, boolean direct) {
            return Reasoner.nGetSubClasses(reasoner, concept, direct);
        }

        /** The concepts above the concept (direct ones only when asked), or null for none. */
        public static long[] getSuperClasses(long reasoner, long concept, boolean direct) {
            return Reasoner.nGetSuperClasses(reasoner, concept, direct);
        }

        /** The concepts equivalent to the concept, itself included; null when it has no node. */
        public static long[] equivalentClasses(long reasoner, long concept) {
            return Reasoner.nEquivalentClasses(reasoner, concept);
        }

        /** Whether the individual's description is satisfiable. */
        public static boolean individualIsConsistent(long reasoner, long individual) {
            return Reasoner.nIndividualIsConsistent(reasoner, individual);
        }

        /** Whether the first individual's description subsumes the second's. */
        public static boolean individualSubsumes(long reasoner, long subsumer, long subsumee) {
            return Reasoner.nIndividualSubsumes(reasoner, subsumer, subsumee);
        }

        /** Whether the individual is an instance of the concept. */
        public static boolean individualIsInstance(long reasoner, long individual, long concept) {
            return Reasoner.nIndividualIsInstance(reasoner, individual, concept);
        }

        /** Whether the two individuals are compatible. */
        public static boolean individualIsCompatible(long reasoner, long supply, long demand) {
            return Reasoner.nIndividualIsCompatible(reasoner, supply, demand);
        }

        /** {hypothesis, penalty bits}, in the shared array of length 2. */
        public static long[] individualAbduction(long reasoner, long supply, long demand) {
            return Reasoner.nIndividualAbduction(reasoner, supply, demand);
        }

        /** {bonus, penalty bits}, in the shared array of length 2. */
        public static long[] individualBonus(long reasoner, long supply, long demand) {
            return Reasoner.nIndividualBonus(reasoner, supply, demand);
        }

        /** {keep, give up, penalty bits}, in the shared array of length 3. */
        public static long[] individualContraction(long reasoner, long supply, long demand) {
            return Reasoner.nIndividualContraction(reasoner, supply, demand);
        }

        /** {uncovered, then (individual, description) per chosen individual}. */
        public static long[] individualCovering(long reasoner, long request) {
            return Reasoner.nIndividualCovering(reasoner, request);
        }

        /** A new description: what the first individual has beyond the second. */
        public static long individualDifference(long reasoner, long first, long second) {
            return Reasoner.nIndividualDifference(reasoner, first, second);
        }

        /** The largest abduction penalty the individual's description can give. */
        public static double individualMaxPenalty(long reasoner, long individual) {
            return Reasoner.nIndividualMaxPenalty(reasoner, individual);
        }

        /** Whether the two descriptions are compatible. */
        public static boolean descIsCompatible(long reasoner, long supply, long demand) {
            return Reasoner.nDescIsCompatible(reasoner, supply, demand);
        }

        /** {hypothesis, penalty bits}, in the shared array of length 2. */
        public static long[] descAbduction(long supply, long demand) {
            return Reasoner.nDescAbduction(supply, demand);
        }

        /** {bonus, penalty bits}, in the shared array of length 2. */
        public static long[] descBonus(long reasoner, long supply, long demand) {
            return Reasoner.nDescBonus(reasoner, supply, demand);
        }

        /** {keep, give up, penalty bits}, in the shared array of length 3. */
        public static long[] descContraction(long reasoner, long supply, long demand) {
            return Reasoner.nDescContraction(reasoner, supply, demand);
        }

        /** {uncovered, then (individual, description) per chosen individual}. */
        public static long[] descCovering(long reasoner, long request) {
            return Reasoner.nDescCovering(reasoner, request);
        }

        /** A new description: what the first has beyond the second. */
        public static long descDifference(long reasoner, long first, long second) {
            return Reasoner.nDescDifference(reasoner, first, second);
        }

        /** The largest abduction penalty the description can give. */
        public static double descMaxPenalty(long description) {
            return Reasoner.nDescMaxPenalty(description);
        }
    }
}
