package com.velqor.marvolt;

/**
 * A normal form passed the reasoner's bound on its size.
 *
 * <p>Unfolding a concept's, an individual's or a description's names can make
 * its normal form far larger than the terminology; each reasoner bounds the
 * constituents of one normal form (by default
 * {@link Reasoner#DEFAULT_MAX_NORMAL_FORM_SIZE}, or the bound given to its
 * constructor). The call that reached the bound stopped, and the engine freed
 * what it had built: the constructor builds no reasoner, any other call gives
 * no result. The concept or individual named here is refused from then on,
 * and so is every request whose unfolding reaches it (an individual loaded
 * again under its handle starts afresh).
 */
public class NormalFormTooLargeException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** What passed the bound. */
    public enum Subject {
        /** A concept of the terminology, named by {@link #entity()}. */
        CONCEPT,
        /** A loaded individual, named by {@link #entity()}. */
        INDIVIDUAL,
        /** A description of the caller's ({@link #entity()} is 0). */
        DESCRIPTION
    }

    private final Subject subject;
    private final long entity;
    private final long size;
    private final long limit;

    /** Thrown by the native layer: the engine's subject code (1 concept, 2 individual, 3 description). */
    NormalFormTooLargeException(int subject, long entity, long size, long limit) {
        this(subject == 1 ? Subject.CONCEPT : subject == 2 ? Subject.INDIVIDUAL : Subject.DESCRIPTION, entity, size,
             limit, null);
    }

    /**
     * The same failure with the entity named by the caller (for instance by
     * its IRI); {@code name} null names it by its handle.
     */
    public NormalFormTooLargeException(Subject subject, long entity, long size, long limit, String name) {
        super(message(subject, entity, size, limit, name));
        this.subject = subject;
        this.entity = entity;
        this.size = size;
        this.limit = limit;
    }

    private static String message(Subject subject, long entity, long size, long limit, String name) {
        String what = switch (subject) {
            case CONCEPT -> "concept " + (name != null ? name : Long.toString(entity));
            case INDIVIDUAL -> "individual " + (name != null ? name : Long.toString(entity));
            case DESCRIPTION -> "a description";
        };
        return "the normal form of " + what + " passed the limit of " + limit + " constituents (" + size
                + " when it stopped)";
    }

    /** Whose normal form passed the bound. */
    public Subject subject() {
        return subject;
    }

    /** The handle of the concept or individual (0 for a description). */
    public long entity() {
        return entity;
    }

    /** The constituents its normal form had reached when the work stopped (above the limit). */
    public long size() {
        return size;
    }

    /** The bound in force. */
    public long limit() {
        return limit;
    }
}
