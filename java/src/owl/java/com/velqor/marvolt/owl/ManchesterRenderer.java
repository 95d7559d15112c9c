package com.velqor.marvolt.owl;

import org.semanticweb.owlapi.manchestersyntax.renderer.ManchesterOWLSyntaxOWLObjectRendererImpl;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLObject;
import org.semanticweb.owlapi.util.ShortFormProvider;

/** Renders OWL objects in Manchester syntax with short names (IRI fragments). */
public final class ManchesterRenderer {
    private final ManchesterOWLSyntaxOWLObjectRendererImpl renderer = new ManchesterOWLSyntaxOWLObjectRendererImpl();

    public ManchesterRenderer() {
        renderer.setShortFormProvider(new ShortFormProvider() {
            @Override
            public String getShortForm(OWLEntity entity) {
                return EntityHandles.shortName(entity.getIRI());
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
