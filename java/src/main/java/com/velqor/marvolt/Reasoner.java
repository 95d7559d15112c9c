package com.velqor.marvolt;

import java.lang.ref.Cleaner;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.function.LongFunction;

/**
 * A reasoner over a terminology and its individuals.
 *
 * <p>Built from an {@link AxiomProvider} (or a {@link Terminology}), it answers
 * the standard questions on concepts, individuals and descriptions, classifies
 * the terminology, and runs the matchmaking inferences. A reasoner is closed
 * with {@link #close()}; a {@link java.lang.ref.Cleaner} releases one that was
 * never closed. Every call checks its arguments: a concept the reasoner does
 * not know or an individual it has not loaded gives
 * {@link IllegalArgumentException}, a closed reasoner or description
 * {@link IllegalStateException}, each with a message naming it; a call that
 * reaches a normal form past the reasoner's size bound
 * {@link NormalFormTooLargeException}, naming the concept or individual. Many threads
 * may share one reasoner: every native call of the process is serialized, and
 * results are copied out before the next call. When the engine runs out of
 * memory, construction, the services on concepts and individuals
 * (satisfiability, subsumption, instances), the matchmaking inferences
 * (compatibility and the maximum penalty of individuals included),
 * classification, coherence, the
 * taxonomy queries and {@link #unloadIndividuals} throw
 * {@link OutOfMemoryError} rather than return part of a result or a wrong
 * answer; a classification or coherence question so interrupted leaves the
 * reasoner unclassified, and a later call runs it again.
 *
 * <p>The nested {@link Native} class is the unchecked layer beneath: natives
 * one to one on raw handles, which are not checked; result arrays of length 1
 * to 32 are shared per length by every native call, and native calls must not
 * run concurrently.
 */
public class Reasoner implements AutoCloseable {
    static {
        NativeLibrary.load();
    }

    private static native long nAlloc(AxiomProvider provider);
    private static native long nAllocBounded(AxiomProvider provider, long maxNormalFormSize);
    private static native long nAllocPacked(long[] packed, long maxNormalFormSize);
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
    private static native void nInterrupt(long reasoner);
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
    private static native long[] nRank(long reasoner, long request, long kind, long[] offers, long k, long threads,
                                       long flags);

    /** The natives one to one, for the classes of this package and for tests. */
    public static final class Native {
        private Native() {}

        /** A new reasoner over the provider's terminology, with its individuals loaded with type 1; 0 when creation failed. */
        public static long alloc(AxiomProvider provider) {
            return Reasoner.nAlloc(provider);
        }

        /**
         * As {@link #alloc}, with a bound on the constituents of one normal form (0 or less: the default);
         * throws {@link NormalFormTooLargeException} when top's normal form passes it.
         */
        public static long allocBounded(AxiomProvider provider, long maxNormalFormSize) {
            return Reasoner.nAllocBounded(provider, maxNormalFormSize);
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

        /** Request kinds of {@link #rank}. */
        public static final long RANK_DESCRIPTION = 0, RANK_INDIVIDUAL = 1, RANK_CONCEPT = 2;
        /** Flags of {@link #rank}: build missing, keep and give up; build the bonus. */
        public static final long RANK_EXPLAIN = 1, RANK_BONUS = 2;

        /**
         * The best k offers (0 for all) for the request, a description, an
         * individual or a concept after {@code kind}, ranked on {@code threads}
         * threads (0 for one per core), in a new array: the count n, whether
         * descriptions follow, n records (offer, status, missing, give-up and
         * bonus penalty bits), then per offer its missing, keep, give-up and
         * bonus descriptions when a flag asked for them. An unknown request
         * gives {-1, 0}; an offer not loaded {-2, its position}.
         */
        public static long[] rank(long reasoner, long request, long kind, long[] offers, long k, long threads,
                                  long flags) {
            return Reasoner.nRank(reasoner, request, kind, offers, k, threads, flags);
        }
    }

