package com.velqor.marvolt.cli;

import com.velqor.marvolt.Matchmaker;
import java.util.ArrayDeque;
import java.util.Comparator;
import java.util.Deque;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.Set;
import com.velqor.marvolt.owl.EntityHandles;
import com.velqor.marvolt.owl.MappingOptions;
import java.io.PrintWriter;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLAnnotation;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLLiteral;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.parameters.Imports;
import org.semanticweb.owlapi.search.EntitySearcher;

/**
 * One ontology as the commands see it: the document, its mapping to the
 * engine's fragment, the reasoner over it, and how its entities are named
 * on the command line and in the output.
 */
final class Workspace implements AutoCloseable {
    private final String file;
    private final OWLOntology ontology;
    private final Progress progress;
    private final Engine engine;

    private Workspace(String file, OWLOntology ontology, Progress progress, Engine engine) {
        this.file = file;
        this.ontology = ontology;
        this.progress = progress;
        this.engine = engine;
    }

    /** Reads and maps the ontology; the reasoner is built on first use. */
    static Workspace open(String file, Progress progress, MappingOptions options) {
        OWLOntology ontology = progress.step("loading " + file, () -> OntologyLoader.load(file));
        Engine engine = progress.step("mapping to the engine's fragment", () -> Engine.map(ontology, options));
        return new Workspace(file, ontology, progress, engine);
    }

    /** Bounds each normal form of the reasoner, which is not built yet. */
    void maxNormalForm(long max) {
        engine.maxNormalForm(max);
    }

    /** The failure as one line, naming the class or individual by its short name. */
    String describe(com.velqor.marvolt.NormalFormTooLargeException e) {
        return engine.describe(e) + " (--max-normal-form sets the limit)";
    }

    String fileName() {
        return file;
    }

    OWLOntology ontology() {
        return ontology;
    }

    /** The ontology as mapped onto the engine. */
    com.velqor.marvolt.owl.MappedOntology mapped() {
        return engine.mapped();
    }

    // ---- the fragment ----

    Reports.Fragment fragment() {
        return engine.fragment();
    }

    List<Reports.Reported> reported() {
        return engine.reported();
    }

    /** "154 logical axioms, all mapped" or the counts of what was not, with the way to the reasons. */
    String fragmentSummary() {
        return fragmentCounts() + (isExact() ? "" : " " + seeCheck());
    }

    /** Whether every logical axiom was mapped as it stands. */
    boolean isExact() {
        Reports.Fragment f = fragment();
        return f.mapped() == f.logicalAxioms();
    }

    /** The way to the reasons for what the mapping left out or approximated. */
    String seeCheck() {
        return "(see 'marvolt check " + fileName() + "')";
    }

    /**
     * What the mapping did not take as it stands, as one line on standard
     * error after a command's answer; nothing when every axiom was mapped.
     */
    void noteFragment(PrintWriter err) {
        if (!isExact()) {
            err.println("marvolt: " + fileName() + ": " + fragmentSummary());
        }
    }

    /**
     * The axioms about the entity that the mapping left out or approximated:
     * an individual's assertions, or a class's superclasses, definitions and
     * disjointness. Null when there are none.
     */
    Reports.Omissions omissions(OWLEntity entity) {
        Reports.Omissions o = engine.omissions(entity);
        return o.leftOut() == 0 && o.approximated() == 0 ? null : o;
    }

    /** The counts alone, for 'marvolt check' itself. */
    String fragmentCounts() {
        Reports.Fragment f = fragment();
        String axioms = f.logicalAxioms() + (f.logicalAxioms() == 1 ? " logical axiom" : " logical axioms");
        if (f.mapped() == f.logicalAxioms()) {
            return axioms + ", all mapped";
        }
        return axioms + ": " + f.mapped() + " mapped, " + f.approximated() + " approximated, "
            + f.outside() + " outside the fragment";
    }

    /** An ontology with logical axioms of which none maps gives the engine nothing to reason with. */
    void requireSomethingMapped() {
        Reports.Fragment f = fragment();
        if (f.logicalAxioms() > 0 && f.mapped() == 0 && f.approximated() == 0) {
            throw new CliException(CliException.INPUT, fileName() + ": none of its " + f.logicalAxioms()
                + " logical axioms lies in the fragment the engine reasons with (see 'marvolt check "
                + fileName() + "')");
        }
    }

