package com.velqor.marvolt.owl;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.velqor.marvolt.Matchmaker;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLOntology;

/**
 * Entities whose short names are shared across namespaces get names that
 * cannot collide, in every text and result of the adapter, and every result
 * carries the IRI beside the name.
 */
class DisplayNamesTest {
    static final OWLDataFactory DF = OWLManager.getOWLDataFactory();
    static final String NS = "http://velqor.com/marvolt/tests/namespaces#";
    static final String NORTH = "http://north.example.org/staff#";
    static final String SOUTH = "http://south.example.org/staff/";

    /** Two prefixed namespaces sharing short names and a third without a prefix. */
    static final String NAMESPACES = """
        Prefix(:=<http://velqor.com/marvolt/tests/namespaces#>)
        Prefix(north:=<http://north.example.org/staff#>)
        Ontology(<http://velqor.com/marvolt/tests/namespaces>
        SubClassOf(:Professor :Staff)
        SubClassOf(north:Professor :Professor)
        ClassAssertion(ObjectIntersectionOf(:Professor ObjectMinCardinality(2 :teaches)) :ada)
        ClassAssertion(ObjectIntersectionOf(north:Professor ObjectMinCardinality(1 :teaches)) north:ada)
        ClassAssertion(:Professor <http://south.example.org/staff/ada>)
        ClassAssertion(ObjectIntersectionOf(:Staff ObjectMinCardinality(1 :teaches)) :request)
        )
        """;

    static IRI iri(String text) {
        return IRI.create(text);
    }

    static Map<String, String> prefixes(String... pairs) {
        Map<String, String> out = new LinkedHashMap<>();
        for (int i = 0; i < pairs.length; i += 2) {
            out.put(pairs[i], pairs[i + 1]);
        }
        return out;
    }