    /** The bound on the constituents of one normal form unless the constructor is given another. */
    public static final long DEFAULT_MAX_NORMAL_FORM_SIZE = 1_000_000L;

    // The instance API. All state below is guarded by NativeLock.MONITOR.

    private final long handle;
    private final long top;
    private final long bottom;
    private final Cleaner.Cleanable cleanable;
    private boolean closed;
    private LongFunction<String> names;
    /** Concepts already found in the knowledge base. */
    private final Set<Long> concepts = new HashSet<>();
    /** Per loaded individual, the load its descriptions' views belong to. */
    private final Map<Long, Long> individualEpochs = new HashMap<>();
    private long nextEpoch = 1;
    /** The type of every loaded individual, as the calls of this API set them. */
    private final Map<Long, Long> types = new HashMap<>();

    /** Releases a reasoner that was never closed. */
    private static final class Release implements Runnable {
        private final long handle;

        Release(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            synchronized (NativeLock.MONITOR) {
                nFree(handle);
            }
        }
    }

    /**
     * Builds a reasoner: loads the provider's terminology and its individuals
     * (with type 1). The provider is used only during this call, which holds
     * the process-wide lock; it must not call back into the library.
     *
     * @throws IllegalArgumentException if the provider's vocabulary lacks the top and bottom handles or
     *         gives one handle as both
     * @throws IllegalStateException if the engine could not build the reasoner
     * @throws NormalFormTooLargeException if top's normal form, which construction builds, passes the
     *         default bound
     */
    public Reasoner(AxiomProvider provider) {
        this(provider, DEFAULT_MAX_NORMAL_FORM_SIZE);
    }

    /**
     * Builds a reasoner whose normal forms hold at most {@code maxNormalFormSize}
     * constituents each, counted at every depth (see
     * {@link NormalFormTooLargeException}). Every call that reaches a normal
     * form past the bound throws that exception, naming the concept or
     * individual.
     *
     * @throws IllegalArgumentException if the bound is not positive, or as {@link #Reasoner(AxiomProvider)}
     * @throws NormalFormTooLargeException if top's normal form passes the bound
     */
    public Reasoner(AxiomProvider provider, long maxNormalFormSize) {
        Objects.requireNonNull(provider, "provider");
        if (maxNormalFormSize <= 0) {
            throw new IllegalArgumentException("the bound on a normal form must be positive, not " + maxNormalFormSize);
        }
        long[] vocabulary = provider.vocabularyPtrs;
        if (vocabulary == null || vocabulary.length < 2) {
            throw new IllegalArgumentException("the provider's vocabularyPtrs must hold the top and bottom handles");
        }
        if (vocabulary[0] == vocabulary[1]) {
            throw new IllegalArgumentException("the provider's vocabularyPtrs give " + vocabulary[0]
                    + " as both top and bottom");
        }
        long h;
        RecordingProvider recording = new RecordingProvider(provider);
        synchronized (NativeLock.MONITOR) {
            h = nAllocBounded(recording, maxNormalFormSize);
        }
        if (h == 0) {
            throw new IllegalStateException("the engine could not build a reasoner");
        }
        for (long i : recording.individuals()) {
            types.put(i, 1L);
        }
        handle = h;
        top = vocabulary[0];
        bottom = vocabulary[1];
        cleanable = NativeLock.CLEANER.register(this, new Release(h));
    }

    /** Builds a reasoner over the terminology and its individuals (with type 1). */
    public Reasoner(Terminology terminology) {
        this(terminology, DEFAULT_MAX_NORMAL_FORM_SIZE);
    }

    /** Builds a reasoner over the terminology with a bound on each normal form's constituents. */
    public Reasoner(Terminology terminology, long maxNormalFormSize) {
        this(PackedTerminology.of(Objects.requireNonNull(terminology, "terminology")), maxNormalFormSize);
    }

