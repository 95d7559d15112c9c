package com.velqor.marvolt.owl;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Documents no parser reads whole are refused with the syntax and line, not read as empty ontologies. */
class OwlOntologiesTest {
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "Ontology(<http://x> SubClassOf(                           | OWL Functional Syntax | 1",
        "Ontology(<http://x>\\nDeclaration(Class(<http://x#A>))    | OWL Functional Syntax | 2",
        "Prefix: : <http://x#>\\nOntology: <http://x>\\nClass: A SubClassOf: | Manchester OWL Syntax | 0",
        "@prefix : <http://x#> .\\n:A a <http://www.w3.org/2002/07/owl#Class> | Turtle Syntax | 2",
        "<?xml version=\"1.0\"?>\\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"> | RDF/XML Syntax | 0",
        "'   '                                                      | |                       0"})
    void aBrokenDocumentThrowsWithItsSyntax(String document, String syntax, int line) {
        OntologyDocumentException e = assertThrows(OntologyDocumentException.class,
                () -> OwlOntologies.parse(document.replace("\\n", "\n")));
        assertEquals(syntax, e.syntax(), e.getMessage());
        if (line > 0) {
            assertEquals(line, e.line(), e.getMessage());
        }
    }
}
