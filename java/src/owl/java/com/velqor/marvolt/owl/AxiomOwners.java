package com.velqor.marvolt.owl;

import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.stream.Stream;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.AxiomType;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassAssertionAxiom;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLDisjointClassesAxiom;
import org.semanticweb.owlapi.model.OWLEquivalentClassesAxiom;
import org.semanticweb.owlapi.model.OWLFunctionalObjectPropertyAxiom;
import org.semanticweb.owlapi.model.OWLIndividual;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectPropertyAssertionAxiom;
import org.semanticweb.owlapi.model.OWLObjectPropertyRangeAxiom;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLSubClassOfAxiom;

/**
 * Which concepts and individuals the reading of an axiom writes to (its
 * owners), and the axioms that write to a concept or an individual: what an
 * edit makes the mapping read again. Owners are handles of
 * {@link EntityHandles}; owl:Thing's is the top concept, which ranges,
 * functionality and superclasses of owl:Thing write to.
 */
final class AxiomOwners {
    private static final OWLDataFactory DF = OWLManager.getOWLDataFactory();

    private final OWLOntology ontology;
    private final EntityHandles handles;

    AxiomOwners(OWLOntology ontology, EntityHandles handles) {
        this.ontology = ontology;
        this.handles = handles;
    }

    /** The handles the reading of the axiom may write to; entities without a handle are skipped. */
    List<Long> of(OWLAxiom axiom) {
        List<Long> out = new ArrayList<>();
        if (axiom instanceof OWLSubClassOfAxiom a) {
            if (!a.getSubClass().isAnonymous()) {
                addClass(out, a.getSubClass().asOWLClass());
            }
        } else if (axiom instanceof OWLEquivalentClassesAxiom a) {
            a.namedClasses().forEach(c -> addClass(out, c));
        } else if (axiom instanceof OWLDisjointClassesAxiom a) {
            // A disjointness with owl:Thing writes the other member's description, not top's.
            a.classExpressions().filter(e -> !e.isAnonymous() && !e.isOWLThing() && !e.isOWLNothing())
                    .forEach(e -> addClass(out, e.asOWLClass()));
        } else if (axiom instanceof OWLClassAssertionAxiom a) {
            addIndividual(out, a.getIndividual());
        } else if (axiom instanceof OWLObjectPropertyAssertionAxiom a) {
            addIndividual(out, a.getSubject());
        } else if (axiom instanceof OWLObjectPropertyRangeAxiom || axiom instanceof OWLFunctionalObjectPropertyAxiom) {
            out.add(EntityHandles.TOP);
        }
        return out;
    }

    /** The axioms of the ontology that may write to the concept or individual of the handle. */
    Stream<OWLAxiom> axioms(long owner) {
        if (handles.kind(owner) == EntityHandles.Kind.INDIVIDUAL) {
            OWLNamedIndividual i = DF.getOWLNamedIndividual(handles.iri(owner));
            return Stream.concat(ontology.classAssertionAxioms(i), ontology.objectPropertyAssertionAxioms(i));
        }
        OWLClass c = DF.getOWLClass(handles.iri(owner));
        Stream<OWLAxiom> own = Stream.of(ontology.subClassAxiomsForSubClass(c), ontology.equivalentClassesAxioms(c),
                                         ontology.disjointClassesAxioms(c)).flatMap(s -> s);
        if (owner != EntityHandles.TOP) {
            return own;
        }
        return Stream.of(own, ontology.axioms(AxiomType.OBJECT_PROPERTY_RANGE),
                         ontology.axioms(AxiomType.FUNCTIONAL_OBJECT_PROPERTY)).flatMap(s -> s);
    }

    /**
     * The owners closed under sharing an axiom: every axiom of an owner is
     * read again with all the owners it writes to, so each of them must be
     * read again whole.
     */
    Set<Long> closure(Set<Long> start) {
        Set<Long> out = new LinkedHashSet<>(start);
        List<Long> work = new ArrayList<>(start);
        while (!work.isEmpty()) {
            long owner = work.remove(work.size() - 1);
            axioms(owner).forEach(a -> {
                for (long o : of(a)) {
                    if (out.add(o)) {
                        work.add(o);
                    }
                }
            });
        }
        return out;
    }

    private void addClass(List<Long> out, OWLClassExpression c) {
        long h = handles.classHandle(c.asOWLClass().getIRI());
        if (h >= 0) {
            out.add(h);
        }
    }

    private void addIndividual(List<Long> out, OWLIndividual i) {
        if (i.isNamed()) {
            long h = handles.individualHandle(i.asOWLNamedIndividual().getIRI());
            if (h >= 0) {
                out.add(h);
            }
        }
    }
}
