package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.List;
import picocli.CommandLine.Command;

/** {@code marvolt check}: which axioms the engine reasons with, and why the others are left out. */
@Command(name = "check", mixinStandardHelpOptions = true,
    description = {
        "Reports, axiom by axiom, what the engine cannot reason with.",
        "%nMaps the ontology to the fragment the engine reasons with and reports each axiom that is "
            + "left out or approximated, with the reason. Exits with 1 when some axiom is not mapped "
            + "as it stands, 0 when all are."})
final class CheckCommand extends ToolCommand {
    @Override
    public Integer call() {
        PrintWriter out = out();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = open(progress)) {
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
