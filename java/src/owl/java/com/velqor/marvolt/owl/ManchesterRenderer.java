package com.velqor.marvolt.owl;

import java.util.function.Function;
import org.semanticweb.owlapi.manchestersyntax.renderer.ManchesterOWLSyntaxOWLObjectRendererImpl;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLObject;
import org.semanticweb.owlapi.util.ShortFormProvider;

/** Renders OWL objects in Manchester syntax with the display names of an ontology, or with plain short names. */
public final class ManchesterRenderer {
    private final ManchesterOWLSyntaxOWLObjectRendererImpl renderer = new ManchesterOWLSyntaxOWLObjectRendererImpl();

    /**
     * Entities by their short names (IRI fragments) alone, which may be shared
     * by entities of different namespaces; {@link #ManchesterRenderer(EntityNames)}
     * gives names that cannot collide.
     */
    public ManchesterRenderer() {
        this(EntityHandles::shortName);
    }

    /** Entities by their display names in an ontology ({@link MappedOntology#names()}). */
    public ManchesterRenderer(EntityNames names) {
        this((Function<IRI, String>) names::name);
    }

    private ManchesterRenderer(Function<IRI, String> names) {
        renderer.setShortFormProvider(new ShortFormProvider() {
            @Override
            public String getShortForm(OWLEntity entity) {
                return names.apply(entity.getIRI());
            }

            @Override
            public void dispose() {}
        });
    }

    /** The Manchester syntax of the object. */
    public synchronized String render(OWLObject object) {
        return renderer.render(object);
    }
}
