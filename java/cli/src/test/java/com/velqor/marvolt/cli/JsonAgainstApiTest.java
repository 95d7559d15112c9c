package com.velqor.marvolt.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import com.velqor.marvolt.AbductionResult;
import com.velqor.marvolt.ContractionResult;
import com.velqor.marvolt.CoveringResult;
import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.Reasoner;
import com.velqor.marvolt.SemanticDescription;
import com.velqor.marvolt.owl.FragmentMapper;
import com.velqor.marvolt.owl.MappedOntology;
import com.velqor.marvolt.owl.OwlOntologies;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.parameters.Imports;

/**
 * The tool's JSON, parsed back, says what the Java API computes on the same
 * ontology: the taxonomy and coherence, every ranked offer's status and
 * penalties, and the cover. The Manchester texts are parsed back too and must
 * mean, in normal form, the API's descriptions.
 */
class JsonAgainstApiTest {
    private static final Path EXAMPLE = Path.of("examples/marketplace.owl");
    private static final String NS = "http://velqor.com/marvolt/examples/marketplace#";

    private static MappedOntology mapped;
    private static Reasoner reasoner;
    private static ManchesterReader manchester;

    @BeforeAll
    static void load() throws Exception {
        mapped = FragmentMapper.map(OwlOntologies.load(EXAMPLE));
        reasoner = new Reasoner(mapped.terminology());
        manchester = new ManchesterReader(mapped);
    }

    @AfterAll
    static void close() {
        reasoner.close();
    }

    /** Runs one command line in this JVM and parses its output; it must succeed silently. */
    private static JsonNode run(String... args) throws Exception {
        StringWriter out = new StringWriter();
        StringWriter err = new StringWriter();
        int code = Marvolt.execute(args, new PrintWriter(out), new PrintWriter(err));
        assertEquals("", err.toString(), "standard error");
        assertEquals(0, code, "exit code");
        return Json.mapper().readTree(out.toString());
    }

    private static long classHandle(String iri) {
        return mapped.handles().classHandle(IRI.create(iri));
    }

    private static long individualHandle(JsonNode entity) {
        return mapped.handles().individualHandle(IRI.create(entity.get("iri").asText()));
    }

    /** The IRIs of a node's classes: the handle and the handles equivalent to it. */
    private static Set<String> nodeOf(long handle) {
        Set<String> out = new TreeSet<>();
        out.add(mapped.handles().iri(handle).toString());
        for (long e : reasoner.equivalentClasses(handle)) {
            out.add(mapped.handles().iri(e).toString());
        }
        return out;
    }

    private static Set<String> iris(JsonNode entities) {
        Set<String> out = new TreeSet<>();
        entities.forEach(e -> out.add(e.get("iri").asText()));
        return out;
    }

    @Test
    void classifyGivesTheReasonersTaxonomy() throws Exception {
        JsonNode json = run("classify", EXAMPLE.toString(), "--json");
        reasoner.classify();
        assertEquals(reasoner.isCoherent(), json.get("coherent").asBoolean());

        Set<String> unsatisfiable = new TreeSet<>();
        mapped.ontology().classesInSignature(Imports.INCLUDED).filter(c -> !c.isOWLNothing())
            .filter(c -> !reasoner.isSatisfiable(mapped.handle(c)))
            .forEach(c -> unsatisfiable.add(c.getIRI().toString()));
        assertEquals(unsatisfiable, iris(json.get("unsatisfiable")));

        // Every satisfiable class sits in exactly one node, and each node is the
        // reasoner's class of equivalents with the reasoner's direct superclasses.
        java.util.Map<String, Set<String>> nodesByIri = new java.util.HashMap<>();
        Set<String> placed = new HashSet<>();
        for (JsonNode node : json.get("taxonomy")) {
            Set<String> classes = iris(node.get("classes"));
            for (String c : classes) {
                assertTrue(placed.add(c), c + " is in two nodes");
            }
            nodesByIri.put(node.get("classes").get(0).get("iri").asText(), classes);
        }
        for (JsonNode node : json.get("taxonomy")) {
            long handle = classHandle(node.get("classes").get(0).get("iri").asText());
            assertEquals(nodeOf(handle), iris(node.get("classes")));
            Set<Set<String>> parents = new HashSet<>();
            node.get("parents").forEach(p -> parents.add(nodesByIri.get(p.get("iri").asText())));
            Set<Set<String>> expected = new HashSet<>();
            for (long s : reasoner.superClasses(handle, true)) {
                expected.add(nodeOf(s));
            }
            assertEquals(expected, parents, "parents of " + node.get("classes"));
        }
        Set<String> satisfiable = new TreeSet<>();
        mapped.ontology().classesInSignature(Imports.INCLUDED)
            .filter(c -> !c.isOWLNothing() && !unsatisfiable.contains(c.getIRI().toString()))
            .forEach(c -> satisfiable.add(c.getIRI().toString()));
        satisfiable.add("http://www.w3.org/2002/07/owl#Thing");
        assertEquals(satisfiable, placed);
    }

