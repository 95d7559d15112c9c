package com.velqor.marvolt.owl;

import static com.velqor.marvolt.owl.Fixtures.cls;
import static com.velqor.marvolt.owl.Fixtures.ind;
import static com.velqor.marvolt.owl.Fixtures.ontology;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velqor.marvolt.Reasoner;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.reasoner.BufferingMode;
import org.semanticweb.owlapi.reasoner.InferenceType;
import org.semanticweb.owlapi.reasoner.ReasonerInterruptedException;
import org.semanticweb.owlapi.reasoner.SimpleConfiguration;
import org.semanticweb.owlapi.reasoner.TimeOutException;

/**
 * interrupt() and the configuration's time-out stop classification and
 * ranking, and leave the reasoner usable.
 */
class InterruptTest {
    /** A told chain C1 ⊑ C0, C2 ⊑ C1, ...: its normal forms grow with depth, so it classifies slowly. */
    static OWLOntology chain(int n) {
        List<String> axioms = new ArrayList<>();
        for (int i = 1; i < n; i++) {
            axioms.add("SubClassOf(:C" + i + " :C" + (i - 1) + ")");
        }
        axioms.add("ClassAssertion(:C3 :a)");
        axioms.add("ClassAssertion(:C2 :b)");
        return ontology(axioms.toArray(String[]::new));
    }

    @Test
    void interruptFromAnotherThreadStopsClassificationAndTheReasonerStaysUsable() throws Exception {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(chain(1500));
        try {
            AtomicBoolean done = new AtomicBoolean();
            Thread asker = new Thread(() -> {
                while (!done.get()) {
                    r.interrupt();
                    Thread.onSpinWait();
                }
            });
            asker.start();
            AtomicReference<RuntimeException> thrown = new AtomicReference<>();
            try {
                r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
            } catch (RuntimeException e) {
                thrown.set(e);
            } finally {
                done.set(true);
                asker.join();
            }
            assertTrue(thrown.get() instanceof ReasonerInterruptedException, String.valueOf(thrown.get()));
            assertFalse(r.isPrecomputed(InferenceType.CLASS_HIERARCHY));
            r.precomputeInferences(InferenceType.CLASS_HIERARCHY);
            assertTrue(r.isPrecomputed(InferenceType.CLASS_HIERARCHY));
            assertEquals("C4", MarvoltReasonerTest.names(r.getSuperClasses(cls("C5"), true)));
            r.interrupt(); // nothing runs: no effect on the next call
            assertEquals("C5", MarvoltReasonerTest.names(r.getSubClasses(cls("C4"), true)));
        } finally {
            r.dispose();
        }
    }

    @Test
    void theConfiguredTimeOutStopsClassification() {
        MarvoltReasoner r = new MarvoltReasoner(chain(1500), new SimpleConfiguration(1), BufferingMode.BUFFERING,
                                                MappingOptions.EXACT);
        try {
            assertThrows(TimeOutException.class, () -> r.precomputeInferences(InferenceType.CLASS_HIERARCHY));
            assertFalse(r.isPrecomputed(InferenceType.CLASS_HIERARCHY));
            assertThrows(TimeOutException.class, () -> r.getSubClasses(cls("C0"), true), "each call times out again");
            assertTrue(r.isSatisfiable(cls("C7")), "what does not classify still answers");
        } finally {
            r.dispose();
        }
    }

    @Test
    void anInterruptedRankingThrowsAndTheNextOneRanks() {
        MarvoltReasoner r = new MarvoltReasonerFactory().createReasoner(chain(10));
        try {
            OwlMatchmaker m = new OwlMatchmaker(r.mapping(), r.engine());
            Reasoner engine = r.engine();
            engine.interrupt(); // pending: the ranking stops before its first offer
            assertThrows(ReasonerInterruptedException.class, () -> m.rank(ind("a"), null));
            assertEquals(List.of("b"), m.rank(ind("a"), null).stream().map(OwlMatchmaker.Match::name).toList());
        } finally {
            r.dispose();
        }
    }
}
