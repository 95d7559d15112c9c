package com.velqor.marvolt.cli;

import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.Terminology;
import com.velqor.marvolt.owl.EntityHandles;
import com.velqor.marvolt.owl.MappedOntology;
import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.semanticweb.owlapi.model.OWLEntity;
import picocli.CommandLine.Command;
import picocli.CommandLine.Option;

/**
 * {@code marvolt export}: the mapped terminology and individuals as an
 * interchange file that hosts read without Java (the Python package's
 * {@code marvolt.load}). Version 1 of the format: entities by engine handle
 * with IRI, short name and label; each told concept's description, told
 * subsumers, named equivalences and whether it is defined; each individual's
 * description. Descriptions name entities by handle.
 */
@Command(name = "export", mixinStandardHelpOptions = true,
    description = {
        "Writes the mapped terminology and individuals as JSON.",
        "%nWrites what the engine reasons with, as the mapping gives it: every told concept with its "
            + "description, told subsumers, named equivalences and whether it is defined, the other "
            + "classes, the roles and the individuals with their descriptions, each with its IRI, short "
            + "name and label. The schema is versioned (\"format\": \"marvolt-kb\", \"version\": 1)."})
final class ExportCommand extends ToolCommand {
    static final String FORMAT = "marvolt-kb";
    static final int VERSION = 1;

    @Option(names = {"-o", "--output"}, paramLabel = "FILE", description = "Write to FILE (default: standard output).")
    Path output;

    record Named(long handle, String iri, String name, String label) {}

    record Concept(long handle, String iri, String name, String label, Map<String, Object> description,
            List<Long> toldSubsumers, List<Long> equivalents, boolean defined) {}

    record Individual(long handle, String iri, String name, String label, Map<String, Object> description) {}

    record Document(String format, int version, String source, long top, long bottom, List<Concept> concepts,
            List<Named> classes, List<Named> roles, List<Individual> individuals) {}

    @Override
    public Integer call() {
        try (Progress progress = Progress.forStandardError();
             Workspace workspace = open(progress)) {
            workspace.requireSomethingMapped();
            Document document = document(workspace);
            if (output == null) {
                Json.write(out(), document);
                return 0;
            }
            try (PrintWriter file = new PrintWriter(Files.newBufferedWriter(output, StandardCharsets.UTF_8))) {
                Json.write(file, document);
                if (file.checkError()) {
                    throw new IOException("write failed");
                }
            } catch (IOException e) {
                throw new CliException(CliException.INPUT, output + ": cannot write the file (" + e.getMessage() + ")");
            }
        }
        return 0;
    }

    private static Document document(Workspace workspace) {
        MappedOntology mapped = workspace.mapped();
        EntityHandles handles = mapped.handles();
        Terminology t = mapped.terminology();
        List<Concept> concepts = new ArrayList<>();
        for (Terminology.Concept c : t.concepts().values()) {
            Named n = named(workspace, mapped, c.handle());
            concepts.add(new Concept(n.handle(), n.iri(), n.name(), n.label(), description(c.description()),
                c.toldSubsumers(), c.namedEquivalences(), c.defined()));
        }
        List<Named> classes = new ArrayList<>();
        List<Named> roles = new ArrayList<>();
        for (long h = 1; h <= handles.size(); h++) {
            EntityHandles.Kind kind = handles.kind(h);
            if (kind == EntityHandles.Kind.CLASS && !t.concepts().containsKey(h)) {
                classes.add(named(workspace, mapped, h));
            } else if (kind == EntityHandles.Kind.ROLE) {
                roles.add(named(workspace, mapped, h));
            }
        }
        List<Individual> individuals = new ArrayList<>();
        for (Map.Entry<Long, DescriptionContent> e : t.individuals().entrySet()) {
            Named n = named(workspace, mapped, e.getKey());
            individuals.add(new Individual(n.handle(), n.iri(), n.name(), n.label(), description(e.getValue())));
        }
        return new Document(FORMAT, VERSION, workspace.fileName(), t.top(), t.bottom(), concepts, classes, roles,
            individuals);
    }

    private static Named named(Workspace workspace, MappedOntology mapped, long h) {
        OWLEntity entity = switch (mapped.handles().kind(h)) {
            case CLASS -> mapped.owlClass(h);
            case ROLE -> mapped.property(h);
            case INDIVIDUAL -> mapped.individual(h);
        };
        return new Named(h, entity.getIRI().toString(), workspace.name(entity), workspace.label(entity));
    }

    /** A description with entities by handle; kinds without constituents are left out. */
    static Map<String, Object> description(DescriptionContent d) {
        Map<String, Object> out = new LinkedHashMap<>();
        if (!d.atoms().isEmpty()) {
            out.put("atoms", d.atoms());
        }
        if (!d.negated().isEmpty()) {
            out.put("negated", d.negated());
        }
        if (!d.atLeast().isEmpty()) {
            out.put("atLeast", d.atLeast().stream().map(r -> List.of(r.role(), r.cardinality())).toList());
        }
        if (!d.atMost().isEmpty()) {
            out.put("atMost", d.atMost().stream().map(r -> List.of(r.role(), r.cardinality())).toList());
        }
        if (!d.universals().isEmpty()) {
            out.put("only", d.universals().stream().map(u -> List.of(u.role(), description(u.filler()))).toList());
        }
        return out;
    }
}
