package com.velqor.marvolt.cli;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import picocli.CommandLine;
import picocli.CommandLine.Command;

/** The {@code marvolt} command: classify and match OWL ontologies from the shell. */
@Command(
        name = "marvolt",
        mixinStandardHelpOptions = true,
        versionProvider = Marvolt.Version.class,
        description = "Classifies OWL ontologies and ranks offers for requests with the Marvolt engine.",
        subcommands = {
                ClassifyCommand.class, CheckCommand.class, MatchCommand.class, CoverCommand.class, ExportCommand.class,
                CommandLine.HelpCommand.class},
        footer = {
                "",
                "Exit codes: 0 success, 1 (check) axioms outside the fragment, 2 usage,",
                "3 unreadable or unparsable ontology, 4 unknown IRI or name,",
                "5 (match, cover) no offers to rank or to cover with."})
public final class Marvolt implements Runnable {
    /** The command line this tool runs in; its commands print to its streams. */
    CommandLine commandLine;

    /** Without a command the tool explains itself, as a usage error. */
    @Override
    public void run() {
        throw new CommandLine.ParameterException(commandLine, "a command is required");
    }

    /**
     * Writes UTF-8, whatever the platform's default charset: JSON must be UTF-8,
     * and labels and IRIs must not turn into '?' in an ASCII locale.
     */
    public static void main(String[] args) {
        PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        PrintStream err = new PrintStream(new FileOutputStream(FileDescriptor.err), true, StandardCharsets.UTF_8);
        System.setOut(out);
        System.setErr(err);
        System.exit(execute(args, new PrintWriter(out, true, StandardCharsets.UTF_8),
            new PrintWriter(err, true, StandardCharsets.UTF_8)));
    }

    /** The command's name after those of the commands it sits in: "marvolt match". */
    static String commandPath(CommandLine command) {
        CommandLine parent = command.getParent();
        return parent == null ? command.getCommandName() : commandPath(parent) + " " + command.getCommandName();
    }

    /** The word given where a command belongs that names none, or null. */
    private static String unknownCommand(CommandLine.ParameterException e, CommandLine top) {
        if (e instanceof CommandLine.UnmatchedArgumentException unmatched && e.getCommandLine() == top
                && !unmatched.getUnmatched().isEmpty()) {
            String word = unmatched.getUnmatched().get(0);
            return word.startsWith("-") ? null : word;
        }
        return null;
    }

    /** Runs one command line with the given streams and returns its exit code. */
    public static int execute(String[] args, PrintWriter out, PrintWriter err) {
        Marvolt tool = new Marvolt();
        CommandLine commandLine = new CommandLine(tool);
        tool.commandLine = commandLine;
        commandLine.setOut(out);
        commandLine.setErr(err);
        commandLine.setParameterExceptionHandler((e, unused) -> {
            String unknown = unknownCommand(e, commandLine);
            if (unknown != null) {
                err.println("marvolt: unknown command '" + unknown + "' (the commands are "
                    + String.join(", ", commandLine.getSubcommands().keySet()) + "; see 'marvolt --help')");
                return CliException.USAGE;
            }
            String command = commandPath(e.getCommandLine());
            err.println(command + ": " + e.getMessage() + " (see '" + command + " --help')");
            return CliException.USAGE;
        });
        commandLine.setExecutionExceptionHandler((e, failed, unused) -> {
            if (e instanceof CliException known) {
                err.println("marvolt: " + known.getMessage());
                return known.exitCode();
            }
            if (e instanceof com.velqor.marvolt.NormalFormTooLargeException big) {
                // An input the engine cannot expand within the bound.
                Object command = failed.getCommand();
                Workspace workspace = command instanceof ToolCommand run ? run.workspace : null;
                err.println("marvolt: " + (workspace != null ? workspace.describe(big) : big.getMessage()));
                return CliException.INPUT;
            }
            err.println("marvolt: internal error: " + e.getClass().getSimpleName()
                    + (e.getMessage() == null ? "" : ": " + OntologyLoader.oneLine(e.getMessage())));
            return 1;
        });
        try {
            return commandLine.execute(args);
        } catch (Throwable e) {
            // Errors thrown outside the command itself, such as a missing class or
            // library: still one line, never a stack trace.
            err.println("marvolt: internal error: " + e.getClass().getSimpleName()
                    + (e.getMessage() == null ? "" : ": " + OntologyLoader.oneLine(e.getMessage())));
            return 1;
        } finally {
            out.flush();
            err.flush();
        }
    }

    /** The tool's version and the engine's, from the library's metadata. */
    static final class Version implements CommandLine.IVersionProvider {
        @Override
        public String[] getVersion() {
            return new String[] {"marvolt " + Engine.version()};
        }
    }
}