    @ParameterizedTest
    @ValueSource(strings = {"familyRequest", "studentRequest", "coupleRequest"})
    void matchGivesTheReasonersOutcomeForEveryOffer(String request) throws Exception {
        JsonNode json = run("match", EXAMPLE.toString(), "--request", request, "--offers", "Accommodation",
            "--json");
        long demand = mapped.handles().individualHandle(IRI.create(NS + request));
        long accommodation = classHandle(NS + "Accommodation");

        Set<Long> offers = new TreeSet<>();
        for (long i : reasoner.individuals(0xFF).keySet()) {
            if (reasoner.isInstance(i, accommodation)) {
                offers.add(i);
            }
        }
        Set<Long> ranked = new TreeSet<>();
        json.get("ranking").forEach(r -> ranked.add(individualHandle(r.get("offer"))));
        assertEquals(offers, ranked, "the offers ranked");
        assertEquals(offers.size(), json.get("total").asInt());
        assertTrue(manchester.sameNormalForm(json.get("requestDescription").asText(),
            reasoner.individualDescription(demand)), "request " + json.get("requestDescription"));

        int rank = 0;
        double lastGiveUp = 0;
        boolean incompatibleSeen = false;
        for (JsonNode r : json.get("ranking")) {
            assertEquals(++rank, r.get("rank").asInt());
            long supply = individualHandle(r.get("offer"));
            String at = "offer " + r.get("offer").get("name").asText() + " for " + request;
            boolean compatible = reasoner.isCompatible(supply, demand);
            assertEquals(compatible, r.get("compatible").asBoolean(), at);
            assertEquals(compatible ? "compatible" : "incompatible", r.get("status").asText(), at);
            SemanticDescription offer = reasoner.individualDescription(supply);
            if (compatible) {
                assertFalse(incompatibleSeen, "compatible offers come first: " + at);
                assertTrue(r.get("contraction").isNull(), at);
                try (AbductionResult a = reasoner.abduction(supply, demand)) {
                    checkDescription(r.get("abduction"), "missing", a, at);
                }
            } else {
                incompatibleSeen = true;
                try (ContractionResult c = reasoner.contraction(supply, demand);
                     AbductionResult a = reasoner.abduction(offer, c.keep())) {
                    JsonNode contraction = r.get("contraction");
                    assertEquals(c.penalty(), contraction.get("penalty").asDouble(), at);
                    assertTrue(c.penalty() >= lastGiveUp, "incompatible offers by give-up penalty: " + at);
                    lastGiveUp = c.penalty();
                    assertTrue(manchester.sameNormalForm(contraction.get("giveUp").asText(), c.giveUp()), at);
                    assertTrue(manchester.sameNormalForm(contraction.get("keep").asText(), c.keep()), at);
                    checkDescription(r.get("abduction"), "missing", a, at);
                }
            }
            try (AbductionResult b = reasoner.bonus(supply, demand)) {
                checkDescription(r.get("bonus"), "extra", b, at);
            }
        }
    }

    private static void checkDescription(JsonNode result, String field, AbductionResult expected, String at) {
        assertEquals(expected.penalty(), result.get("penalty").asDouble(), at);
        String text = result.get(field).asText();
        assertEquals(expected.hypothesis().content().isEmpty(), text.isEmpty(), at + ": " + text);
        assertTrue(manchester.sameNormalForm(text, expected.hypothesis()), at + ": " + field + " " + text);
    }

    @Test
    void coverGivesTheReasonersCoverOfTheOffers() throws Exception {
        for (String request : List.of("familyRequest", "studentRequest", "coupleRequest")) {
            JsonNode json = run("cover", EXAMPLE.toString(), "--request", request, "--offers", "Accommodation",
                "--json");
            // The same cover through the API, on a reasoner that holds the offers alone.
            try (Reasoner offersOnly = new Reasoner(mapped.terminology())) {
                long accommodation = classHandle(NS + "Accommodation");
                long demand = mapped.handles().individualHandle(IRI.create(NS + request));
                SemanticDescription requestDescription = offersOnly.individualDescription(demand).copy();
                for (long i : new ArrayList<>(offersOnly.individuals(0xFF).keySet())) {
                    if (!offersOnly.isInstance(i, accommodation)) {
                        offersOnly.unloadIndividual(i);
                    }
                }
                try (requestDescription; CoveringResult cover = offersOnly.covering(requestDescription)) {
                    List<Long> chosen = new ArrayList<>();
                    json.get("selected").forEach(s -> chosen.add(individualHandle(s.get("individual"))));
                    assertEquals(new ArrayList<>(cover.selected().keySet()), chosen, request);
                    assertTrue(manchester.sameNormalForm(json.get("uncovered").asText(), cover.uncovered()), request);
                }
            }
        }
    }

