package com.velqor.marvolt.cli;

import java.util.List;

/** The records the commands print as JSON; field order is output order. */
final class Reports {
    private Reports() {}

    /** A class or individual: its short name, its IRI and its label (null when it has none). */
    record Entity(String name, String iri, String label) {}

    /** How much of the ontology the engine reasons with. */
    record Fragment(int logicalAxioms, int mapped, int approximated, int outside) {}

    /**
     * How many of the axioms about a request or offer (an individual's
     * assertions, a class's superclasses, definitions and disjointness) the
     * mapping left out or approximated; its description lacks or weakens them.
     */
    record Omissions(int leftOut, int approximated) {}

    /** One axiom the mapping did not take as it stands. */
    record Reported(String status, String axiom, String reason) {}

    record Check(String ontology, Fragment fragment, List<Reported> axioms) {}

    /** One node of the taxonomy: its classes (equivalent to each other) and the first class of each direct parent. */
    record Node(List<Entity> classes, List<Entity> parents) {}

    record Classify(String ontology, boolean coherent, List<Entity> unsatisfiable, List<Node> taxonomy,
            Fragment fragment) {}

    record Abduction(String missing, double penalty) {}

    record Contraction(String giveUp, String keep, double penalty) {}

    record Bonus(String extra, double penalty) {}

    /**
     * One ranked offer: compatible, incompatible (then with the contraction) or
     * inconsistent (its description or the request's is unsatisfiable; then
     * nothing else is computed). {@code omitted} is null when the mapping took
     * every assertion about the offer.
     */
    record Ranked(int rank, Entity offer, String status, boolean compatible, Abduction abduction,
            Contraction contraction, Bonus bonus, Omissions omitted) {}

    record Match(String ontology, Entity request, String requestDescription, Omissions requestOmitted,
            Entity offers, int total, List<Ranked> ranking, Fragment fragment) {}

    record Chosen(Entity individual, String description, Omissions omitted) {}

    /** A cover; an inconsistent request (its description unsatisfiable) is covered by nothing. */
    record Cover(String ontology, Entity request, String requestDescription, Omissions requestOmitted,
            boolean requestConsistent, Entity offers, List<Chosen> selected, String uncovered, Fragment fragment) {}
}