    /**
     * Builds a reasoner over a packed terminology and its individuals (with
     * type 1), read in one native call, with a bound on each normal form's
     * constituents as {@link #Reasoner(AxiomProvider, long)}.
     *
     * @throws IllegalArgumentException if the bound is not positive or the array is malformed
     * @throws IllegalStateException if the engine could not build the reasoner
     * @throws NormalFormTooLargeException if top's normal form passes the bound
     */
    public Reasoner(PackedTerminology terminology, long maxNormalFormSize) {
        this(allocPacked(terminology, maxNormalFormSize), terminology);
    }

    private static long allocPacked(PackedTerminology terminology, long maxNormalFormSize) {
        Objects.requireNonNull(terminology, "terminology");
        if (maxNormalFormSize <= 0) {
            throw new IllegalArgumentException("the bound on a normal form must be positive, not " + maxNormalFormSize);
        }
        long h;
        synchronized (NativeLock.MONITOR) {
            h = nAllocPacked(terminology.elements(), maxNormalFormSize);
        }
        if (h == 0) {
            throw new IllegalStateException("the engine could not build a reasoner");
        }
        return h;
    }

    private Reasoner(long h, PackedTerminology terminology) {
        for (long i : terminology.individuals()) {
            types.put(i, 1L);
        }
        handle = h;
        top = terminology.top();
        bottom = terminology.bottom();
        cleanable = NativeLock.CLEANER.register(this, new Release(h));
    }

    /** The handle of the top concept. */
    public long top() {
        return top;
    }

    /** The handle of the bottom concept. */
    public long bottom() {
        return bottom;
    }

    /** Releases the reasoner and everything it owns; its views become unusable. A second call does nothing. */
    @Override
    public void close() {
        synchronized (NativeLock.MONITOR) {
            if (!closed) {
                closed = true;
                cleanable.clean();
            }
        }
    }

    /** Whether the reasoner was closed. */
    public boolean isClosed() {
        synchronized (NativeLock.MONITOR) {
            return closed;
        }
    }

    // Checks; the callers hold the lock.

    private long live() {
        if (closed) {
            throw new IllegalStateException("the reasoner was closed");
        }
        return handle;
    }

    void checkView(Long individual, long epoch) {
        if (closed) {
            throw new IllegalStateException("the reasoner that owns this description was closed");
        }
        if (individual != null && !Objects.equals(individualEpochs.get(individual), epoch)) {
            throw new IllegalStateException("individual " + individual
                                            + " was unloaded or replaced since its description was read");
        }
    }

    private long concept(long c) {
        long r = live();
        if (!concepts.contains(c)) {
            if (Native.classGetDesc(r, c) == 0) {
                throw new IllegalArgumentException("concept " + c + " is not a concept of this reasoner");
            }
            concepts.add(c);
        }
        return c;
    }

    /** The normal form of a loaded individual. */
    private long individualDescriptionHandle(long i) {
        long d = Native.individualGetDesc(live(), i);
        if (d == 0) {
            throw new IllegalArgumentException("individual " + i + " is not loaded in this reasoner");
        }
        return d;
    }

    private long individual(long i) {
        individualDescriptionHandle(i);
        return i;
    }

    private SemanticDescription individualView(long i, long d) {
        long epoch = individualEpochs.computeIfAbsent(i, k -> nextEpoch++);
        return SemanticDescription.view(this, d, i, epoch);
    }

    private static long type(long t) {
        if (t < 0 || t > 255) {
            throw new IllegalArgumentException("type " + t + " is outside 0 to 255");
        }
        return t;
    }

    private static Set<Long> set(long[] handles) {
        Set<Long> out = new LinkedHashSet<>();
        if (handles != null) {
            for (long h : handles) {
                out.add(h);
            }
        }
        return Collections.unmodifiableSet(out);
    }

    private static double penalty(long bits) {
        return Double.longBitsToDouble(bits);
    }

