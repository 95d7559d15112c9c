package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.function.Function;
import org.semanticweb.owlapi.model.OWLClass;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;

/** {@code marvolt classify}: the taxonomy, the unsatisfiable classes and coherence. */
@Command(name = "classify", mixinStandardHelpOptions = true,
    description = {
        "Prints the taxonomy, the unsatisfiable classes and coherence.",
        "%nClassifies the ontology's classes and prints the taxonomy as an indented tree of short names "
            + "(a class under each of its direct superclasses, its subtree shown once; equivalent classes "
            + "on one line, joined by '='), the unsatisfiable classes, whether the ontology is coherent, "
            + "and a one-line summary of how much of it the engine reasons with. When some axiom is left "
            + "out or approximated, that summary also goes to standard error.",
        "%nA short name shared by entities of different namespaces is shown as a prefixed name, or "
            + "as the IRI in angle brackets."})
final class ClassifyCommand extends ToolCommand {
    @Mixin
    NormalFormBound bound;

    @Option(names = "--json", description = "Print the result as JSON.")
    boolean json;

    @Override
    public Integer call() {
        PrintWriter out = out();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = open(progress, bound)) {
            workspace.requireSomethingMapped();
            workspace.classify();
            Map<Engine.ClassNode, List<Engine.ClassNode>> children = workspace.taxonomy();
            List<Engine.ClassNode> nodes = List.copyOf(children.keySet());
            List<OWLClass> unsatisfiable = workspace.unsatisfiableClasses();
            boolean coherent = workspace.isCoherent();
            if (json) {
                List<Reports.Node> taxonomy = new ArrayList<>();
                for (Engine.ClassNode node : nodes) {
                    List<Reports.Entity> parents = workspace.parents(node).stream()
                        .map(parent -> workspace.entity(parent.representative())).toList();
                    taxonomy.add(new Reports.Node(node.classes().stream().map(workspace::entity).toList(), parents));
                }
                Json.write(out, new Reports.Classify(workspace.fileName(), coherent,
                    unsatisfiable.stream().map(workspace::entity).toList(), taxonomy, workspace.fragment()));
            } else {
                out.println("Taxonomy of " + workspace.fileName() + ":");
                printTree(out, children, nodes.get(0), node -> String.join(" = ", workspace.names(node)));
                out.println("Unsatisfiable classes: " + (unsatisfiable.isEmpty() ? "none"
                    : String.join(", ", unsatisfiable.stream().map(workspace::name).toList())));
                out.println("Coherent: " + (coherent ? "yes" : "no"));
                out.println("Fragment: " + workspace.fragmentSummary());
            }
            workspace.noteFragment(err());
        }
        return 0;
    }

    /**
     * The tree from the top: a node, then its children one level deeper; a node
     * met again shows only its classes, and " ..." when it has children. Walked
     * with an explicit stack, so that a hierarchy thousands of levels deep
     * prints like any other.
     */
    static void printTree(PrintWriter out, Map<Engine.ClassNode, List<Engine.ClassNode>> children,
            Engine.ClassNode top, Function<Engine.ClassNode, String> names) {
        record Visit(Engine.ClassNode node, int depth) {}
        Deque<Visit> pending = new ArrayDeque<>();
        pending.push(new Visit(top, 0));
        Set<Engine.ClassNode> printed = new HashSet<>();
        while (!pending.isEmpty()) {
            Visit visit = pending.pop();
            List<Engine.ClassNode> below = children.get(visit.node());
            boolean again = !printed.add(visit.node());
            out.println("  ".repeat(visit.depth()) + names.apply(visit.node())
                + (again && !below.isEmpty() ? " ..." : ""));
            if (!again) {
                for (int i = below.size() - 1; i >= 0; i--) {
                    pending.push(new Visit(below.get(i), visit.depth() + 1));
                }
            }
        }
    }
}