    static Stream<Arguments> rule() {
        Map<String, String> two = prefixes(":", NS, "north:", NORTH);
        return Stream.of(
            Arguments.of("unique short names stay", two,
                         Map.of(NS + "Staff", "Staff", NORTH + "Lecturer", "Lecturer",
                                EntityNames.OWL + "Thing", "Thing")),
            Arguments.of("a shared short name takes its prefix, or the IRI without one", two,
                         Map.of(NS + "ada", ":ada", NORTH + "ada", "north:ada", SOUTH + "ada", "<" + SOUTH + "ada>")),
            Arguments.of("the shortest of the prefixes that fit", prefixes("n:", NORTH, "north:", NORTH, ":", NS),
                         Map.of(NORTH + "ada", "n:ada", NS + "ada", ":ada")),
            Arguments.of("a prefixed name equal to another's short name: both by IRI", two,
                         Map.of(NORTH + "ada", "<" + NORTH + "ada>", NS + "ada", ":ada",
                                SOUTH + "north:ada", "<" + SOUTH + "north:ada>")),
            Arguments.of("a class Thing beside owl:Thing", two,
                         Map.of(NS + "Thing", ":Thing", EntityNames.OWL + "Thing", "owl:Thing")),
            Arguments.of("a local part with a slash is no prefixed name", two,
                         Map.of(NS + "a/ada", "<" + NS + "a/ada>", NORTH + "ada", "north:ada")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("rule")
    void namesFollowTheRule(String what, Map<String, String> prefixes, Map<String, String> expected) {
        EntityNames names = new EntityNames(prefixes, expected.keySet().stream().map(IRI::create).toList());
        Map<String, String> actual = new LinkedHashMap<>();
        expected.keySet().forEach(i -> actual.put(i, names.name(iri(i))));
        assertEquals(expected, actual);
        for (String name : actual.values()) {
            IRI expanded = names.expand(name);
            if (!name.startsWith("<") && name.contains(":")) {
                assertTrue(expected.containsKey(expanded.toString()), name + " expands to " + expanded);
                assertEquals(name, names.name(expanded));
            }
        }
    }

    @Test
    void anIriTheOntologyDoesNotNameTakesNoNameInUse() {
        EntityNames names = new EntityNames(prefixes(":", NS, "north:", NORTH), List.of(iri(NS + "ada")));
        assertEquals("ada", names.name(iri(NS + "ada")));
        assertEquals("north:ada", names.name(iri(NORTH + "ada")), "ada is taken");
        assertEquals("<" + SOUTH + "ada>", names.name(iri(SOUTH + "ada")), "ada is taken and there is no prefix");
        assertEquals("bob", names.name(iri(SOUTH + "bob")));
    }

    /** The tokens of a one-line text that name entities: words, prefixed names and bracketed IRIs. */
    static Set<String> tokens(String text) {
        Set<String> out = new HashSet<>();
        Matcher m = Pattern.compile("<[^>]*>|[\\w:]+").matcher(text);
        while (m.find()) {
            out.add(m.group());
        }
        return out;
    }

    @Test
    void rankingCoveringAndRenderingThroughTheApiNameEveryEntityUniquely() throws Exception {
        MarvoltReasoner reasoner = new MarvoltReasonerFactory().createReasoner(OwlOntologies.parse(NAMESPACES));
        try {
            OwlMatchmaker matchmaker = new OwlMatchmaker(reasoner);
            OWLNamedIndividual request = DF.getOWLNamedIndividual(iri(NS + "request"));
            List<OwlMatchmaker.Match> ranked = matchmaker.rank(request, null);
            Map<String, IRI> byName = new LinkedHashMap<>();
            ranked.forEach(m -> byName.put(m.name(), m.iri()));
            assertEquals(Map.of(":ada", iri(NS + "ada"), "north:ada", iri(NORTH + "ada"),
                                "<" + SOUTH + "ada>", iri(SOUTH + "ada")), byName);
            for (OwlMatchmaker.Match m : ranked) {
                assertEquals(m.offer().getIRI(), m.iri());
                assertTrue(m.toString().contains(m.iri().toString()), "the IRI is in " + m);
            }

            Map<String, Set<String>> bonus = new LinkedHashMap<>();
            ranked.forEach(m -> bonus.put(m.name(), tokens(m.bonus().manchester())));
            assertAll(
                () -> assertTrue(bonus.get("north:ada").contains("north:Professor"), bonus.toString()),
                () -> assertTrue(bonus.get(":ada").contains(":Professor"), bonus.toString()),
                () -> assertFalse(bonus.values().stream().anyMatch(t -> t.contains("Professor")),
                                  "a bare Professor could be either: " + bonus));
            for (OwlMatchmaker.Match m : ranked) {
                assertEquals(matchmaker.render(reasoner.mapping().description(m.bonus().expression())),
                             m.bonus().manchester(), "the text is the expression's");
            }

            OwlMatchmaker.Cover cover = matchmaker.cover(request);
            assertFalse(cover.selected().isEmpty());
            List<String> expectedNames = new ArrayList<>();
            cover.selected().forEach(i -> expectedNames.add(matchmaker.name(i)));
            assertEquals(expectedNames, cover.names());
            assertEquals(cover.selected().stream().map(OWLNamedIndividual::getIRI).toList(), cover.iris());

            MappedOntology mapping = reasoner.mapping();
            long northProfessor = mapping.handle(DF.getOWLClass(iri(NORTH + "Professor")));
            Set<String> view = tokens(reasoner.engine().conceptDescription(northProfessor).toString());
            assertTrue(view.containsAll(List.of("north:Professor", ":Professor", "Staff")), view.toString());
            assertEquals("north:Professor", mapping.stringProvider().getShortString(northProfessor));
            assertEquals(NORTH + "Professor", mapping.stringProvider().getString(northProfessor));

            OWLClass professor = DF.getOWLClass(iri(NS + "Professor"));
            String manchester = new ManchesterRenderer(mapping.names())
                .render(DF.getOWLObjectIntersectionOf(professor, DF.getOWLClass(iri(NORTH + "Professor"))));
            assertEquals(Set.of("and", ":Professor", "north:Professor"), tokens(manchester));
        } finally {
            reasoner.dispose();
        }
    }

    /** Entities an edit brings in are named against each other too, not only against the ones named before. */
    @Test
    void entitiesAddedByAnEditGetNamesOfTheirOwn() throws Exception {
        OWLOntology ontology = OwlOntologies.parse(NAMESPACES);
        MarvoltReasoner reasoner = new MarvoltReasonerFactory().createNonBufferingReasoner(ontology);
        try {
            OWLNamedIndividual request = DF.getOWLNamedIndividual(iri(NS + "request"));
            OwlMatchmaker before = new OwlMatchmaker(reasoner);
            assertEquals(3, before.rank(request, null).size());
            OWLClass staff = DF.getOWLClass(iri(NS + "Staff"));
            ontology.getOWLOntologyManager().addAxioms(ontology, Stream.of(
                DF.getOWLClassAssertionAxiom(staff, DF.getOWLNamedIndividual(iri(NORTH + "bob"))),
                DF.getOWLClassAssertionAxiom(staff, DF.getOWLNamedIndividual(iri(SOUTH + "bob")))));
            List<String> names = new OwlMatchmaker(reasoner).rank(request, null).stream()
                .map(OwlMatchmaker.Match::name).sorted().toList();
            assertEquals(Stream.of(":ada", "north:ada", "<" + SOUTH + "ada>", "north:bob", "<" + SOUTH + "bob>")
                             .sorted().toList(), names);
        } finally {
            reasoner.dispose();
        }
    }

    static final Path LUBM = Path.of("/usr/share/doc/konclude/examples/Tests/lubm-univ-bench.owl.xml");

    /**
     * LUBM's data names each department's staff alike: FullProfessor0 of five
     * departments, none of whose namespaces has a prefix, are five offers.
     */
    @Test
    void lubmProfessorsOfFiveDepartmentsAreFiveNames() throws Exception {
        assumeTrue(Files.isReadable(LUBM), LUBM + " is missing (Debian package konclude, installed by scripts/setup.sh)");
        OWLOntology ontology = OwlOntologies.load(LUBM);
        String ub = "http://www.lehigh.edu/~zhp2/2004/0401/univ-bench.owl#";
        OWLClass fullProfessor = DF.getOWLClass(iri(ub + "FullProfessor"));
        List<OWLAxiom> abox = new ArrayList<>();
        Set<IRI> professors = new HashSet<>();
        for (int d = 0; d < 5; d++) {
            IRI p = iri("http://www.Department" + d + ".University0.edu/FullProfessor0");
            professors.add(p);
            abox.add(DF.getOWLClassAssertionAxiom(fullProfessor, DF.getOWLNamedIndividual(p)));
        }
        ontology.getOWLOntologyManager().addAxioms(ontology, abox.stream());
        MarvoltReasoner reasoner = new MarvoltReasonerFactory().createReasoner(ontology);
        try {
            List<OwlMatchmaker.Match> ranked = new OwlMatchmaker(reasoner)
                .top(fullProfessor, fullProfessor, 10, Matchmaker.Options.DEFAULT);
            assertEquals(professors, Set.copyOf(ranked.stream().map(OwlMatchmaker.Match::iri).toList()));
            for (OwlMatchmaker.Match m : ranked) {
                assertEquals("<" + m.iri() + ">", m.name());
            }
            assertEquals("FullProfessor", reasoner.mapping().names().name(fullProfessor));
        } finally {
            reasoner.dispose();
        }
    }
}
