package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.List;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Spec;
import picocli.CommandLine.Model.CommandSpec;

/** {@code marvolt check}: which axioms the engine reasons with, and why the others are left out. */
@Command(name = "check", mixinStandardHelpOptions = true,
    description = {
        "Reports, axiom by axiom, what the engine cannot reason with.",
        "%nMaps the ontology to the fragment the engine reasons with and reports each axiom that is "
            + "left out or approximated, with the reason. Exits with 1 when some axiom is not mapped "
            + "as it stands, 0 when all are."})
final class CheckCommand implements Callable<Integer> {
    @Mixin
    OntologyArgument ontology;

    @Spec
    CommandSpec spec;

    @Override
    public Integer call() {
        PrintWriter out = spec.commandLine().getOut();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = Workspace.open(ontology.file, progress)) {
            List<Reports.Reported> reported = workspace.reported();
            out.println(workspace.fileName() + ": " + workspace.fragmentCounts());
            for (Reports.Reported axiom : reported) {
                out.println();
                out.println(axiom.status() + ": " + axiom.axiom());
                out.println("  " + axiom.reason());
            }
            return reported.isEmpty() ? 0 : 1;
        }
    }
}
