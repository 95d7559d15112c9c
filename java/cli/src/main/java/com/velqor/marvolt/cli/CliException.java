package com.velqor.marvolt.cli;

/**
 * A failure the tool reports as one line on standard error, with the exit
 * code that tells a script what went wrong.
 */
final class CliException extends RuntimeException {
    /** Wrong options or arguments. */
    static final int USAGE = 2;
    /** An ontology that cannot be read or parsed, or of which nothing maps. */
    static final int INPUT = 3;
    /** An IRI or name that the ontology does not hold. */
    static final int UNKNOWN_IRI = 4;
    /** Match or cover with no offer to rank or to cover with. */
    static final int NO_OFFERS = 5;

    private final int exitCode;

    CliException(int exitCode, String message) {
        super(message, null, false, false);
        this.exitCode = exitCode;
    }

    int exitCode() {
        return exitCode;
    }
}
