package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLEntity;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;

/** {@code marvolt cover}: the offers that together cover a request, and what stays uncovered. */
@Command(name = "cover", mixinStandardHelpOptions = true,
    description = {
        "Chooses offers that together cover a request.",
        "%nCovers the request with offers: chooses, one at a time, the offer compatible with the request "
            + "and with those already chosen that leaves the least of the request uncovered, and prints "
            + "the chosen offers and the uncovered rest in Manchester syntax with short names.",
        "%nIRI, here and for --offers, is a full IRI, a prefixed name such as :familyRequest, "
            + "or a short name such as familyRequest; owl:Thing and owl:Nothing (or Thing and Nothing) "
            + "name the top and bottom classes.",
        "%nWhen some axiom is left out or approximated, a one-line summary goes to standard error, and a "
            + "request or offer whose own axioms were among them says so in its entry. With no offer to "
            + "cover with, exits with 5."})
final class CoverCommand extends ToolCommand {
    @Mixin
    NormalFormBound bound;

    @Option(names = "--request", required = true, paramLabel = "IRI",
        description = "The request: an individual, or a named class whose description is the request.")
    String request;

    @Option(names = "--offers", paramLabel = "CLASS",
        description = "Cover with the individuals of this class only (default: every individual but the request).")
    String offers;

    @Option(names = "--json", description = "Print the result as JSON.")
    boolean json;

    @Override
    public Integer call() {
        PrintWriter out = out();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = open(progress, bound)) {
            workspace.requireSomethingMapped();
            OWLEntity requestEntity = workspace.findRequest(request);
            OWLClass offersClass = offers == null ? null : workspace.findClass(offers, "--offers");
            Reports.Cover cover = progress.step("covering", () -> workspace.cover(requestEntity, offersClass));
            if (json) {
                Json.write(out, cover);
                workspace.noteFragment(err());
                return 0;
            }
            out.println("Request " + Texts.labelled(cover.request().name(), cover.request().label()));
            out.println("  " + Texts.description(cover.requestDescription()));
            MatchCommand.printOmitted(out, "  ", cover.requestOmitted(), workspace);
            out.println();
            out.println(!cover.requestConsistent() ? "Chosen: none (the request is inconsistent)"
                : cover.selected().isEmpty() ? "Chosen: none" : "Chosen:");
            for (Reports.Chosen chosen : cover.selected()) {
                out.println("  " + Texts.labelled(chosen.individual().name(), chosen.individual().label()));
                out.println("    " + Texts.description(chosen.description()));
                MatchCommand.printOmitted(out, "    ", chosen.omitted(), workspace);
            }
            out.println("Uncovered: " + Texts.constraint(cover.uncovered()));
            workspace.noteFragment(err());
        }
        return 0;
    }
}
