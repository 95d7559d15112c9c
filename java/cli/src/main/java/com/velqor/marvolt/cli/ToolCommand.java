package com.velqor.marvolt.cli;

import com.velqor.marvolt.owl.MappingOptions;
import java.io.PrintWriter;
import java.util.concurrent.Callable;
import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.ParentCommand;

/** What every command of the tool shares: the ontology it reads, and the tool's streams. */
abstract class ToolCommand implements Callable<Integer> {
    @ParentCommand
    Marvolt tool;

    @Mixin
    OntologyArgument ontology;

    @Option(names = "--approximate",
        description = "Read axioms just outside the fragment through sound approximations (each one reported "
            + "by 'marvolt check --approximate') instead of leaving them out.")
    boolean approximate;

    /** The workspace {@link #open} gave, which names what a failure of the command is about. */
    Workspace workspace;

    /** Reads and maps the command's ontology, with approximations when asked for. */
    Workspace open(Progress progress) {
        return open(progress, null);
    }

    /** The same, its reasoner bounding each normal form (the default bound when null). */
    Workspace open(Progress progress, NormalFormBound bound) {
        if (bound != null && bound.max <= 0) {
            throw usageError("--max-normal-form must be positive, not " + bound.max);
        }
        workspace = Workspace.open(ontology.file, progress, approximate ? MappingOptions.APPROXIMATE : MappingOptions.EXACT);
        if (bound != null) {
            workspace.maxNormalForm(bound.max);
        }
        return workspace;
    }

    /** This command's own command line, the one its usage errors name. */
    CommandLine commandLine() {
        return tool.commandLine.getSubcommands().get(getClass().getAnnotation(Command.class).name());
    }

    /** Where the command prints its result. */
    PrintWriter out() {
        return tool.commandLine.getOut();
    }

    /** Where the command reports what it left out. */
    PrintWriter err() {
        return tool.commandLine.getErr();
    }

    /** A usage error of this command, reported as the option parser reports its own. */
    ParameterException usageError(String message) {
        return new ParameterException(commandLine(), message);
    }
}
