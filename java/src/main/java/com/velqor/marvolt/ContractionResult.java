package com.velqor.marvolt;

/**
 * A demand split against a supply that conflicts with it: what it can keep,
 * what it must give up, and the penalty of giving that up. The result owns
 * both descriptions: closing it closes them.
 */
public record ContractionResult(SemanticDescription keep, SemanticDescription giveUp, double penalty)
        implements AutoCloseable {
    @Override
    public void close() {
        keep.close();
        giveUp.close();
    }
}