    /**
     * A result of a service on normal forms: made of their parts, it is taken
     * as this reasoner's normal form when passed on (as the engine's own
     * ranking passes what contraction keeps to abduction), not normalized
     * again. Caller holds the lock.
     */
    private SemanticDescription result(long handle) {
        SemanticDescription d = SemanticDescription.owned(handle);
        d.normalizedBy(this);
        return d;
    }

    private AbductionResult abduction(long[] r) {
        return new AbductionResult(result(r[0]), penalty(r[1]));
    }

    private ContractionResult contraction(long[] r) {
        return new ContractionResult(result(r[0]), result(r[1]), penalty(r[2]));
    }

    private CoveringResult covering(long[] r) {
        long[] a = r.clone();
        SemanticDescription uncovered = result(a[0]);
        Map<Long, SemanticDescription> selected = new LinkedHashMap<>();
        for (int i = 1; i + 1 < a.length; i += 2) {
            selected.put(a[i], individualView(a[i], a[i + 1]));
        }
        return new CoveringResult(selected, uncovered);
    }

    // Terminology and classification.

    /**
     * Classifies the terminology unless it is already classified.
     *
     * @throws java.util.concurrent.CancellationException when {@link #interrupt()}
     *     stopped it: the reasoner stays usable and unclassified
     */
    public void classify() {
        synchronized (NativeLock.MONITOR) {
            Native.classify(live());
        }
    }

    /**
     * Asks the classification or ranking running on this reasoner in another
     * thread, or the next one to start, to stop at its next safe point: it
     * throws {@link java.util.concurrent.CancellationException} and leaves the
     * reasoner usable. Takes no lock, so it may be called while that call
     * holds the binding's; not after {@link #close()}.
     */
    public void interrupt() {
        Reasoner.nInterrupt(live());
    }

    /** Whether the terminology has been classified. */
    public boolean isClassified() {
        synchronized (NativeLock.MONITOR) {
            return Native.isClassified(live());
        }
    }

    /** Whether no named concept is unsatisfiable. */
    public boolean isCoherent() {
        synchronized (NativeLock.MONITOR) {
            return Native.isCoherent(live());
        }
    }

    /** The normal form of a concept, as a read-only view valid while the reasoner is open. */
    public SemanticDescription conceptDescription(long concept) {
        synchronized (NativeLock.MONITOR) {
            concept(concept);
            return SemanticDescription.conceptView(this, Native.classGetDesc(handle, concept));
        }
    }

    /** Every concept with its normal form (read-only views), in the knowledge base's order. */
    public Map<Long, SemanticDescription> tbox() {
        synchronized (NativeLock.MONITOR) {
            long[] pairs = Native.getTBox(live());
            Map<Long, SemanticDescription> out = new LinkedHashMap<>();
            for (int i = 0; i + 1 < pairs.length; i += 2) {
                concepts.add(pairs[i]);
                out.put(pairs[i], SemanticDescription.conceptView(this, pairs[i + 1]));
            }
            return Collections.unmodifiableMap(out);
        }
    }

    /** Whether the concept is satisfiable. */
    public boolean isSatisfiable(long concept) {
        synchronized (NativeLock.MONITOR) {
            return Native.classIsSatisfiable(handle, concept(concept));
        }
    }

    /** Whether {@code subsumer} subsumes {@code subsumee}, by structural subsumption of their normal forms. */
    public boolean subsumes(long subsumer, long subsumee) {
        synchronized (NativeLock.MONITOR) {
            return Native.classSubsumes(handle, concept(subsumer), concept(subsumee));
        }
    }

    /**
     * The concepts the taxonomy places below the concept: the direct ones, or
     * all of them, each once. Classifies first if needed. Only the
     * representative of each node is listed.
     */
    public Set<Long> subClasses(long concept, boolean direct) {
        synchronized (NativeLock.MONITOR) {
            return set(Native.getSubClasses(handle, concept(concept), direct));
        }
    }

