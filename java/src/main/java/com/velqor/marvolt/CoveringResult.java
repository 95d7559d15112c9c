package com.velqor.marvolt;

import java.util.Map;

/**
 * A request covered greedily by individuals: the chosen individuals, in the
 * engine's order, each with its description (a read-only view owned by the
 * reasoner), and the part of the request that none of them covers. The result
 * owns the uncovered rest: closing it closes that description.
 */
public record CoveringResult(Map<Long, SemanticDescription> selected, SemanticDescription uncovered)
        implements AutoCloseable {
    public CoveringResult {
        selected = java.util.Collections.unmodifiableMap(new java.util.LinkedHashMap<>(selected));
    }

    @Override
    public void close() {
        uncovered.close();
    }
}
