package com.velqor.marvolt.cli;

import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.regex.Pattern;
import com.velqor.marvolt.owl.OntologyDocumentException;
import com.velqor.marvolt.owl.OwlOntologies;
import org.semanticweb.owlapi.model.MissingImportHandlingStrategy;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyCreationException;
import org.semanticweb.owlapi.model.OWLOntologyLoaderConfiguration;

/**
 * Reads an ontology document in any syntax the OWL API knows, and turns every
 * way that can fail into one line that names the file.
 */
final class OntologyLoader {
    private OntologyLoader() {}

    static OWLOntology load(String argument) {
        if (URL_ARGUMENT.matcher(argument).find()) {
            throw new CliException(CliException.INPUT, argument
                + ": is a URL; marvolt reads ontologies from local files only, so download it first");
        }
        Path file;
        try {
            file = Path.of(argument);
        } catch (InvalidPathException e) {
            throw new CliException(CliException.INPUT, argument + ": no such file");
        }
        if (!Files.exists(file)) {
            throw new CliException(CliException.INPUT, file + ": no such file");
        }
        if (Files.isDirectory(file)) {
            throw new CliException(CliException.INPUT, file + ": is a directory, not an ontology document");
        }
        if (!Files.isReadable(file)) {
            throw new CliException(CliException.INPUT, file + ": cannot be read (permission denied)");
        }
        OWLOntologyLoaderConfiguration config = new OWLOntologyLoaderConfiguration()
                .setMissingImportHandlingStrategy(MissingImportHandlingStrategy.SILENT);
        try {
            return OwlOntologies.load(file, config);
        } catch (OntologyDocumentException e) {
            throw new CliException(CliException.INPUT, e.getMessage());
        } catch (OWLOntologyCreationException e) {
            throw new CliException(CliException.INPUT, file + ": cannot load: " + oneLine(e.getMessage()));
        }
    }

    /** A scheme and "/" or "//", or a "file:" prefix: a URL, not a path. */
    private static final Pattern URL_ARGUMENT = Pattern.compile("^([A-Za-z][A-Za-z0-9+.-]*:/{1,2}|file:)");

    /** A parser message on one line: whitespace runs collapsed, long texts cut. */
    static String oneLine(String message) {
        if (message == null) {
            return "no details";
        }
        String line = message.replaceAll("\\s+", " ").strip();
        return line.length() > 200 ? line.substring(0, 197) + "..." : line;
    }
}