    @Test
    void aNamedClassAsRequestIsItsDescription() throws Exception {
        JsonNode json = run("match", EXAMPLE.toString(), "--request", "FamilyHome", "--offers", "House", "--json");
        long familyHome = classHandle(NS + "FamilyHome");
        assertTrue(manchester.sameNormalForm(json.get("requestDescription").asText(),
            reasoner.conceptDescription(familyHome)));
        for (JsonNode r : json.get("ranking")) {
            OWLNamedIndividual offer = mapped.individual(individualHandle(r.get("offer")));
            OWLClass house = mapped.owlClass(classHandle(NS + "House"));
            assertTrue(reasoner.isInstance(mapped.handle(offer), mapped.handle(house)));
            try (AbductionResult a = reasoner.abduction(reasoner.individualDescription(mapped.handle(offer)),
                    reasoner.conceptDescription(familyHome))) {
                if (r.get("compatible").asBoolean()) {
                    checkDescription(r.get("abduction"), "missing", a, offer.toString());
                }
            }
        }
    }

    /** Reads a tool's Manchester text back, with the ontology's display names, into a normal form. */
    private static final class ManchesterReader {
        private final MappedOntology mapped;
        private final org.semanticweb.owlapi.util.mansyntax.ManchesterOWLSyntaxParser parser;

        ManchesterReader(MappedOntology mapped) {
            this.mapped = mapped;
            var ontology = mapped.ontology();
            var shortForms = new org.semanticweb.owlapi.util.BidirectionalShortFormProviderAdapter(
                ontology.getOWLOntologyManager(), List.of(ontology),
                entity -> mapped.names().name(entity));
            parser = org.semanticweb.owlapi.apibinding.OWLManager.createManchesterParser();
            parser.setDefaultOntology(ontology);
            parser.setOWLEntityChecker(new org.semanticweb.owlapi.expression.ShortFormEntityChecker(shortForms));
        }

        /** Whether the text, parsed and brought to normal form, equals the description's normal form. */
        boolean sameNormalForm(String text, SemanticDescription expected) {
            DescriptionContent parsed = text.isEmpty() ? DescriptionContent.EMPTY
                : content(parseExpression(text));
            try (SemanticDescription actual = SemanticDescription.of(parsed);
                 SemanticDescription wanted = expected.copy()) {
                reasoner.normalize(actual);
                reasoner.normalize(wanted);
                return canonical(actual.content()).equals(canonical(wanted.content()));
            }
        }

        private org.semanticweb.owlapi.model.OWLClassExpression parseExpression(String text) {
            parser.setStringToParse(text);
            return parser.parseClassExpression();
        }

        /** The description of a class expression of the tool's output. */
        private DescriptionContent content(org.semanticweb.owlapi.model.OWLClassExpression e) {
            var b = SemanticDescription.builder();
            add(e, b);
            return b.content();
        }

        private void add(org.semanticweb.owlapi.model.OWLClassExpression e, com.velqor.marvolt.DescriptionBuilder b) {
            if (e instanceof org.semanticweb.owlapi.model.OWLObjectIntersectionOf i) {
                i.operands().forEach(o -> add(o, b));
            } else if (e instanceof org.semanticweb.owlapi.model.OWLClass c) {
                if (!c.isOWLThing()) {
                    b.atom(mapped.handle(c));
                }
            } else if (e instanceof org.semanticweb.owlapi.model.OWLObjectComplementOf n) {
                b.not(mapped.handle(n.getOperand().asOWLClass()));
            } else if (e instanceof org.semanticweb.owlapi.model.OWLObjectMinCardinality r) {
                b.atLeast(mapped.handle(r.getProperty().asOWLObjectProperty()), r.getCardinality());
            } else if (e instanceof org.semanticweb.owlapi.model.OWLObjectMaxCardinality r) {
                b.atMost(mapped.handle(r.getProperty().asOWLObjectProperty()), r.getCardinality());
            } else if (e instanceof org.semanticweb.owlapi.model.OWLObjectExactCardinality r) {
                long role = mapped.handle(r.getProperty().asOWLObjectProperty());
                b.atLeast(role, r.getCardinality());
                b.atMost(role, r.getCardinality());
            } else if (e instanceof org.semanticweb.owlapi.model.OWLObjectAllValuesFrom u) {
                b.all(mapped.handle(u.getProperty().asOWLObjectProperty()), content(u.getFiller()));
            } else {
                throw new AssertionError("the tool printed " + e + ", which is outside the fragment");
            }
        }

        /** A description as sorted text, so that constituent order does not matter. */
        private static String canonical(DescriptionContent d) {
            List<String> parts = new ArrayList<>();
            d.atoms().forEach(a -> parts.add("A" + a));
            d.negated().forEach(n -> parts.add("N" + n));
            d.atLeast().forEach(r -> parts.add(">" + r.role() + ":" + r.cardinality()));
            d.atMost().forEach(r -> parts.add("<" + r.role() + ":" + r.cardinality()));
            d.universals().forEach(u -> parts.add("V" + u.role() + "(" + canonical(u.filler()) + ")"));
            parts.sort(null);
            return String.join(" ", parts);
        }
    }
}
