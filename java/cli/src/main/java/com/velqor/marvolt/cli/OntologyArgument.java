package com.velqor.marvolt.cli;

import java.nio.file.Path;
import picocli.CommandLine.Parameters;

/** The ontology document every command reads. */
final class OntologyArgument {
    @Parameters(index = "0", paramLabel = "ONTOLOGY",
            description = "An ontology document in any syntax the OWL API reads (functional, "
                    + "Manchester, OWL/XML, RDF/XML, Turtle, ...).")
    Path file;
}
