package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.DF;
import static com.velqor.marvolt.owl.Fixtures.NS;
import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static com.velqor.marvolt.owl.Fixtures.prop;
import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Set;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.semanticweb.owlapi.model.AxiomType;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDataProperty;
import org.semanticweb.owlapi.model.OWLDataPropertyExpression;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectPropertyExpression;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.InferenceDepth;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.OWLReasoner;

/** A disposed reasoner answers nothing and is no longer rebuilt by edits to its ontology. */
class DisposedReasonerTest {
    static final String[] PETS = {
        "SubClassOf(:Dog :Animal)", "SubClassOf(:Cat :Animal)", "ClassAssertion(:Dog :rex)",
    };

    static final OWLAxiom CAT_IS_PET = DF.getOWLSubClassOfAxiom(cls("Cat"), cls("Pet"));

    /**
     * An argument for each parameter type of the interface's methods; a type
     * missing here fails the table, so a method added to the interface is not
     * passed over. Collections, streams and arrays hold one element, since
     * defaults over an empty one may answer without asking the reasoner.
     */
    static Object argument(Class<?> type) {
        Supplier<Object> s = null;
        if (type == boolean.class) {
            s = () -> true;
        } else if (type == OWLClassExpression.class) {
            s = () -> cls("Dog");
        } else if (type == OWLNamedIndividual.class) {
            s = () -> ind("rex");
        } else if (type == OWLObjectPropertyExpression.class) {
            s = () -> prop("owner");
        } else if (type == OWLDataProperty.class || type == OWLDataPropertyExpression.class) {
            s = () -> DF.getOWLDataProperty(IRI.create(NS + "age"));
        } else if (type == OWLAxiom.class) {
            s = () -> CAT_IS_PET;
        } else if (type == OWLAxiom[].class) {
            s = () -> new OWLAxiom[] {CAT_IS_PET};
        } else if (type == Set.class) {
            s = () -> Set.of(CAT_IS_PET);
        } else if (type == Stream.class) {
            s = () -> Stream.of(CAT_IS_PET);
        } else if (type == AxiomType.class) {
            s = () -> AxiomType.SUBCLASS_OF;
        } else if (type == InferenceType.class) {
            s = () -> InferenceType.CLASS_HIERARCHY;
        } else if (type == InferenceType[].class) {
            s = () -> new InferenceType[] {InferenceType.CLASS_HIERARCHY};
        } else if (type == InferenceDepth.class) {
            s = () -> InferenceDepth.DIRECT;
        }
        if (s == null) {
            fail("no argument for a parameter of type " + type.getName());
        }
        return s.get();
    }

    /** Calls the method, draining a returned stream in case it is lazy; the cause of a failure is rethrown. */
    static Executable call(OWLReasoner r, Method m) {
        return () -> {
            Object[] args = Arrays.stream(m.getParameterTypes()).map(DisposedReasonerTest::argument).toArray();
            try {
                Object result = m.invoke(r, args);
                if (result instanceof Stream<?> stream) {
                    stream.count();
                }
            } catch (InvocationTargetException e) {
                throw e.getCause();
            }
        };
    }

    /** Every method of the interface other than dispose() itself, defaults included. */
    static List<Method> methodsAfterDispose() {
        List<Method> out = new ArrayList<>();
        for (Method m : OWLReasoner.class.getMethods()) {
            if (!m.getName().equals("dispose")) {
                out.add(m);
            }
        }
        out.sort(Comparator.comparing(Method::toString));
        return out;
    }

    @Test
    void everyCallAfterDisposeIsRefused() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(ontology(PETS));
        // Fill the consistency cache and classify first: a disposed reasoner
        // must not answer from what it had worked out before.
        assertDoesNotThrow(() -> r.isConsistent());
        r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
        r.dispose();
        assertDoesNotThrow(r::dispose, "a second dispose is harmless");

        List<Executable> checks = new ArrayList<>();
        for (Method m : methodsAfterDispose()) {
            checks.add(() -> {
                IllegalStateException e = assertThrows(IllegalStateException.class, call(r, m), m.toString());
                assertEquals("the reasoner was disposed", e.getMessage(), m.toString());
            });
        }
        checks.add(() -> assertThrows(IllegalStateException.class, r::mapping, "mapping()"));
        checks.add(() -> assertThrows(IllegalStateException.class, r::engine, "engine()"));
        assertAll(checks);
    }

    /**
     * An edit after dispose goes through without reaching the disposed
     * reasoner, in either buffering mode: no engine is built for it, and
     * flush() on the buffering one still refuses. A live reasoner on the same
     * ontology sees the edit.
     */
    @Test
    void editsAfterDisposeDoNotRebuildTheReasoner() {
        OWLOntology o = ontology(PETS);
        MarvoltReasonerFactory f = new MarvoltReasonerFactory();
        MarvoltReasoner buffering = f.createReasoner(o);
        MarvoltReasoner immediate = f.createNonBufferingReasoner(o);
        MarvoltReasoner live = f.createNonBufferingReasoner(o);
        try {
            buffering.dispose();
            immediate.dispose();
            assertDoesNotThrow(() -> o.getOWLOntologyManager().addAxiom(o, CAT_IS_PET));
            assertDoesNotThrow(() -> o.getOWLOntologyManager().removeAxiom(o, CAT_IS_PET));
            assertDoesNotThrow(() -> o.getOWLOntologyManager().addAxiom(o, CAT_IS_PET));

            for (MarvoltReasoner r : List.of(buffering, immediate)) {
                String mode = r == buffering ? "buffering" : "non-buffering";
                assertThrows(IllegalStateException.class, r::flush, mode);
                assertThrows(IllegalStateException.class, r::isConsistent, mode);
                assertThrows(IllegalStateException.class, () -> r.getSubClasses(cls("Pet"), true), mode);
                assertThrows(IllegalStateException.class, r::engine, mode);
            }
            assertEquals("Cat", MarvoltReasonerTest.names(live.getSubClasses(cls("Pet"), true)));
            assertFalse(live.getPendingChanges().iterator().hasNext());
        } finally {
            live.dispose();
        }
    }
}
