package com.velqor.marvolt.cli;

import picocli.CommandLine.Parameters;

/** The ontology document every command reads. */
final class OntologyArgument {
    @Parameters(index = "0", paramLabel = "ONTOLOGY",
            description = "An ontology document in any syntax the OWL API reads (functional, "
                    + "Manchester, OWL/XML, RDF/XML, Turtle, ...), a local file; URLs are not read.")
    // The word as given: a Path would fold "https://host/x" into "https:/host/x"
    // before the loader could tell a URL from a file name.
    String file;
}