    /** The concepts the taxonomy places above the concept, direct or all, each once. */
    public Set<Long> superClasses(long concept, boolean direct) {
        synchronized (NativeLock.MONITOR) {
            return set(Native.getSuperClasses(handle, concept(concept), direct));
        }
    }

    /** The concepts of the concept's taxonomy node, its representative first (the concept itself among them). */
    public Set<Long> equivalentClasses(long concept) {
        synchronized (NativeLock.MONITOR) {
            return set(Native.equivalentClasses(handle, concept(concept)));
        }
    }

    // Individuals.

    /** The normal form of a loaded individual, as a view valid until it is unloaded or replaced. */
    public SemanticDescription individualDescription(long individual) {
        synchronized (NativeLock.MONITOR) {
            return individualView(individual, individualDescriptionHandle(individual));
        }
    }

    /** Every loaded individual with its normal form (views), in the knowledge base's order. */
    public Map<Long, SemanticDescription> abox() {
        synchronized (NativeLock.MONITOR) {
            return individualViews(Native.getABox(live()));
        }
    }

    /** The loaded individuals whose type shares a bit with {@code type}, with their normal forms (views). */
    public Map<Long, SemanticDescription> individuals(long type) {
        synchronized (NativeLock.MONITOR) {
            return individualViews(Native.getIndividuals(live(), type(type)));
        }
    }

    private Map<Long, SemanticDescription> individualViews(long[] pairs) {
        Map<Long, SemanticDescription> out = new LinkedHashMap<>();
        for (int i = 0; i + 1 < pairs.length; i += 2) {
            out.put(pairs[i], individualView(pairs[i], pairs[i + 1]));
        }
        return Collections.unmodifiableMap(out);
    }

    /**
     * Loads an individual with a copy of the description (which stays the
     * caller's) and a type of 0 to 255; an individual loaded before under the
     * handle is replaced, and views of its old description become unusable.
     */
    public void loadIndividual(long individual, SemanticDescription description, long type) {
        synchronized (NativeLock.MONITOR) {
            long r = live();
            long d = SemanticDescription.live(description, "description");
            type(type);
            long copy = SemanticDescription.Native.copy(d);
            if (copy == 0) {
                throw new OutOfMemoryError("the engine could not copy the description");
            }
            Native.loadIndividual(r, individual, copy, type);
            individualEpochs.put(individual, nextEpoch++);
            types.put(individual, type);
        }
    }

    /** Loads an individual with the given description and type. */
    public void loadIndividual(long individual, DescriptionContent description, long type) {
        try (SemanticDescription d = SemanticDescription.of(description)) {
            loadIndividual(individual, d, type);
        }
    }

    /** Loads every individual the provider lists, with the type; loaded ones under the same handles are replaced. */
    public void loadIndividuals(AxiomProvider provider, long type) {
        Objects.requireNonNull(provider, "provider");
        synchronized (NativeLock.MONITOR) {
            long r = live();
            type(type);
            RecordingProvider recording = new RecordingProvider(provider);
            Native.loadIndividuals(r, recording, type);
            for (long i : recording.individuals()) {
                individualEpochs.put(i, nextEpoch++);
                types.put(i, type);
            }
        }
    }

    /** Sets the type of a loaded individual. */
    public void tellIndividualType(long individual, long type) {
        synchronized (NativeLock.MONITOR) {
            Native.tellIndividualType(handle, individual(individual), type(type));
            types.put(individual, type);
        }
    }

    /** Unloads an individual; views of its description become unusable. */
    public void unloadIndividual(long individual) {
        synchronized (NativeLock.MONITOR) {
            Native.unloadIndividual(handle, individual(individual));
            individualEpochs.remove(individual);
            types.remove(individual);
        }
    }

