package com.velqor.marvolt.owl;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.semanticweb.owlapi.model.AxiomType;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLEquivalentObjectPropertiesAxiom;
import org.semanticweb.owlapi.model.OWLObject;
import org.semanticweb.owlapi.model.OWLObjectInverseOf;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLObjectPropertyDomainAxiom;
import org.semanticweb.owlapi.model.OWLObjectPropertyExpression;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLSubObjectPropertyOfAxiom;
import org.semanticweb.owlapi.model.parameters.Imports;

/**
 * The told object property hierarchy of an ontology: its
 * {@code SubObjectPropertyOf} and {@code EquivalentObjectProperties} axioms
 * between named properties, transitively closed. With no other axioms on
 * properties than those, ranges, domains, functionality and transitivity
 * (and property assertions), these are all the
 * named subproperty relations the ontology entails between properties that
 * can have fillers (the reasoner puts those that cannot into the bottom
 * node). Any other property axiom (inverses, chains, characteristics,
 * disjointness, the top or bottom property told in a relation) may entail
 * more, so the hierarchy then has no answer: {@link #unsupported()} says why.
 */
final class PropertyHierarchy {
    private final List<OWLObjectProperty> properties;
    private final Map<OWLObjectProperty, Set<OWLObjectProperty>> told = new LinkedHashMap<>();
    private final Map<OWLObjectProperty, Set<OWLObjectProperty>> above = new LinkedHashMap<>();
    private final Map<OWLObjectProperty, List<OWLClassExpression>> domains = new LinkedHashMap<>();
    private String unsupported;

    PropertyHierarchy(OWLOntology ontology, Imports imports) {
        properties = ontology.objectPropertiesInSignature(imports).sorted()
                .filter(p -> !p.isOWLTopObjectProperty() && !p.isOWLBottomObjectProperty()).toList();
        properties.forEach(p -> told.put(p, new LinkedHashSet<>()));
        ontology.axioms(imports).filter(OWLAxiom::isLogicalAxiom).sorted().forEach(this::axiom);
        for (OWLObjectProperty p : properties) {
            Set<OWLObjectProperty> up = new LinkedHashSet<>();
            List<OWLObjectProperty> todo = new ArrayList<>(told.get(p));
            while (!todo.isEmpty()) {
                OWLObjectProperty q = todo.remove(todo.size() - 1);
                if (up.add(q)) {
                    todo.addAll(told.get(q));
                }
            }
            above.put(p, up);
        }
    }

    private void axiom(OWLAxiom a) {
        AxiomType<?> type = a.getAxiomType();
        if (type == AxiomType.OBJECT_PROPERTY_ASSERTION || type == AxiomType.NEGATIVE_OBJECT_PROPERTY_ASSERTION) {
            return; // facts about individuals, no relation between properties
        }
        if (type == AxiomType.OBJECT_PROPERTY_RANGE || type == AxiomType.FUNCTIONAL_OBJECT_PROPERTY
            || type == AxiomType.TRANSITIVE_OBJECT_PROPERTY) {
            named(a);
        } else if (a instanceof OWLObjectPropertyDomainAxiom d) {
            if (named(a)) {
                domains.computeIfAbsent(d.getProperty().asOWLObjectProperty(), k -> new ArrayList<>()).add(d.getDomain());
            }
        } else if (a instanceof OWLSubObjectPropertyOfAxiom s) {
            if (named(a)) {
                relate(s.getSubProperty(), s.getSuperProperty(), a);
            }
        } else if (a instanceof OWLEquivalentObjectPropertiesAxiom e) {
            if (named(a)) {
                List<OWLObjectPropertyExpression> ops = e.getOperandsAsList();
                for (int i = 1; i < ops.size(); i++) {
                    relate(ops.get(0), ops.get(i), a);
                    relate(ops.get(i), ops.get(0), a);
                }
            }
        } else if (type.getName().contains("ObjectProperty") || type.getName().contains("ObjectProperties")
                   || type == AxiomType.SUB_PROPERTY_CHAIN_OF) {
            unsupported(a, type.getName() + " may entail relations between properties that are not told");
        }
    }

    /** Whether the axiom's object properties are all named; otherwise the hierarchy has no answer. */
    private boolean named(OWLAxiom a) {
        if (inverse(a)) {
            unsupported(a, "an inverse property may entail relations between properties that are not told");
            return false;
        }
        return true;
    }

    private static boolean inverse(Object o) {
        if (o instanceof OWLObjectInverseOf) {
            return true;
        }
        if (o instanceof OWLObject x) {
            return x.components().anyMatch(PropertyHierarchy::inverse);
        }
        return o instanceof java.util.Collection<?> c && c.stream().anyMatch(PropertyHierarchy::inverse);
    }

    private void relate(OWLObjectPropertyExpression sub, OWLObjectPropertyExpression sup, OWLAxiom a) {
        if (sub.isOWLBottomObjectProperty() || sup.isOWLTopObjectProperty()) {
            return; // holds for every property
        }
        if (sub.isOWLTopObjectProperty() || sup.isOWLBottomObjectProperty()) {
            unsupported(a, "a property told equivalent to the top or bottom property");
            return;
        }
        if (!sub.equals(sup)) {
            told.get(sub.asOWLObjectProperty()).add(sup.asOWLObjectProperty());
        }
    }

    private void unsupported(OWLAxiom a, String why) {
        if (unsupported == null) {
            unsupported = why + ": " + a;
        }
    }

    /** Why the hierarchy has no answer, or null when it has one. */
    String unsupported() {
        return unsupported;
    }

    /** The named object properties of the ontology, top and bottom left out. */
    List<OWLObjectProperty> properties() {
        return properties;
    }

    /** The properties strictly or equivalently above p by the told axioms (p itself only on a cycle). */
    Set<OWLObjectProperty> above(OWLObjectProperty p) {
        return above.getOrDefault(p, Set.of());
    }

    /** Whether p lies below q or is q. */
    boolean below(OWLObjectProperty p, OWLObjectProperty q) {
        return p.equals(q) || above(p).contains(q);
    }

    /** The told domains of p. */
    List<OWLClassExpression> domains(OWLObjectProperty p) {
        return domains.getOrDefault(p, List.of());
    }
}
