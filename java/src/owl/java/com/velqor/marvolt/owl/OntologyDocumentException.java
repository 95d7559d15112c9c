package com.velqor.marvolt.owl;

import org.semanticweb.owlapi.model.OWLOntologyCreationException;

/**
 * An ontology document that could not be read whole: empty, binary, not
 * UTF-8, cut short, or not valid in its syntax. The message is one line that
 * names the document, the syntax it was read as and the parser's reason.
 */
public class OntologyDocumentException extends OWLOntologyCreationException {
    private static final long serialVersionUID = 1L;

    private final String document;
    private final String syntax;
    private final String reason;
    private final int line;

    OntologyDocumentException(String document, String syntax, String reason, int line) {
        super(document + ": " + (syntax == null ? reason : "cannot parse as " + syntax + ": " + reason));
        this.document = document;
        this.syntax = syntax;
        this.reason = reason;
        this.line = line;
    }

    /** The file name, or the name given to a document held in memory. */
    public String document() {
        return document;
    }

    /** The OWL API's name of the syntax the document was read as, or null when none was recognised. */
    public String syntax() {
        return syntax;
    }

    /** Why the document was refused, without the document's name. */
    public String reason() {
        return reason;
    }

    /** The line (from 1) where the parser stopped, or 0 when it did not say. */
    public int line() {
        return line;
    }
}
