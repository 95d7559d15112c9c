package com.velqor.marvolt.owl;

import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLOntology;

/** Small ontologies written in functional syntax for the tests, under one namespace. */
final class Fixtures {
    static final String NS = "http://example.org/t#";
    static final OWLDataFactory DF = OWLManager.getOWLDataFactory();

    private Fixtures() {}

    /** An ontology of the given axioms, with {@code :} as the test namespace. */
    static OWLOntology ontology(String... axioms) {
        String doc = "Prefix(:=<" + NS + ">)\nPrefix(owl:=<http://www.w3.org/2002/07/owl#>)\n"
                + "Prefix(rdfs:=<http://www.w3.org/2000/01/rdf-schema#>)\n"
                + "Prefix(xsd:=<http://www.w3.org/2001/XMLSchema#>)\n"
                + "Ontology(<http://example.org/t>\n" + String.join("\n", axioms) + "\n)";
        try {
            return OwlOntologies.parse(doc);
        } catch (Exception e) {
            throw new IllegalArgumentException("fixture does not parse: " + doc, e);
        }
    }

    static OWLClass cls(String name) {
        return DF.getOWLClass(IRI.create(NS + name));
    }

    static OWLObjectProperty prop(String name) {
        return DF.getOWLObjectProperty(IRI.create(NS + name));
    }

    static OWLNamedIndividual ind(String name) {
        return DF.getOWLNamedIndividual(IRI.create(NS + name));
    }
}
