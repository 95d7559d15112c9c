package com.velqor.marvolt.cli;

import com.velqor.marvolt.Reasoner;
import picocli.CommandLine.Option;

/** The bound on a normal form's size, for the commands that build a reasoner. */
final class NormalFormBound {
    @Option(names = "--max-normal-form", paramLabel = "N",
        description = "Stop, with exit code 3, when the normal form of a class or individual would hold more "
            + "than N constituents, counted at every depth (default: ${DEFAULT-VALUE}).")
    long max = Reasoner.DEFAULT_MAX_NORMAL_FORM_SIZE;
}
