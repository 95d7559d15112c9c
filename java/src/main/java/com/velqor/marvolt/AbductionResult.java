package com.velqor.marvolt;

/**
 * What a supply lacks to satisfy a demand (abduction), or what it offers
 * beyond it (bonus), with the penalty. The result owns its description:
 * closing the result closes it.
 */
public record AbductionResult(SemanticDescription hypothesis, double penalty) implements AutoCloseable {
    @Override
    public void close() {
        hypothesis.close();
    }
}
