package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.concurrent.Callable;
import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.ParentCommand;

/** What every command of the tool shares: the ontology it reads, and the tool's streams. */
abstract class ToolCommand implements Callable<Integer> {
    @ParentCommand
    Marvolt tool;

    @Mixin
    OntologyArgument ontology;

    /** This command's own command line, the one its usage errors name. */
    CommandLine commandLine() {
        return tool.commandLine.getSubcommands().get(getClass().getAnnotation(Command.class).name());
    }

    /** Where the command prints its result. */
    PrintWriter out() {
        return tool.commandLine.getOut();
    }

    /** A usage error of this command, reported as the option parser reports its own. */
    ParameterException usageError(String message) {
        return new ParameterException(commandLine(), message);
    }
}
