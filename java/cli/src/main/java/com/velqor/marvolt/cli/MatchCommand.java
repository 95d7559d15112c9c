package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.ArrayList;
import java.util.List;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLEntity;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;

/** {@code marvolt match}: offers ranked for a request, with what each lacks, must give up and adds. */
@Command(name = "match", mixinStandardHelpOptions = true,
    description = {
        "Ranks offers for a request.",
        "%nRanks the offers for a request: compatible offers first, by abduction penalty (how much of "
            + "the request an offer lacks), then incompatible ones, by what the request must give up "
            + "(contraction penalty) and then by what is still missing. For each offer it prints what is "
            + "missing, what the request must give up when they clash, and the bonus (what the offer has "
            + "beyond the request), in Manchester syntax with short names.",
        "%nIRI, here and for --offers, is a full IRI, a prefixed name such as :familyRequest, "
            + "or a short name such as familyRequest; owl:Thing and owl:Nothing (or Thing and Nothing) "
            + "name the top and bottom classes.",
        "%nWhen some axiom is left out or approximated, a one-line summary goes to standard error, and a "
            + "request or offer whose own axioms were among them says so in its entry. With no offer to "
            + "rank, exits with 5."})
final class MatchCommand extends ToolCommand {
    @Mixin
    NormalFormBound bound;

    @Option(names = "--request", required = true, paramLabel = "IRI",
        description = "The request: an individual, or a named class whose description is the request.")
    String request;

    @Option(names = "--offers", paramLabel = "CLASS",
        description = "Rank only the individuals of this class (default: every individual but the request).")
    String offers;

    @Option(names = "--top", paramLabel = "N", description = "Print only the N best offers.")
    Integer top;

    @Option(names = "--threads", paramLabel = "N", defaultValue = "1",
        description = "Rank on N threads, 0 for one per core (default: ${DEFAULT-VALUE}); the result is the same.")
    int threads;

    @Option(names = "--json", description = "Print the result as JSON.")
    boolean json;

    @Override
    public Integer call() {
        if (top != null && top < 1) {
            throw usageError("--top must be at least 1, not " + top);
        }
        if (threads < 0) {
            throw usageError("--threads must be 0 (one per core) or more, not " + threads);
        }
        PrintWriter out = out();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = open(progress, bound)) {
            workspace.requireSomethingMapped();
            OWLEntity requestEntity = workspace.findRequest(request);
            OWLClass offersClass = offers == null ? null : workspace.findClass(offers, "--offers");
            Workspace.Ranking ranking = progress.step("matching",
                () -> workspace.match(requestEntity, offersClass, top == null ? Integer.MAX_VALUE : top, threads));
            List<Reports.Ranked> ranked = new ArrayList<>();
            for (Workspace.Outcome outcome : ranking.best()) {
                ranked.add(outcome.report(ranked.size() + 1, workspace));
            }
            int shown = ranked.size();
            int offerCount = ranking.offers();
            String requestDescription = workspace.describe(requestEntity);
            if (json) {
                Json.write(out, new Reports.Match(workspace.fileName(), workspace.entity(requestEntity),
                    requestDescription, workspace.omissions(requestEntity),
                    offersClass == null ? null : workspace.entity(offersClass), offerCount, ranked,
                    workspace.fragment()));
                workspace.noteFragment(err());
                return 0;
            }
            Reports.Entity requestReport = workspace.entity(requestEntity);
            out.println("Request " + Texts.labelled(requestReport.name(), requestReport.label()));
            out.println("  " + Texts.description(requestDescription));
            printOmitted(out, "  ", workspace.omissions(requestEntity), workspace);
            out.println();
            String of = offersClass == null ? "" : " of " + workspace.name(offersClass);
            out.println(offerCount == 0 ? "No offers" + of + " to rank."
                : shown < offerCount ? "Best " + shown + " of " + offerCount + " offers" + of + ":"
                : offerCount == 1 ? "1 offer" + of + ":"
                : offerCount + " offers" + of + ", best first:");
            for (Reports.Ranked offer : ranked) {
                out.println();
                out.printf("%2d. %s%n", offer.rank(), Texts.labelled(offer.offer().name(), offer.offer().label()));
                out.println("    " + offer.status());
                printOmitted(out, "    ", offer.omitted(), workspace);
                if (offer.abduction() == null) {
                    continue;
                }
                if (offer.contraction() != null) {
                    out.println("    give up:  " + Texts.constraint(offer.contraction().giveUp())
                        + "  (penalty " + Texts.penalty(offer.contraction().penalty()) + ")");
                }
                out.println("    missing:  " + Texts.constraint(offer.abduction().missing())
                    + "  (penalty " + Texts.penalty(offer.abduction().penalty()) + ")");
                out.println("    bonus:    " + Texts.constraint(offer.bonus().extra())
                    + "  (penalty " + Texts.penalty(offer.bonus().penalty()) + ")");
            }
            workspace.noteFragment(err());
        }
        return 0;
    }

    /** The line that says a request's or offer's description lacks some of its axioms. */
    static void printOmitted(PrintWriter out, String indent, Reports.Omissions omitted, Workspace workspace) {
        if (omitted != null) {
            out.println(indent + "incomplete: " + Texts.omitted(omitted) + " " + workspace.seeCheck());
        }
    }
}