    /**
     * Unloads every individual whose type shares a bit with {@code type}; returns their handles.
     * Throws {@link OutOfMemoryError} when the engine has no room for the list, and then unloads none.
     */
    public Set<Long> unloadIndividuals(long type) {
        synchronized (NativeLock.MONITOR) {
            Set<Long> removed = set(Native.unloadIndividuals(live(), type(type)));
            removed.forEach(individualEpochs::remove);
            removed.forEach(types::remove);
            return removed;
        }
    }

    /** Whether the individual's description is satisfiable. */
    public boolean isConsistent(long individual) {
        synchronized (NativeLock.MONITOR) {
            return Native.individualIsConsistent(handle, individual(individual));
        }
    }

    /** Whether the first individual's description subsumes the second's. */
    public boolean individualSubsumes(long subsumer, long subsumee) {
        synchronized (NativeLock.MONITOR) {
            return Native.individualSubsumes(handle, individual(subsumer), individual(subsumee));
        }
    }

    /** Whether the individual is an instance of the concept. */
    public boolean isInstance(long individual, long concept) {
        synchronized (NativeLock.MONITOR) {
            individual(individual);
            return Native.individualIsInstance(handle, individual, concept(concept));
        }
    }

    /** Whether a supply and a demand individual can hold together (no clash). */
    public boolean isCompatible(long supply, long demand) {
        synchronized (NativeLock.MONITOR) {
            return Native.individualIsCompatible(handle, individual(supply), individual(demand));
        }
    }

    /** What the supply individual lacks to satisfy the demand individual, with the penalty. */
    public AbductionResult abduction(long supply, long demand) {
        synchronized (NativeLock.MONITOR) {
            return abduction(Native.individualAbduction(handle, individual(supply), individual(demand)));
        }
    }

    /** What the supply individual offers beyond the demand individual, with the penalty. */
    public AbductionResult bonus(long supply, long demand) {
        synchronized (NativeLock.MONITOR) {
            return abduction(Native.individualBonus(handle, individual(supply), individual(demand)));
        }
    }

    /** What the demand individual keeps and gives up against the supply individual. */
    public ContractionResult contraction(long supply, long demand) {
        synchronized (NativeLock.MONITOR) {
            return contraction(Native.individualContraction(handle, individual(supply), individual(demand)));
        }
    }

    /** The request individual's description covered by the loaded individuals of type bit 0 (itself included). */
    public CoveringResult covering(long request) {
        synchronized (NativeLock.MONITOR) {
            return covering(Native.individualCovering(handle, individual(request)));
        }
    }

    /**
     * The request individual's description covered by the other loaded
     * individuals of type bit 0: the request takes no part as a candidate.
     */
    public CoveringResult coveringByOthers(long request) {
        synchronized (NativeLock.MONITOR) {
            individual(request);
            long t = types.getOrDefault(request, 1L);
            if ((t & 1) == 0) {
                return covering(Native.individualCovering(handle, request));
            }
            Native.tellIndividualType(handle, request, t & ~1L);
            try {
                return covering(Native.individualCovering(handle, request));
            } finally {
                Native.tellIndividualType(handle, request, t);
            }
        }
    }

    /** The type of a loaded individual (1 for those loaded with the reasoner). */
    public long typeOf(long individual) {
        synchronized (NativeLock.MONITOR) {
            individual(individual);
            return types.getOrDefault(individual, 1L);
        }
    }

    /** What the first individual has beyond the second. */
    public SemanticDescription difference(long first, long second) {
        synchronized (NativeLock.MONITOR) {
            return SemanticDescription.owned(
                    Native.individualDifference(handle, individual(first), individual(second)));
        }
    }

    /** The largest abduction penalty the individual's description can give as a demand. */
    public double maxPenalty(long individual) {
        synchronized (NativeLock.MONITOR) {
            return Native.individualMaxPenalty(handle, individual(individual));
        }
    }

