package com.velqor.marvolt;

import java.lang.ref.Cleaner;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * A native semantic description.
 *
 * <p>An instance either belongs to its user, who closes it (a {@link Cleaner}
 * releases one that was never closed), or is a read-only view of a description
 * a {@link Reasoner} owns: a concept's or an individual's normal form. Closing
 * a view does nothing; editing one throws {@link UnsupportedOperationException}.
 * A description used after it was closed, or a view used after its reasoner
 * was closed or its individual unloaded or replaced, throws
 * {@link IllegalStateException}. Instances are safe to share between threads;
 * every native call is serialized.
 *
 * <p>The nested {@link Native} class is the unchecked layer beneath: natives
 * one to one on raw handles. A handle from {@code alloc}, {@code copy} or an
 * inference belongs to the caller, who releases it with {@code free};
 * descriptions handed out by a reasoner belong to it.
 */
public class SemanticDescription implements AutoCloseable {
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

    // The instance API. All state below is guarded by NativeLock.MONITOR.

    private static final long NO_INDIVIDUAL = Long.MIN_VALUE;

    private final long handle;
    private final Reasoner owner;
    private final long individual;
    private final long epoch;
    private final Cleaner.Cleanable cleanable;
    private boolean closed;
    /**
     * The reasoner whose normal form this description is in, or null: set by
     * {@link Reasoner#normalize} and for views, kept by copies, dropped by
     * every edit. The reasoner's description services normalize a copy of a
     * description not in its normal form on the caller's behalf.
     */
    private Reasoner normalizedBy;

    /** Releases an owned description that was never closed. */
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

    private SemanticDescription(long handle, Reasoner owner, long individual, long epoch) {
        this.handle = handle;
        this.owner = owner;
        this.normalizedBy = owner;
        this.individual = individual;
        this.epoch = epoch;
        this.cleanable = owner == null ? NativeLock.CLEANER.register(this, new Release(handle)) : null;
    }

    /** A new empty description (the top concept) that belongs to the caller. */
    public SemanticDescription() {
        this(allocated(), null, NO_INDIVIDUAL, 0);
    }

    private static long allocated() {
        synchronized (NativeLock.MONITOR) {
            return adopted(nAlloc());
        }
    }

    private static long adopted(long handle) {
        if (handle == 0) {
            throw new OutOfMemoryError("the engine could not allocate a description");
        }
        return handle;
    }

    /** Takes ownership of a new description a native returned. Caller holds the lock. */
    static SemanticDescription owned(long handle) {
        return new SemanticDescription(adopted(handle), null, NO_INDIVIDUAL, 0);
    }

    /** A view of a description the reasoner owns; for an individual's, valid while its entry lasts. */
    static SemanticDescription view(Reasoner owner, long handle, long individual, long epoch) {
        return new SemanticDescription(handle, owner, individual, epoch);
    }

    /** A view of a concept's description, valid while the reasoner is open. */
    static SemanticDescription conceptView(Reasoner owner, long handle) {
        return new SemanticDescription(handle, owner, NO_INDIVIDUAL, 0);
    }

    /** A new description with the given content, belonging to the caller. */
    public static SemanticDescription of(DescriptionContent content) {
        Objects.requireNonNull(content, "content");
        synchronized (NativeLock.MONITOR) {
            long h = adopted(nAlloc());
            try {
                fill(h, content);
            } catch (RuntimeException | Error e) {
                nFree(h);
                throw e;
            }
            return owned(h);
        }
    }

    private static void fill(long h, DescriptionContent c) {
        for (long a : c.atoms()) {
            nAddAtomic(h, a);
        }
        for (long n : c.negated()) {
            nAddNegated(h, n);
        }
        for (DescriptionContent.Restriction r : c.atLeast()) {
            DescriptionBuilder.checkCardinality(r.cardinality());
            nAddGtRole(h, r.role(), r.cardinality());
        }
        for (DescriptionContent.Restriction r : c.atMost()) {
            DescriptionBuilder.checkCardinality(r.cardinality());
            nAddLtRole(h, r.role(), r.cardinality());
        }
        for (DescriptionContent.Universal u : c.universals()) {
            long f = adopted(nAlloc());
            try {
                fill(f, u.filler());
                nAddUvRole(h, u.role(), f);
            } finally {
                nFree(f);
            }
        }
    }

    /** A builder of descriptions. */
    public static DescriptionBuilder builder() {
        return new DescriptionBuilder();
    }

    /**
     * The native handle after the checks that it is still usable. Caller holds the lock.
     *
     * @throws IllegalStateException if closed, or a view that is no longer valid
     */
    long live() {
        if (closed) {
            throw new IllegalStateException("the description was closed");
        }
        if (owner != null) {
            owner.checkView(individual == NO_INDIVIDUAL ? null : individual, epoch);
        }
        return handle;
    }

    /** The live handle of an argument. Caller holds the lock. */
    static long live(SemanticDescription d, String name) {
        return Objects.requireNonNull(d, name).live();
    }

    /** Whether this is a read-only view of a description a reasoner owns. */
    public boolean isView() {
        return owner != null;
    }

    /** Whether the description can no longer be used: closed, or a view gone stale. */
    public boolean isClosed() {
        synchronized (NativeLock.MONITOR) {
            try {
                live();
                return false;
            } catch (IllegalStateException e) {
                return true;
            }
        }
    }

    /** Releases an owned description; a second call, or a call on a view, does nothing. */
    @Override
    public void close() {
        synchronized (NativeLock.MONITOR) {
            if (owner != null || closed) {
                return;
            }
            closed = true;
            cleanable.clean();
        }
    }

