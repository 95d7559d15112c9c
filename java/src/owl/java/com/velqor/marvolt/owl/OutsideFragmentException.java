package com.velqor.marvolt.owl;

/** A class expression or axiom uses a construct outside the engine's fragment; the message says which. */
public final class OutsideFragmentException extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;

    public OutsideFragmentException(String reason) {
        super(reason);
    }
}
