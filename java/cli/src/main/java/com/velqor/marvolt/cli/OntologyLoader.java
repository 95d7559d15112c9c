package com.velqor.marvolt.cli;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.Map;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.io.FileDocumentSource;
import org.semanticweb.owlapi.io.OWLParser;
import org.semanticweb.owlapi.io.OWLParserException;
import org.semanticweb.owlapi.io.UnparsableOntologyException;
import org.semanticweb.owlapi.model.MissingImportHandlingStrategy;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyCreationException;
import org.semanticweb.owlapi.model.OWLOntologyLoaderConfiguration;
import org.semanticweb.owlapi.model.OWLOntologyManager;

/**
 * Reads an ontology document in any syntax the OWL API knows, and turns every
 * way that can fail into one line that names the file.
 */
final class OntologyLoader {
    private OntologyLoader() {}

    static OWLOntology load(Path file) {
        if (!Files.exists(file)) {
            throw new CliException(CliException.INPUT, file + ": no such file");
        }
        if (Files.isDirectory(file)) {
            throw new CliException(CliException.INPUT, file + ": is a directory, not an ontology document");
        }
        if (!Files.isReadable(file)) {
            throw new CliException(CliException.INPUT, file + ": cannot be read (permission denied)");
        }
        OWLOntologyManager manager = OWLManager.createOWLOntologyManager();
        OWLOntologyLoaderConfiguration config = new OWLOntologyLoaderConfiguration()
                .setMissingImportHandlingStrategy(MissingImportHandlingStrategy.SILENT)
                .setReportStackTraces(false);
        try {
            return manager.loadOntologyFromOntologyDocument(new FileDocumentSource(file.toFile()), config);
        } catch (UnparsableOntologyException e) {
            throw new CliException(CliException.INPUT, file + ": " + parseFailure(file, e));
        } catch (OWLOntologyCreationException e) {
            throw new CliException(CliException.INPUT, file + ": cannot load: " + oneLine(e.getMessage()));
        }
    }

    /**
     * Every parser the OWL API tried has failed. The error worth showing is the
     * one of the syntax the document looks like; without a guess, none is.
     */
    private static String parseFailure(Path file, UnparsableOntologyException e) {
        String syntax = guessSyntax(file);
        if (syntax != null) {
            for (Map.Entry<OWLParser, OWLParserException> tried : e.getExceptions().entrySet()) {
                if (syntax.equals(tried.getKey().getSupportedFormat().getKey())) {
                    String message = oneLine(tried.getValue().getMessage());
                    int expected = message.indexOf(" Was expecting");
                    return "cannot parse as " + syntax + ": "
                        + (expected > 0 ? message.substring(0, expected) : message);
                }
            }
        }
        return "not an ontology in any syntax the OWL API reads";
    }

    /** The OWL API's name of the syntax the document's extension or first token points to, or null. */
    private static String guessSyntax(Path file) {
        String name = file.getFileName().toString().toLowerCase(Locale.ROOT);
        String start;
        try (var lines = Files.lines(file)) {
            start = lines.map(String::strip)
                    .filter(line -> !line.isEmpty() && !line.startsWith("#"))
                    .findFirst().orElse("");
        } catch (IOException | java.io.UncheckedIOException e) {
            start = "";
        }
        if (name.endsWith(".ofn") || start.startsWith("Prefix(") || start.startsWith("Ontology(")) {
            return "OWL Functional Syntax";
        }
        if (name.endsWith(".omn") || start.startsWith("Prefix:") || start.startsWith("Ontology:")) {
            return "Manchester OWL Syntax";
        }
        if (name.endsWith(".ttl") || start.startsWith("@prefix") || start.startsWith("@base")) {
            return "Turtle Syntax";
        }
        if (name.endsWith(".owx")) {
            return "OWL/XML Syntax";
        }
        if (start.startsWith("<")) {
            return "RDF/XML Syntax";
        }
        return null;
    }

    /** A parser message on one line: whitespace runs collapsed, long texts cut. */
    static String oneLine(String message) {
        if (message == null) {
            return "no details";
        }
        String line = message.replaceAll("\\s+", " ").strip();
        return line.length() > 200 ? line.substring(0, 197) + "..." : line;
    }
}
