package com.velqor.marvolt;

/** Turns entity handles into text: the full text and a short form. */
public interface StringProvider {
    /** The full text of an entity handle. */
    String getString(long entityPtr);

    /** The short text of an entity handle. */
    String getShortString(long entityPtr);
}
