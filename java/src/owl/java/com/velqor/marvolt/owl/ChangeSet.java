package com.velqor.marvolt.owl;

import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLOntologyChange;

/**
 * The net effect of a sequence of ontology changes: the axioms added and not
 * removed again, the axioms removed and not added again, and whether an
 * import was added or removed. The OWL API reports only changes that took
 * effect, so an axiom added and then removed cancels out.
 */
record ChangeSet(Set<OWLAxiom> added, Set<OWLAxiom> removed, boolean imports) {
    static ChangeSet of(List<? extends OWLOntologyChange> changes) {
        Set<OWLAxiom> added = new LinkedHashSet<>();
        Set<OWLAxiom> removed = new LinkedHashSet<>();
        boolean imports = false;
        for (OWLOntologyChange c : changes) {
            if (c.isAddAxiom()) {
                if (!removed.remove(c.getAxiom())) {
                    added.add(c.getAxiom());
                }
            } else if (c.isRemoveAxiom()) {
                if (!added.remove(c.getAxiom())) {
                    removed.add(c.getAxiom());
                }
            } else {
                imports |= c.isImportChange();
            }
        }
        return new ChangeSet(added, removed, imports);
    }
}
