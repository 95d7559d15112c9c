package com.velqor.marvolt.cli;

import java.io.PrintWriter;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.Callable;
import org.semanticweb.owlapi.model.OWLClass;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Spec;
import picocli.CommandLine.Model.CommandSpec;

/** {@code marvolt classify}: the taxonomy, the unsatisfiable classes and coherence. */
@Command(name = "classify", mixinStandardHelpOptions = true,
    description = {
        "Prints the taxonomy, the unsatisfiable classes and coherence.",
        "%nClassifies the ontology's classes and prints the taxonomy as an indented tree of short names "
            + "(a class under each of its direct superclasses, its subtree shown once; equivalent classes "
            + "on one line, joined by '='), the unsatisfiable classes, whether the ontology is coherent, "
            + "and a one-line summary of how much of it the engine reasons with."})
final class ClassifyCommand implements Callable<Integer> {
    @Mixin
    OntologyArgument ontology;

    @Option(names = "--json", description = "Print the result as JSON.")
    boolean json;

    @Spec
    CommandSpec spec;

    @Override
    public Integer call() {
        PrintWriter out = spec.commandLine().getOut();
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = Workspace.open(ontology.file, progress)) {
            workspace.requireSomethingMapped();
            workspace.classify();
            List<Engine.ClassNode> nodes = workspace.taxonomyNodes();
            List<OWLClass> unsatisfiable = workspace.unsatisfiableClasses();
            boolean coherent = workspace.isCoherent();
            if (json) {
                List<Reports.Node> taxonomy = new ArrayList<>();
                for (Engine.ClassNode node : nodes) {
                    List<String> parents = workspace.parents(node).stream()
                        .map(parent -> workspace.name(parent.representative())).toList();
                    taxonomy.add(new Reports.Node(node.classes().stream().map(workspace::entity).toList(), parents));
                }
                Json.write(out, new Reports.Classify(workspace.fileName(), coherent,
                    unsatisfiable.stream().map(workspace::entity).toList(), taxonomy, workspace.fragment()));
            } else {
                out.println("Taxonomy of " + workspace.fileName() + ":");
                printTree(out, workspace, nodes.get(0), 0, new HashSet<>());
                out.println("Unsatisfiable classes: " + (unsatisfiable.isEmpty() ? "none"
                    : String.join(", ", unsatisfiable.stream().map(workspace::name).toList())));
                out.println("Coherent: " + (coherent ? "yes" : "no"));
                out.println("Fragment: " + workspace.fragmentSummary());
            }
        }
        return 0;
    }

    /** A node, then its children one level deeper; a node met again shows only its classes. */
    private static void printTree(PrintWriter out, Workspace workspace, Engine.ClassNode node, int depth,
            Set<Engine.ClassNode> printed) {
        List<Engine.ClassNode> children = workspace.children(node);
        boolean again = !printed.add(node);
        String names = String.join(" = ", workspace.names(node));
        out.println("  ".repeat(depth) + names + (again && !children.isEmpty() ? " ..." : ""));
        if (!again) {
            for (Engine.ClassNode child : children) {
                printTree(out, workspace, child, depth + 1, printed);
            }
        }
    }
}
