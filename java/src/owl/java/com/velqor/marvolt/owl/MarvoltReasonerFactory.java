package com.velqor.marvolt.owl;

import com.velqor.marvolt.ReasonerMetadata;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.BufferingMode;
import org.semanticweb.owlapi.reasoner.OWLReasoner;
import org.semanticweb.owlapi.reasoner.OWLReasonerConfiguration;
import org.semanticweb.owlapi.reasoner.OWLReasonerFactory;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;

/** Creates {@link MarvoltReasoner}s; the mapping options apply to every reasoner it creates. */
public final class MarvoltReasonerFactory implements OWLReasonerFactory {
    private final MappingOptions options;

    /** A factory whose reasoners map ontologies exactly. */
    public MarvoltReasonerFactory() {
        this(MappingOptions.EXACT);
    }

    public MarvoltReasonerFactory(MappingOptions options) {
        this.options = options;
    }

    @Override
    public String getReasonerName() {
        return ReasonerMetadata.name();
    }

    @Override
    public MarvoltReasoner createReasoner(OWLOntology ontology) {
        return createReasoner(ontology, new SimpleConfiguration());
    }

    @Override
    public MarvoltReasoner createReasoner(OWLOntology ontology, OWLReasonerConfiguration configuration) {
        return new MarvoltReasoner(ontology, configuration, BufferingMode.BUFFERING, options);
    }

    @Override
    public MarvoltReasoner createNonBufferingReasoner(OWLOntology ontology) {
        return createNonBufferingReasoner(ontology, new SimpleConfiguration());
    }

    @Override
    public MarvoltReasoner createNonBufferingReasoner(OWLOntology ontology, OWLReasonerConfiguration configuration) {
        return new MarvoltReasoner(ontology, configuration, BufferingMode.NON_BUFFERING, options);
    }
}
