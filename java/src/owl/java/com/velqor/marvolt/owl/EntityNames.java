package com.velqor.marvolt.owl;

import java.util.ArrayList;
import java.util.Collection;
import java.util.HashMap;
import java.util.HashSet;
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
 * The display names of an ontology's classes, object properties and
 * individuals, one rule for every text the adapter and the command-line tool
 * print: the short name ({@link EntityHandles#shortName(IRI)}) where no other
 * entity shares it; otherwise the shortest prefixed name that the document's
 * prefixes (or the standard owl:, rdf:, rdfs:, xsd:) allow, or else the IRI
 * in angle brackets. No two IRIs of the ontology get the same name. Names are
 * fixed when the object is made; an IRI the ontology did not name then is
 * shown by its short name unless an entity of the ontology has that name, and
 * by its prefixed name or IRI otherwise. Immutable, so safe to share.
 */
public final class EntityNames {
    static final String OWL = "http://www.w3.org/2002/07/owl#";

    /** The prefixes every document may use, whether it declares them or not. */
    public static final Map<String, String> STANDARD_PREFIXES = Map.of(
        "owl:", OWL,
        "rdf:", "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
        "rdfs:", "http://www.w3.org/2000/01/rdf-schema#",
        "xsd:", "http://www.w3.org/2001/XMLSchema#");

    private final Map<String, String> prefixes;
    private final Map<IRI, String> names = new HashMap<>();
    private final Set<String> taken = new HashSet<>();

    /**
     * The names of the ontology's classes, object properties and individuals,
     * its imports' included, and of owl:Thing and owl:Nothing.
     */
    public static EntityNames of(OWLOntology ontology) {
        return of(ontology, Imports.INCLUDED);
    }

    /** The names of the entities in the ontology's signature (with or without its imports'). */
    public static EntityNames of(OWLOntology ontology, Imports imports) {
        List<IRI> iris = new ArrayList<>();
        Stream.of(ontology.classesInSignature(imports), ontology.objectPropertiesInSignature(imports),
                  ontology.individualsInSignature(imports))
            .flatMap(s -> s).map(OWLEntity::getIRI).forEach(iris::add);
        return new EntityNames(prefixes(ontology), iris);
    }

    /**
     * The names of the given IRIs (owl:Thing and owl:Nothing always among
     * them) under the prefixes (prefix name with its colon, to namespace) and
     * the standard ones, the given winning.
     */
    public EntityNames(Map<String, String> prefixes, Collection<IRI> named) {
        Map<String, String> all = new HashMap<>(STANDARD_PREFIXES);
        all.putAll(prefixes);
        this.prefixes = Map.copyOf(all);
        Set<IRI> iris = new TreeSet<>(named);
        iris.add(IRI.create(OWL + "Thing"));
        iris.add(IRI.create(OWL + "Nothing"));
        Map<String, Integer> shortNames = new HashMap<>();
        for (IRI iri : iris) {
            shortNames.merge(EntityHandles.shortName(iri), 1, Integer::sum);
        }
        Map<String, List<IRI>> byName = new HashMap<>();
        for (IRI iri : iris) {
            String shortName = EntityHandles.shortName(iri);
            String name = shortNames.get(shortName) == 1 ? shortName : qualified(iri);
            byName.computeIfAbsent(name, k -> new ArrayList<>()).add(iri);
        }
        // A prefixed name could still equal another entity's short name (one
        // with a colon in it); both then show their IRIs.
        byName.forEach((name, sharing) -> sharing.forEach(
            iri -> names.put(iri, sharing.size() == 1 ? name : bracketed(iri))));
        taken.addAll(names.values());
    }

    /** The document's prefixes and the standard ones, the document's winning. */
    public static Map<String, String> prefixes(OWLOntology ontology) {
        Map<String, String> out = new LinkedHashMap<>(STANDARD_PREFIXES);
        OWLDocumentFormat format = ontology.getNonnullFormat();
        if (format instanceof PrefixDocumentFormat document) {
            out.putAll(document.getPrefixName2PrefixMap());
        }
        return out;
    }

    /** The IRI a prefixed name ({@code north:ada}, {@code :ada}) stands for, or null when its prefix is unknown. */
    public IRI expand(String prefixed) {
        int colon = prefixed.indexOf(':');
        String namespace = colon < 0 ? null : prefixes.get(prefixed.substring(0, colon + 1));
        return namespace == null ? null : IRI.create(namespace + prefixed.substring(colon + 1));
    }

    /** The name of the entity. */
    public String name(OWLEntity entity) {
        return name(entity.getIRI());
    }

    /** The name of an IRI (see the class comment for one the ontology does not name). */
    public String name(IRI iri) {
        String name = names.get(iri);
        if (name != null) {
            return name;
        }
        String shortName = EntityHandles.shortName(iri);
        return taken.contains(shortName) ? qualifiedOrIri(iri) : shortName;
    }

    /** The shortest prefixed name of the IRI, or the IRI in angle brackets, avoiding the names given. */
    private String qualifiedOrIri(IRI iri) {
        String q = qualified(iri);
        return taken.contains(q) ? bracketed(iri) : q;
    }

    private static String bracketed(IRI iri) {
        return "<" + iri + ">";
    }

    /** The shortest prefixed name of the IRI (the first in text order among equals), or the IRI in angle brackets. */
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
        return best != null ? best : bracketed(iri);
    }
}