    /** A new copy that belongs to the caller (also of a view), in the same normal form. */
    public SemanticDescription copy() {
        synchronized (NativeLock.MONITOR) {
            SemanticDescription copy = owned(nCopy(live()));
            copy.normalizedBy = normalizedBy;
            return copy;
        }
    }

    /**
     * Whether the description is in the reasoner's normal form: a view of the
     * reasoner's, a description it normalized, or a copy of one, not edited
     * since.
     */
    public boolean isNormalizedFor(Reasoner reasoner) {
        synchronized (NativeLock.MONITOR) {
            return reasoner != null && normalizedBy == reasoner;
        }
    }

    /** Records that the reasoner brought the description to its normal form (null: edited). Caller holds the lock. */
    void normalizedBy(Reasoner reasoner) {
        normalizedBy = reasoner;
    }

    /** The constituents, read out as Java values. */
    public DescriptionContent content() {
        synchronized (NativeLock.MONITOR) {
            return read(live());
        }
    }

    private static DescriptionContent read(long h) {
        List<Long> atoms = longs(nGetAtomics(h));
        List<Long> negated = longs(nGetNegated(h));
        List<DescriptionContent.Restriction> gts = restrictions(nGetGtRoles(h));
        List<DescriptionContent.Restriction> lts = restrictions(nGetLtRoles(h));
        List<DescriptionContent.Universal> uvs = new ArrayList<>();
        long[] pairs = nGetUvRoles(h);
        if (pairs != null) {
            for (int i = 0; i + 1 < pairs.length; i += 2) {
                uvs.add(new DescriptionContent.Universal(pairs[i], read(pairs[i + 1])));
            }
        }
        return new DescriptionContent(atoms, negated, gts, lts, uvs);
    }

    private static List<Long> longs(long[] a) {
        List<Long> out = new ArrayList<>(a == null ? 0 : a.length);
        if (a != null) {
            for (long v : a) {
                out.add(v);
            }
        }
        return out;
    }

    private static List<DescriptionContent.Restriction> restrictions(long[] a) {
        List<DescriptionContent.Restriction> out = new ArrayList<>();
        if (a != null) {
            for (int i = 0; i + 1 < a.length; i += 2) {
                out.add(new DescriptionContent.Restriction(a[i], a[i + 1]));
            }
        }
        return out;
    }

    private long editable() {
        long h = live();
        if (owner != null) {
            throw new UnsupportedOperationException("a description the reasoner owns is read-only; copy it first");
        }
        normalizedBy = null;
        return h;
    }

    /** Adds the atomic concept. */
    public SemanticDescription addAtom(long concept) {
        synchronized (NativeLock.MONITOR) {
            nAddAtomic(editable(), concept);
        }
        return this;
    }

    /** Adds the negation of the atomic concept. */
    public SemanticDescription addNegated(long concept) {
        synchronized (NativeLock.MONITOR) {
            nAddNegated(editable(), concept);
        }
        return this;
    }

    /** Adds at least n fillers of the role; the larger number wins, 0 adds nothing. */
    public SemanticDescription addAtLeast(long role, long n) {
        DescriptionBuilder.checkCardinality(n);
        synchronized (NativeLock.MONITOR) {
            nAddGtRole(editable(), role, n);
        }
        return this;
    }

    /** Adds at most n fillers of the role; the smaller number wins, {@link DescriptionBuilder#UNBOUNDED} adds nothing. */
    public SemanticDescription addAtMost(long role, long n) {
        DescriptionBuilder.checkCardinality(n);
        synchronized (NativeLock.MONITOR) {
            nAddLtRole(editable(), role, n);
        }
        return this;
    }

    /** Adds: every filler of the role satisfies {@code filler} (copied; it stays the caller's). */
    public SemanticDescription addAll(long role, SemanticDescription filler) {
        synchronized (NativeLock.MONITOR) {
            long f = live(filler, "filler");
            nAddUvRole(editable(), role, f);
        }
        return this;
    }

    /** Adds every constituent of {@code other}, which is left unchanged. */
    public SemanticDescription and(SemanticDescription other) {
        synchronized (NativeLock.MONITOR) {
            long o = live(other, "other");
            nIntersect(editable(), o);
        }
        return this;
    }

    /** The largest abduction penalty this description can give as a demand. */
    public double maxPenalty() {
        synchronized (NativeLock.MONITOR) {
            return Reasoner.Native.descMaxPenalty(live());
        }
    }

    /**
     * Abduction without a reasoner: what {@code supply} lacks to satisfy
     * {@code demand}, with its penalty. Both must be in normal form (here
     * nothing can bring them there); {@link Reasoner#abduction} normalizes
     * them on the caller's behalf.
     */
    public static AbductionResult abduce(SemanticDescription supply, SemanticDescription demand) {
        synchronized (NativeLock.MONITOR) {
            long s = live(supply, "supply");
            long d = live(demand, "demand");
            long[] r = Reasoner.Native.descAbduction(s, d);
            return new AbductionResult(owned(r[0]), Double.longBitsToDouble(r[1]));
        }
    }

    /** The content, for reading; a closed or stale description says so. */
    @Override
    public String toString() {
        synchronized (NativeLock.MONITOR) {
            if (isClosed()) {
                return "SemanticDescription[closed]";
            }
            if (owner != null && owner.names() != null) {
                return "view " + content().render(owner.names());
            }
            return (owner != null ? "view " : "") + content();
        }
    }
}
