package com.velqor.marvolt.owl;

import java.io.File;
import java.nio.file.Path;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.io.StringDocumentSource;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyCreationException;

/** Reads ontologies with the OWL API, each into a manager of its own. */
public final class OwlOntologies {
    private OwlOntologies() {}

    /**
     * Loads an ontology document in any syntax the OWL API reads.
     *
     * @throws OWLOntologyCreationException if the file cannot be read or parsed
     */
    public static OWLOntology load(Path file) throws OWLOntologyCreationException {
        File f = file.toFile();
        if (!f.isFile()) {
            throw new OWLOntologyCreationException("no such file: " + file);
        }
        return OWLManager.createOWLOntologyManager().loadOntologyFromOntologyDocument(f);
    }

    /** Parses an ontology document held in a string. */
    public static OWLOntology parse(String document) throws OWLOntologyCreationException {
        return OWLManager.createOWLOntologyManager().loadOntologyFromOntologyDocument(
                new StringDocumentSource(document));
    }
}
