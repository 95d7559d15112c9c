package com.velqor.marvolt.cli;

import com.velqor.marvolt.ReasonerMetadata;
import java.util.List;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.OWLReasoner;

/** The engine behind the commands: the mapping, the reasoner and the matchmaking services. */
final class Engine implements AutoCloseable {
    private Engine() {}

    static String version() {
        return ReasonerMetadata.Native.getVersion();
    }

    static Engine map(OWLOntology ontology) {
        throw new CliException(1, "the engine's OWL adapter is not available yet");
    }

    Reports.Fragment fragment() {
        throw new UnsupportedOperationException();
    }

    List<Reports.Reported> reported() {
        throw new UnsupportedOperationException();
    }

    OWLReasoner reasoner(Progress progress) {
        throw new UnsupportedOperationException();
    }

    List<Workspace.Outcome> match(OWLEntity request, List<OWLNamedIndividual> offers, OWLReasoner reasoner) {
        throw new UnsupportedOperationException();
    }

    Reports.Cover cover(OWLEntity request, List<OWLNamedIndividual> offers, OWLClass offersClass,
            Workspace workspace) {
        throw new UnsupportedOperationException();
    }

    String describe(OWLEntity entity) {
        throw new UnsupportedOperationException();
    }

    @Override
    public void close() {}
}
