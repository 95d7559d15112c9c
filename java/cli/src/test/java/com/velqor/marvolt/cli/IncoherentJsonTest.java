package com.velqor.marvolt.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import com.velqor.marvolt.Reasoner;
import com.velqor.marvolt.owl.FragmentMapper;
import com.velqor.marvolt.owl.MappedOntology;
import com.velqor.marvolt.owl.OwlOntologies;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.file.Path;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.parameters.Imports;

/**
 * On an ontology with an unsatisfiable class and a self-contradicting offer,
 * the JSON says what the Java API says: the same unsatisfiable classes and
 * coherence, every unsatisfiable offer or request reported as inconsistent and
 * never as compatible, and an inconsistent request covered by nothing.
 */
class IncoherentJsonTest {
    private static final Path ONTOLOGY = Path.of("tests/cli/incoherent.ofn");

    private static MappedOntology mapped;
    private static Reasoner reasoner;

    @BeforeAll
    static void load() throws Exception {
        mapped = FragmentMapper.map(OwlOntologies.load(ONTOLOGY));
        reasoner = new Reasoner(mapped.terminology());
    }

    @AfterAll
    static void close() {
        reasoner.close();
    }

    private static JsonNode run(String... args) throws Exception {
        StringWriter out = new StringWriter();
        StringWriter err = new StringWriter();
        assertEquals(0, Marvolt.execute(args, new PrintWriter(out), new PrintWriter(err)), err.toString());
        assertEquals("", err.toString());
        return Json.mapper().readTree(out.toString());
    }

    private static long individual(JsonNode entity) {
        return mapped.handles().individualHandle(IRI.create(entity.get("iri").asText()));
    }

    @Test
    void classifyListsTheUnsatisfiableClassesAndIncoherence() throws Exception {
        JsonNode json = run("classify", ONTOLOGY.toString(), "--json");
        Set<String> unsatisfiable = new TreeSet<>();
        mapped.ontology().classesInSignature(Imports.INCLUDED).filter(c -> !c.isOWLNothing())
            .filter(c -> !reasoner.isSatisfiable(mapped.handle(c)))
            .forEach(c -> unsatisfiable.add(c.getIRI().toString()));
        assertFalse(unsatisfiable.isEmpty(), "the fixture has an unsatisfiable class");
        Set<String> reported = new TreeSet<>();
        json.get("unsatisfiable").forEach(e -> reported.add(e.get("iri").asText()));
        assertEquals(unsatisfiable, reported);
        assertFalse(reasoner.isCoherent());
        assertFalse(json.get("coherent").asBoolean());
        for (JsonNode node : json.get("taxonomy")) {
            node.get("classes").forEach(c -> assertFalse(unsatisfiable.contains(c.get("iri").asText()),
                c + " is unsatisfiable yet placed in the taxonomy"));
        }
    }

    /** Requests: a satisfiable individual, the self-contradicting one, an unsatisfiable class. */
    @ParameterizedTest
    @ValueSource(strings = {"commuter", "brokenListing", "Impossible"})
    void everyUnsatisfiableOfferOrRequestIsInconsistent(String request) throws Exception {
        JsonNode json = run("match", ONTOLOGY.toString(), "--request", request, "--json");
        boolean requestSatisfiable = !json.get("requestDescription").asText().equals("Nothing");
        long handle = request.equals("Impossible")
            ? mapped.handles().classHandle(IRI.create(json.get("request").get("iri").asText()))
            : individual(json.get("request"));
        assertEquals(request.equals("Impossible") ? reasoner.isSatisfiable(handle) : reasoner.isConsistent(handle),
            requestSatisfiable, request);
        assertTrue(json.get("ranking").size() > 0);
        for (JsonNode r : json.get("ranking")) {
            String at = r.get("offer").get("name").asText() + " for " + request;
            boolean offerConsistent = reasoner.isConsistent(individual(r.get("offer")));
            String expected = !requestSatisfiable ? "inconsistent request"
                : !offerConsistent ? "inconsistent offer" : null;
            if (expected != null) {
                assertEquals(expected, r.get("status").asText(), at);
                assertFalse(r.get("compatible").asBoolean(), at);
                assertTrue(r.get("abduction").isNull() && r.get("contraction").isNull() && r.get("bonus").isNull(),
                    at);
            } else {
                assertEquals(reasoner.isCompatible(individual(r.get("offer")), handle), r.get("compatible").asBoolean(),
                    at);
            }
        }
        JsonNode cover = run("cover", ONTOLOGY.toString(), "--request", request, "--json");
        assertEquals(requestSatisfiable, cover.get("requestConsistent").asBoolean(), request);
        for (JsonNode chosen : cover.get("selected")) {
            assertTrue(requestSatisfiable, "an inconsistent request covered by " + chosen);
            assertTrue(reasoner.isConsistent(individual(chosen.get("individual"))), "chose " + chosen);
        }
    }
}