    // ---- the taxonomy ----

    void classify() {
        engine.classify(progress);
    }

    /**
     * The taxonomy's nodes from the top, breadth first, without the bottom node,
     * each with its direct children; every node's children are asked for once.
     */
    Map<Engine.ClassNode, List<Engine.ClassNode>> taxonomy() {
        Map<Engine.ClassNode, List<Engine.ClassNode>> children = new LinkedHashMap<>();
        Deque<Engine.ClassNode> pending = new ArrayDeque<>();
        pending.add(engine.top(progress));
        while (!pending.isEmpty()) {
            Engine.ClassNode node = pending.remove();
            if (children.containsKey(node)) {
                continue;
            }
            List<Engine.ClassNode> below = children(node);
            children.put(node, below);
            pending.addAll(below);
        }
        return children;
    }

    List<Engine.ClassNode> children(Engine.ClassNode node) {
        return engine.children(node, progress);
    }

    List<Engine.ClassNode> parents(Engine.ClassNode node) {
        return engine.parents(node, progress);
    }

    List<OWLClass> unsatisfiableClasses() {
        return engine.unsatisfiable(progress);
    }

    boolean isCoherent() {
        return engine.isCoherent(progress);
    }

    // ---- matchmaking ----

    /** How an outcome's status reads in the output. */
    static String word(Matchmaker.Status status) {
        return switch (status) {
            case COMPATIBLE -> "compatible";
            case INCOMPATIBLE -> "incompatible";
            case INCONSISTENT_OFFER -> "inconsistent offer";
            case INCONSISTENT_REQUEST -> "inconsistent request";
        };
    }

    /**
     * One offer's outcome against the request, texts in Manchester syntax:
     * give-up and keep only for an incompatible offer, nothing for an
     * inconsistent offer or request.
     */
    record Outcome(OWLNamedIndividual offer, Matchmaker.Status status, String missing, double abductionPenalty,
            String giveUp, String keep, double contractionPenalty, String bonus, double bonusPenalty) {
        Reports.Ranked report(int rank, Workspace workspace) {
            boolean consistent = status == Matchmaker.Status.COMPATIBLE || status == Matchmaker.Status.INCOMPATIBLE;
            return new Reports.Ranked(rank, workspace.entity(offer), word(status),
                status == Matchmaker.Status.COMPATIBLE,
                consistent ? new Reports.Abduction(missing, abductionPenalty) : null,
                status == Matchmaker.Status.INCOMPATIBLE
                    ? new Reports.Contraction(giveUp, keep, contractionPenalty) : null,
                consistent ? new Reports.Bonus(bonus, bonusPenalty) : null, workspace.omissions(offer));
        }
    }

    /** The best of the offers, best first, and how many offers were ranked. */
    record Ranking(List<Outcome> best, int offers) {}

    /** The best k offers for the request, ranked on the given threads (0: one per core). */
    Ranking match(OWLEntity request, OWLClass offersClass, int k, int threads) {
        List<OWLNamedIndividual> offers = offers(request, offersClass, "rank");
        return new Ranking(engine.match(request, offers, k, threads, progress), offers.size());
    }

    Reports.Cover cover(OWLEntity request, OWLClass offersClass) {
        Engine.Cover cover = engine.cover(request, offers(request, offersClass, "cover with"), progress);
        return new Reports.Cover(fileName(), entity(request), describe(request), omissions(request),
            cover.consistentRequest(), offersClass == null ? null : entity(offersClass),
            cover.selected().stream().map(c -> new Reports.Chosen(entity(c.individual()), c.description(),
                omissions(c.individual()))).toList(),
            cover.uncovered(), fragment());
    }

    /** The request's description in Manchester syntax. */
    String describe(OWLEntity entity) {
        return engine.describe(entity, progress);
    }

