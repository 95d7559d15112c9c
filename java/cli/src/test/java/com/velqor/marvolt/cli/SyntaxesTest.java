package com.velqor.marvolt.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.node.ObjectNode;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.file.Path;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.formats.ManchesterSyntaxDocumentFormat;
import org.semanticweb.owlapi.formats.OWLXMLDocumentFormat;
import org.semanticweb.owlapi.formats.RDFXMLDocumentFormat;
import org.semanticweb.owlapi.formats.TurtleDocumentFormat;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLDocumentFormat;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyManager;

/**
 * The example written in the OWL API's other syntaxes reads back with the
 * tool's own class path and gives the same taxonomy and ranking as the
 * functional-syntax original.
 */
class SyntaxesTest {
    private static final Path EXAMPLE = Path.of("examples/marketplace.owl");

    @TempDir
    Path dir;

    private static JsonNode run(String... args) throws Exception {
        StringWriter out = new StringWriter();
        StringWriter err = new StringWriter();
        assertEquals(0, Marvolt.execute(args, new PrintWriter(out), new PrintWriter(err)), err.toString());
        assertEquals("", err.toString());
        ObjectNode json = (ObjectNode) Json.mapper().readTree(out.toString());
        json.remove("ontology");
        return json;
    }

    @ParameterizedTest
    @ValueSource(strings = {"rdf", "ttl", "owx", "omn"})
    void theExampleInAnotherSyntaxGivesTheSameResults(String extension) throws Exception {
        OWLDocumentFormat format = switch (extension) {
            case "rdf" -> new RDFXMLDocumentFormat();
            case "ttl" -> new TurtleDocumentFormat();
            case "owx" -> new OWLXMLDocumentFormat();
            default -> new ManchesterSyntaxDocumentFormat();
        };
        OWLOntologyManager manager = OWLManager.createOWLOntologyManager();
        OWLOntology ontology = manager.loadOntologyFromOntologyDocument(EXAMPLE.toFile());
        Path copy = dir.resolve("marketplace." + extension);
        manager.saveOntology(ontology, format, IRI.create(copy.toUri()));
        for (String[] command : new String[][] {
                {"classify", "%s", "--json"},
                {"match", "%s", "--request", "familyRequest", "--json"},
                {"cover", "%s", "--request", "coupleRequest", "--json"}}) {
            String[] original = command.clone();
            String[] other = command.clone();
            original[1] = EXAMPLE.toString();
            other[1] = copy.toString();
            assertEquals(run(original), run(other), String.join(" ", other));
        }
    }
}
