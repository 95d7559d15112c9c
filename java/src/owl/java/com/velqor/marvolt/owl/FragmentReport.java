package com.velqor.marvolt.owl;

import java.util.List;
import org.semanticweb.owlapi.model.OWLAxiom;

/**
 * What the mapping of an ontology did not take as it stands: every logical
 * axiom outside the fragment, with the reason, and every axiom read through a
 * sound approximation. Declarations and annotations carry no logic and are
 * only counted.
 */
public record FragmentReport(List<Finding> findings, int mappedAxioms, int nonLogicalAxioms) {
    /** How the axiom was treated. */
    public enum Kind {
        /** Outside the fragment: left out of the mapping. */
        OUTSIDE,
        /** Read through a sound approximation (weaker than the axiom). */
        APPROXIMATED
    }

    /** One axiom the mapping reports. */
    public record Finding(OWLAxiom axiom, Kind kind, String reason) {}

    public FragmentReport {
        findings = List.copyOf(findings);
    }

    /** The findings of one kind, in the mapping's order. */
    public List<Finding> of(Kind kind) {
        return findings.stream().filter(f -> f.kind() == kind).toList();
    }

    /** Whether every logical axiom was mapped exactly. */
    public boolean isExact() {
        return findings.isEmpty();
    }

    /** One line: how many axioms were mapped, left out and approximated. */
    public String summary() {
        return mappedAxioms + " axioms mapped, " + of(Kind.OUTSIDE).size() + " outside the fragment, "
                + of(Kind.APPROXIMATED).size() + " approximated";
    }
}