    /**
     * The offers: the individuals of the class, or every individual; never the
     * request itself. None at all is its own failure, so that a script can
     * tell an empty choice from a ranking.
     */
    List<OWLNamedIndividual> offers(OWLEntity request, OWLClass offersClass, String verb) {
        List<OWLNamedIndividual> offers = ontology.individualsInSignature(Imports.INCLUDED)
            .filter(individual -> !individual.equals(request))
            .filter(individual -> offersClass == null || engine.isInstance(individual, offersClass, progress))
            .sorted(Comparator.comparing(this::name)).toList();
        if (offers.isEmpty()) {
            throw new CliException(CliException.NO_OFFERS, "no offers to " + verb + ": " + (offersClass == null
                ? fileName() + " has no individual other than the request"
                : "no individual of " + fileName() + " other than the request is an instance of "
                    + name(offersClass)));
        }
        return offers;
    }

    // ---- names ----

    /** The request named on the command line: an individual, or else a class. */
    OWLEntity findRequest(String text) {
        Optional<OWLNamedIndividual> individual = find(text, "--request",
            ontology.individualsInSignature(Imports.INCLUDED).toList());
        if (individual.isPresent()) {
            return individual.get();
        }
        return find(text, "--request", classes())
            .orElseThrow(() -> new CliException(CliException.UNKNOWN_IRI, "--request " + text
                + ": no individual or class of " + fileName() + " has that IRI or name"));
    }

    OWLClass findClass(String text, String option) {
        return find(text, option, classes())
            .orElseThrow(() -> new CliException(CliException.UNKNOWN_IRI, option + " " + text
                + ": no class of " + fileName() + " has that IRI or name"));
    }

    /** The ontology's classes, owl:Thing and owl:Nothing always among them. */
    private List<OWLClass> classes() {
        OWLDataFactory factory = ontology.getOWLOntologyManager().getOWLDataFactory();
        Set<OWLClass> out = new LinkedHashSet<>(List.of(factory.getOWLThing(), factory.getOWLNothing()));
        ontology.classesInSignature(Imports.INCLUDED).forEach(out::add);
        return List.copyOf(out);
    }

    /**
     * The entity a command-line word names: a full IRI (with or without angle
     * brackets), a prefixed name of the document's prefixes or of owl:, rdf:,
     * rdfs: and xsd:, the name the output gives it, or a short name, which
     * must then be unique.
     */
    private <E extends OWLEntity> Optional<E> find(String text, String option, List<E> entities) {
        String word = text.strip();
        if (word.startsWith("<") && word.endsWith(">")) {
            word = word.substring(1, word.length() - 1);
        }
        Set<IRI> iris = new LinkedHashSet<>();
        iris.add(IRI.create(word));
        IRI expanded = engine.names().expand(word);
        if (expanded != null) {
            iris.add(expanded);
        }
        String shown = text.strip();
        for (E entity : entities) {
            if (iris.contains(entity.getIRI()) || shown.equals(name(entity))) {
                return Optional.of(entity);
            }
        }
        String shortName = word;
        List<E> named = entities.stream().filter(e -> shortName.equals(EntityHandles.shortName(e.getIRI()))).toList();
        if (named.size() > 1) {
            throw new CliException(CliException.UNKNOWN_IRI, option + " " + text + ": the short name is ambiguous ("
                + String.join(", ", named.stream().map(e -> e.getIRI().toString()).toList())
                + "); give the full IRI");
        }
        return named.stream().findFirst();
    }

    /** The name the output uses: the short name where it is unique, else a prefixed name or the IRI. */
    String name(OWLEntity entity) {
        return engine.name(entity);
    }

    /** The names of a node's classes. */
    List<String> names(Engine.ClassNode node) {
        return node.classes().stream().map(this::name).toList();
    }

    /** The entity's label: an English or untagged rdfs:label, or null. */
    String label(OWLEntity entity) {
        List<OWLLiteral> labels = EntitySearcher.getAnnotations(entity, ontology.importsClosure(),
                ontology.getOWLOntologyManager().getOWLDataFactory().getRDFSLabel())
            .map(OWLAnnotation::getValue).filter(v -> v.isLiteral())
            .map(v -> v.asLiteral().get()).toList();
        return labels.stream().filter(l -> l.getLang().isEmpty() || l.getLang().startsWith("en"))
            .map(OWLLiteral::getLiteral).sorted().findFirst().orElse(null);
    }

    Reports.Entity entity(OWLEntity entity) {
        return new Reports.Entity(name(entity), entity.getIRI().toString(), label(entity));
    }

    @Override
    public void close() {
        engine.close();
    }
}
