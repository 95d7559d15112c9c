package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.ArrayList;
import java.util.List;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLEntity;
import picocli.CommandLine.Command;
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
            + "or a short name such as familyRequest."})
final class MatchCommand extends ToolCommand {
    @Option(names = "--request", required = true, paramLabel = "IRI",
        description = "The request: an individual, or a named class whose description is the request.")
    String request;

    @Option(names = "--offers", paramLabel = "CLASS",
        description = "Rank only the individuals of this class (default: every individual but the request).")
    String offers;

    @Option(names = "--top", paramLabel = "N", description = "Print only the N best offers.")
    Integer top;

    @Option(names = "--json", description = "Print the result as JSON.")
    boolean json;

    @Override
    public Integer call() {
        if (top != null && top < 1) {
            throw usageError("--top must be at least 1, not " + top);
        }
        PrintWriter out = out();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = Workspace.open(ontology.file, progress)) {
            workspace.requireSomethingMapped();
            OWLEntity requestEntity = workspace.findRequest(request);
            OWLClass offersClass = offers == null ? null : workspace.findClass(offers, "--offers");
            List<Workspace.Outcome> ranking = progress.step("matching",
                () -> workspace.match(requestEntity, offersClass));
            int shown = top == null ? ranking.size() : Math.min(top, ranking.size());
            List<Reports.Ranked> ranked = new ArrayList<>();
            for (int i = 0; i < shown; i++) {
                ranked.add(ranking.get(i).report(i + 1, workspace));
            }
            String requestDescription = workspace.describe(requestEntity);
            if (json) {
                Json.write(out, new Reports.Match(workspace.fileName(), workspace.entity(requestEntity),
                    requestDescription, offersClass == null ? null : workspace.entity(offersClass),
                    ranking.size(), ranked));
                return 0;
            }
            Reports.Entity requestReport = workspace.entity(requestEntity);
            out.println("Request " + Texts.labelled(requestReport.name(), requestReport.label()));
            out.println("  " + Texts.description(requestDescription));
            out.println();
            String of = offersClass == null ? "" : " of " + workspace.name(offersClass);
            out.println(ranking.isEmpty() ? "No offers" + of + " to rank."
                : shown < ranking.size() ? "Best " + shown + " of " + ranking.size() + " offers" + of + ":"
                : ranking.size() == 1 ? "1 offer" + of + ":"
                : ranking.size() + " offers" + of + ", best first:");
            for (Reports.Ranked offer : ranked) {
                out.println();
                out.printf("%2d. %s%n", offer.rank(), Texts.labelled(offer.offer().name(), offer.offer().label()));
                out.println("    " + offer.status());
                if (offer.abduction() == null) {
                    continue;
                }
                if (offer.contraction() != null) {
                    out.println("    give up:  " + Texts.description(offer.contraction().giveUp())
                        + "  (penalty " + Texts.penalty(offer.contraction().penalty()) + ")");
                }
                out.println("    missing:  " + Texts.description(offer.abduction().missing())
                    + "  (penalty " + Texts.penalty(offer.abduction().penalty()) + ")");
                out.println("    bonus:    " + Texts.description(offer.bonus().extra())
                    + "  (penalty " + Texts.penalty(offer.bonus().penalty()) + ")");
            }
        }
        return 0;
    }
}