    // Descriptions. The services expect normal forms: views of the reasoner's
    // descriptions, or the caller's after normalize.

    private static long editable(SemanticDescription d) {
        long h = SemanticDescription.live(d, "description");
        if (d.isView()) {
            throw new UnsupportedOperationException("a description the reasoner owns is read-only; copy it first");
        }
        return h;
    }

    /**
     * Unfolds the caller's description against the terminology and brings it
     * to normal form, in place; the description records that it is in this
     * reasoner's normal form until it is edited.
     */
    public void normalize(SemanticDescription description) {
        synchronized (NativeLock.MONITOR) {
            Native.descNormalize(live(), editable(description));
            description.normalizedBy(this);
        }
    }

    /** Folds the caller's description back to named concepts, in place (it is then no normal form). */
    public void fold(SemanticDescription description) {
        synchronized (NativeLock.MONITOR) {
            Native.descFold(live(), editable(description));
            description.normalizedBy(null);
        }
    }

    /**
     * A description argument of a description service in this reasoner's
     * normal form: the description itself when it is in it, otherwise a
     * normalized native copy, freed on close. The services answer on normal
     * forms only, and would otherwise answer wrongly without a sign (a
     * penalty counted on names whose definitions were never unfolded). The
     * caller's description is left as it is. Caller holds the lock.
     */
    private final class Normal implements AutoCloseable {
        final long handle;
        private final boolean copied;

        Normal(SemanticDescription d, String name) {
            long h = SemanticDescription.live(d, name);
            copied = !d.isNormalizedFor(Reasoner.this);
            if (copied) {
                long c = SemanticDescription.Native.copy(h);
                if (c == 0) {
                    throw new OutOfMemoryError("the engine could not allocate a description");
                }
                Native.descNormalize(live(), c);
                h = c;
            }
            handle = h;
        }

        @Override
        public void close() {
            if (copied) {
                SemanticDescription.Native.free(handle);
            }
        }
    }

    /**
     * The description in this reasoner's normal form: itself when it is in
     * it, else a normalized copy, which the caller closes.
     */
    SemanticDescription normalForm(SemanticDescription d) {
        synchronized (NativeLock.MONITOR) {
            if (d.isNormalizedFor(this)) {
                return d;
            }
            SemanticDescription copy = d.copy();
            normalize(copy);
            return copy;
        }
    }

    /**
     * The names that {@link SemanticDescription#toString} of this reasoner's
     * views and {@link #render} use: concept and role handles to names; null
     * (the default) leaves handles as numbers.
     */
    public void setNames(LongFunction<String> names) {
        synchronized (NativeLock.MONITOR) {
            this.names = names;
        }
    }

    /** The names given with {@link #setNames}, or null. */
    public LongFunction<String> names() {
        synchronized (NativeLock.MONITOR) {
            return names;
        }
    }

    /** The description on one line with this reasoner's names ({@link DescriptionText}). */
    public String render(SemanticDescription description) {
        LongFunction<String> n = names();
        return description.content().render(n != null ? n : h -> null);
    }

    /** Whether a description is satisfiable (normalized on the caller's behalf when it is not yet). */
    public boolean isSatisfiable(SemanticDescription description) {
        synchronized (NativeLock.MONITOR) {
            try (Normal d = new Normal(description, "description")) {
                return Native.descIsSatisfiable(live(), d.handle);
            }
        }
    }

    /** Whether the first description subsumes the second (both normalized on the caller's behalf as needed). */
    public boolean subsumes(SemanticDescription subsumer, SemanticDescription subsumee) {
        synchronized (NativeLock.MONITOR) {
            try (Normal a = new Normal(subsumer, "subsumer"); Normal b = new Normal(subsumee, "subsumee")) {
                return Native.descSubsumes(live(), a.handle, b.handle);
            }
        }
    }

