package com.velqor.marvolt.cli;

import com.velqor.marvolt.owl.EntityHandles;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Stream;
import org.semanticweb.owlapi.formats.PrefixDocumentFormat;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLDocumentFormat;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.parameters.Imports;

/**
 * The names the output gives the ontology's classes, object properties and
 * individuals: the short name (the IRI's fragment or last path segment) where
 * no other entity shares it; otherwise the shortest prefixed name the
 * document's prefixes (or the standard owl:, rdf:, rdfs:, xsd:) allow, or else
 * the IRI in angle brackets. No two IRIs get the same name, and every name is
 * one the command line reads back.
 */
final class Names {
    static final String OWL = "http://www.w3.org/2002/07/owl#";

    /** The prefixes every document may use, whether it declares them or not. */
    static final Map<String, String> STANDARD_PREFIXES = Map.of(
        "owl:", OWL,
        "rdf:", "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
        "rdfs:", "http://www.w3.org/2000/01/rdf-schema#",
        "xsd:", "http://www.w3.org/2001/XMLSchema#");

    private final Map<String, String> prefixes;
    private final Map<IRI, String> names = new HashMap<>();

    Names(OWLOntology ontology) {
        prefixes = prefixes(ontology);
        Set<IRI> iris = new TreeSet<>();
        iris.add(IRI.create(OWL + "Thing"));
        iris.add(IRI.create(OWL + "Nothing"));
        Stream.of(ontology.classesInSignature(Imports.INCLUDED), ontology.objectPropertiesInSignature(Imports.INCLUDED),
                ontology.individualsInSignature(Imports.INCLUDED))
            .flatMap(s -> s).map(OWLEntity::getIRI).forEach(iris::add);
        Map<String, List<IRI>> byShortName = new HashMap<>();
        for (IRI iri : iris) {
            byShortName.computeIfAbsent(EntityHandles.shortName(iri), k -> new java.util.ArrayList<>()).add(iri);
        }
        Map<String, List<IRI>> byName = new HashMap<>();
        for (IRI iri : iris) {
            String name = byShortName.get(EntityHandles.shortName(iri)).size() == 1
                ? EntityHandles.shortName(iri) : qualified(iri);
            byName.computeIfAbsent(name, k -> new java.util.ArrayList<>()).add(iri);
        }
        // A prefixed name could still equal another entity's short name (one
        // with a colon in it); both then show their IRIs.
        byName.forEach((name, named) -> named.forEach(iri -> names.put(iri, named.size() == 1 ? name : "<" + iri + ">")));
    }

    /** The document's prefixes and the standard ones, the document's winning. */
    static Map<String, String> prefixes(OWLOntology ontology) {
        Map<String, String> out = new LinkedHashMap<>(STANDARD_PREFIXES);
        OWLDocumentFormat format = ontology.getNonnullFormat();
        if (format instanceof PrefixDocumentFormat document) {
            out.putAll(document.getPrefixName2PrefixMap());
        }
        return out;
    }

    /** The IRI a prefixed name stands for, or null when its prefix is unknown. */
    IRI expand(String prefixed) {
        int colon = prefixed.indexOf(':');
        String namespace = colon < 0 ? null : prefixes.get(prefixed.substring(0, colon + 1));
        return namespace == null ? null : IRI.create(namespace + prefixed.substring(colon + 1));
    }

    /** The shortest prefixed name of the IRI, or the IRI in angle brackets. */
    private String qualified(IRI iri) {
        String text = iri.toString();
        String best = null;
        for (Map.Entry<String, String> prefix : prefixes.entrySet()) {
            String namespace = prefix.getValue();
            if (!text.startsWith(namespace) || text.length() == namespace.length()) {
                continue;
            }
            String local = text.substring(namespace.length());
            if (local.indexOf('/') >= 0 || local.indexOf('#') >= 0 || local.indexOf(':') >= 0) {
                continue;
            }
            String name = prefix.getKey() + local;
            if (best == null || name.length() < best.length()
                    || name.length() == best.length() && name.compareTo(best) < 0) {
                best = name;
            }
        }
        return best != null ? best : "<" + text + ">";
    }

    /** The name the output gives the entity. */
    String of(OWLEntity entity) {
        return of(entity.getIRI());
    }

    /** The name of an IRI; one the ontology does not name is shown by its short name. */
    String of(IRI iri) {
        String name = names.get(iri);
        return name != null ? name : EntityHandles.shortName(iri);
    }
}