    /**
     * Whether a supply and a demand description can hold together. A demand in
     * bottom form is compatible only with a supply in bottom form; a supply in
     * bottom form meets none of the clash tests and passes.
     */
    public boolean isCompatible(SemanticDescription supply, SemanticDescription demand) {
        synchronized (NativeLock.MONITOR) {
            try (Normal s = new Normal(supply, "supply"); Normal d = new Normal(demand, "demand")) {
                return Native.descIsCompatible(live(), s.handle, d.handle);
            }
        }
    }

    /** What the supply lacks to satisfy the demand, with the penalty. */
    public AbductionResult abduction(SemanticDescription supply, SemanticDescription demand) {
        synchronized (NativeLock.MONITOR) {
            try (Normal s = new Normal(supply, "supply"); Normal d = new Normal(demand, "demand")) {
                return abduction(Native.descAbduction(s.handle, d.handle));
            }
        }
    }

    /** What the supply offers beyond the demand, with the penalty. */
    public AbductionResult bonus(SemanticDescription supply, SemanticDescription demand) {
        synchronized (NativeLock.MONITOR) {
            try (Normal s = new Normal(supply, "supply"); Normal d = new Normal(demand, "demand")) {
                return abduction(Native.descBonus(live(), s.handle, d.handle));
            }
        }
    }

    /** What the demand keeps and gives up against the supply, with the penalty. */
    public ContractionResult contraction(SemanticDescription supply, SemanticDescription demand) {
        synchronized (NativeLock.MONITOR) {
            try (Normal s = new Normal(supply, "supply"); Normal d = new Normal(demand, "demand")) {
                return contraction(Native.descContraction(live(), s.handle, d.handle));
            }
        }
    }

    /** The request covered by the loaded individuals of type bit 0. */
    public CoveringResult covering(SemanticDescription request) {
        synchronized (NativeLock.MONITOR) {
            try (Normal d = new Normal(request, "request")) {
                return covering(Native.descCovering(live(), d.handle));
            }
        }
    }

    /** What the first description has beyond the second. */
    public SemanticDescription difference(SemanticDescription first, SemanticDescription second) {
        synchronized (NativeLock.MONITOR) {
            try (Normal a = new Normal(first, "first"); Normal b = new Normal(second, "second")) {
                return SemanticDescription.owned(Native.descDifference(live(), a.handle, b.handle));
            }
        }
    }

    /** The ranking native for {@link Matchmaker}, for a request description; every offer must be loaded. */
    long[] rank(SemanticDescription request, long[] offers, int k, int threads, long flags) {
        synchronized (NativeLock.MONITOR) {
            long r = live();
            try (Normal d = new Normal(request, "request")) {
                return ranked(r, d.handle, Native.RANK_DESCRIPTION, offers, k, threads, flags);
            }
        }
    }

    /** The same for a request individual or concept ({@code kind}), which the native checks. */
    long[] rank(long request, long kind, long[] offers, int k, int threads, long flags) {
        synchronized (NativeLock.MONITOR) {
            return ranked(live(), request, kind, offers, k, threads, flags);
        }
    }

    private static long[] ranked(long r, long request, long kind, long[] offers, int k, int threads, long flags) {
        long[] out = Native.rank(r, request, kind, offers, k, threads, flags);
        if (out[0] == -1) {
            throw new IllegalArgumentException(kind == Native.RANK_CONCEPT
                ? "concept " + request + " is not a concept of this reasoner"
                : "individual " + request + " is not loaded in this reasoner");
        }
        if (out[0] == -2) {
            throw new IllegalArgumentException("individual " + offers[(int) out[1]] + " is not loaded in this reasoner");
        }
        return out;
    }

    /** The largest abduction penalty the description can give as a demand, on its normal form. */
    public double maxPenalty(SemanticDescription description) {
        synchronized (NativeLock.MONITOR) {
            try (Normal d = new Normal(description, "description")) {
                return Native.descMaxPenalty(d.handle);
            }
        }
    }
}
