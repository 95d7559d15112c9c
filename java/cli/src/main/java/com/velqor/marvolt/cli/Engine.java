package com.velqor.marvolt.cli;

import com.velqor.marvolt.CoveringResult;
import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.Matchmaker;
import com.velqor.marvolt.NormalFormTooLargeException;
import com.velqor.marvolt.Reasoner;
import com.velqor.marvolt.ReasonerMetadata;
import com.velqor.marvolt.SemanticDescription;
import com.velqor.marvolt.owl.EntityHandles;
import com.velqor.marvolt.owl.EntityNames;
import com.velqor.marvolt.owl.FragmentMapper;
import com.velqor.marvolt.owl.FragmentReport;
import com.velqor.marvolt.owl.ManchesterRenderer;
import com.velqor.marvolt.owl.MappedOntology;
import com.velqor.marvolt.owl.MappingOptions;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassAssertionAxiom;
import org.semanticweb.owlapi.model.OWLNaryClassAxiom;
import org.semanticweb.owlapi.model.OWLPropertyAssertionAxiom;
import org.semanticweb.owlapi.model.OWLSubClassOfAxiom;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObject;
import org.semanticweb.owlapi.model.OWLOntology;

/**
 * The engine behind the commands, through the Java API and the OWL adapter:
 * the ontology mapped onto the engine's fragment, one reasoner over it, and
 * results rendered in Manchester syntax with display names.
 */
final class Engine implements AutoCloseable {
    private final MappedOntology mapped;
    private final EntityNames names;
    private final ManchesterRenderer renderer;
    private Reasoner reasoner;
    private long maxNormalForm = Reasoner.DEFAULT_MAX_NORMAL_FORM_SIZE;

    private Engine(MappedOntology mapped) {
        this.mapped = mapped;
        this.names = mapped.names();
        this.renderer = new ManchesterRenderer(names);
    }

    static String version() {
        return ReasonerMetadata.Native.getVersion();
    }

    /** The ontology as mapped onto the engine. */
    MappedOntology mapped() {
        return mapped;
    }

    static Engine map(OWLOntology ontology, MappingOptions options) {
        return new Engine(FragmentMapper.map(ontology, options));
    }

    /** The name the tool shows for an entity: its short name where that is unique. */
    String name(OWLEntity entity) {
        return names.name(entity);
    }

    EntityNames names() {
        return names;
    }

    // ---- the fragment ----

    Reports.Fragment fragment() {
        FragmentReport report = mapped.report();
        int outside = report.of(FragmentReport.Kind.OUTSIDE).size();
        int approximated = report.of(FragmentReport.Kind.APPROXIMATED).size();
        int exact = report.mappedAxioms();
        return new Reports.Fragment(exact + outside + approximated, exact, approximated, outside);
    }

    List<Reports.Reported> reported() {
        List<Reports.Reported> out = new ArrayList<>();
        for (FragmentReport.Finding finding : mapped.report().findings()) {
            String status = finding.kind() == FragmentReport.Kind.OUTSIDE ? "outside" : "approximated";
            out.add(new Reports.Reported(status, render(finding.axiom()), finding.reason()));
        }
        return out;
    }

    /**
     * The findings about the entity: for an individual its class and property
     * assertions, for a class the axioms that give it superclasses, a
     * definition or disjoint classes. Counted for every entity on first use.
     */
    Reports.Omissions omissions(OWLEntity entity) {
        if (omissions == null) {
            omissions = new HashMap<>();
            for (FragmentReport.Finding finding : mapped.report().findings()) {
                int column = finding.kind() == FragmentReport.Kind.OUTSIDE ? 0 : 1;
                for (OWLEntity about : about(finding.axiom())) {
                    omissions.computeIfAbsent(about, k -> new int[2])[column]++;
                }
            }
        }
        int[] counts = omissions.getOrDefault(entity, new int[2]);
        return new Reports.Omissions(counts[0], counts[1]);
    }

    private Map<OWLEntity, int[]> omissions;

    /** The entities whose descriptions an axiom would shape. */
    private static Set<OWLEntity> about(OWLAxiom axiom) {
        Set<OWLEntity> out = new HashSet<>();
        if (axiom instanceof OWLClassAssertionAxiom a && a.getIndividual().isNamed()) {
            out.add(a.getIndividual().asOWLNamedIndividual());
        } else if (axiom instanceof OWLPropertyAssertionAxiom<?, ?> a && a.getSubject().isNamed()) {
            out.add(a.getSubject().asOWLNamedIndividual());
        } else if (axiom instanceof OWLSubClassOfAxiom a && !a.getSubClass().isAnonymous()) {
            out.add(a.getSubClass().asOWLClass());
        } else if (axiom instanceof OWLNaryClassAxiom a) {
            a.classExpressions().filter(e -> !e.isAnonymous()).forEach(e -> out.add(e.asOWLClass()));
        }
        return out;
    }

    // ---- the reasoner and the taxonomy ----

    /** The reasoner over the mapped terminology and individuals, built on first use. */
    Reasoner reasoner(Progress progress) {
        if (reasoner == null) {
            reasoner = progress.step("loading into the engine",
                () -> new Reasoner(mapped.terminology(), maxNormalForm));
        }
        return reasoner;
    }

    /** The bound on each normal form of the reasoner, before it is built. */
    void maxNormalForm(long max) {
        maxNormalForm = max;
    }

    /** The failure's message with the class or individual by its short name. */
    String describe(NormalFormTooLargeException e) {
        String what = switch (e.subject()) {
            case CONCEPT -> "class " + (e.entity() == EntityHandles.TOP ? "owl:Thing" : name(mapped.owlClass(e.entity())));
            case INDIVIDUAL -> "individual " + name(mapped.individual(e.entity()));
            case DESCRIPTION -> "a description";
        };
        return "the normal form of " + what + " passed the limit of " + e.limit() + " constituents (" + e.size()
            + " when it stopped)";
    }

    /** A node of the taxonomy: equivalent classes, owl:Thing or owl:Nothing first, then by name. */
    record ClassNode(List<OWLClass> classes) {
        OWLClass representative() {
            return classes.get(0);
        }

        boolean isBottom() {
            return classes.get(0).isOWLNothing();
        }
    }

    void classify(Progress progress) {
        Reasoner r = reasoner(progress);
        progress.step("classifying", r::classify);
    }

    ClassNode top(Progress progress) {
        return node(EntityHandles.TOP, reasoner(progress));
    }

    /** Direct subclasses, without the bottom node, by name. */
    List<ClassNode> children(ClassNode node, Progress progress) {
        Reasoner r = reasoner(progress);
        return nodes(r.subClasses(mapped.handle(node.representative()), true), node, r).stream()
            .filter(n -> !n.isBottom()).toList();
    }

    /** Direct superclasses, by name. */
    List<ClassNode> parents(ClassNode node, Progress progress) {
        Reasoner r = reasoner(progress);
        return nodes(r.superClasses(mapped.handle(node.representative()), true), node, r);
    }

    /** The named classes equivalent to owl:Nothing, by name. */
    List<OWLClass> unsatisfiable(Progress progress) {
        Reasoner r = reasoner(progress);
        List<OWLClass> out = new ArrayList<>();
        for (Concept c : concepts()) {
            if (c.handle != EntityHandles.BOTTOM && !r.isSatisfiable(c.handle)) {
                out.add(c.owlClass);
            }
        }
        out.sort(Comparator.comparing(this::name));
        return out;
    }

    boolean isCoherent(Progress progress) {
        return reasoner(progress).isCoherent();
    }

    private record Concept(long handle, OWLClass owlClass) {}

    private List<Concept> concepts() {
        List<Concept> out = new ArrayList<>();
        mapped.ontology().classesInSignature(org.semanticweb.owlapi.model.parameters.Imports.INCLUDED)
            .forEach(c -> out.add(new Concept(mapped.handle(c), c)));
        return out;
    }

    private ClassNode node(long handle, Reasoner r) {
        Set<Long> members = new TreeSet<>(r.equivalentClasses(handle));
        members.add(handle);
        List<OWLClass> classes = new ArrayList<>();
        for (long m : members) {
            classes.add(mapped.owlClass(m));
        }
        classes.sort(Comparator.<OWLClass, Boolean>comparing(c -> !c.isBuiltIn()).thenComparing(this::name));
        return new ClassNode(List.copyOf(classes));
    }

    /** The nodes of a set of handles, each once, leaving out the node the set was asked about. */
    private List<ClassNode> nodes(Set<Long> handles, ClassNode of, Reasoner r) {
        Set<OWLClass> seen = new HashSet<>(of.classes());
        List<ClassNode> out = new ArrayList<>();
        for (long h : handles) {
            OWLClass c = mapped.owlClass(h);
            if (seen.contains(c)) {
                continue;
            }
            ClassNode n = node(h, r);
            seen.addAll(n.classes());
            out.add(n);
        }
        out.sort(Comparator.comparing(n -> name(n.representative())));
        return out;
    }

    boolean isInstance(OWLNamedIndividual individual, OWLClass c, Progress progress) {
        return reasoner(progress).isInstance(mapped.handle(individual), mapped.handle(c));
    }

    // ---- matchmaking ----

    /** A new copy of the request's normal form: an individual's description or a named class's. */
    private SemanticDescription request(OWLEntity request, Reasoner r) {
        SemanticDescription view = request.isOWLNamedIndividual()
            ? r.individualDescription(mapped.handle(request.asOWLNamedIndividual()))
            : r.conceptDescription(mapped.handle(request.asOWLClass()));
        return view.copy();
    }

    /**
     * The best k offers for the request, ranked by the Java API's matchmaker
     * in one engine call on the given threads (0: one per core); only they are
     * rendered. Offers are handed over by name, so ties stay in name order.
     */
    List<Workspace.Outcome> match(OWLEntity request, List<OWLNamedIndividual> offers, int k, int threads,
            Progress progress) {
        Reasoner r = reasoner(progress);
        List<Long> handles = new ArrayList<>(offers.size());
        for (OWLNamedIndividual offer : offers) {
            handles.add(mapped.handle(offer));
        }
        Matchmaker matchmaker = new Matchmaker(r);
        Matchmaker.Options options = new Matchmaker.Options(threads, true);
        List<Matchmaker.Match> ranking = progress.step("ranking " + handles.size() + " offers",
            () -> request.isOWLNamedIndividual()
                ? matchmaker.top(mapped.handle(request.asOWLNamedIndividual()), handles, k, options)
                : matchmaker.topForConcept(mapped.handle(request.asOWLClass()), handles, k, options));
        List<Workspace.Outcome> outcomes = new ArrayList<>();
        for (Matchmaker.Match m : ranking) {
            boolean incompatible = m.status() == Matchmaker.Status.INCOMPATIBLE;
            outcomes.add(new Workspace.Outcome(mapped.individual(m.offer()), m.status(),
                render(m.missing()), m.missingPenalty(),
                incompatible ? render(m.giveUp()) : null, incompatible ? render(m.keep()) : null,
                incompatible ? m.giveUpPenalty() : Double.NaN,
                render(m.bonus()), m.bonusPenalty()));
        }
        return outcomes;
    }

    /** A chosen offer and its description, in Manchester syntax. */
    record Chosen(OWLNamedIndividual individual, String description) {}

    /** The chosen offers, whether the request is satisfiable at all, and what stays uncovered. */
    record Cover(List<Chosen> selected, boolean consistentRequest, String uncovered) {}

    /**
     * Covers the request with the consistent offers alone: every other loaded
     * individual, the request itself and self-contradicting offers included, is
     * first set aside (type 2), since covering draws on the individuals of type 1.
     * Covering would otherwise take an unsatisfiable offer as covering an
     * unsatisfiable request entirely; such a request is covered by nothing.
     */
    Cover cover(OWLEntity request, List<OWLNamedIndividual> offers, Progress progress) {
        Reasoner r = reasoner(progress);
        Set<Long> offerHandles = new HashSet<>();
        for (OWLNamedIndividual offer : offers) {
            offerHandles.add(mapped.handle(offer));
        }
        try (SemanticDescription demand = request(request, r)) {
            if (!r.isSatisfiable(demand)) {
                return new Cover(List.of(), false, render(demand));
            }
            for (long individual : r.individuals(1).keySet()) {
                if (!offerHandles.contains(individual) || !r.isConsistent(individual)) {
                    r.tellIndividualType(individual, 2);
                }
            }
            try (CoveringResult covering = r.covering(demand)) {
                List<Chosen> chosen = new ArrayList<>();
                for (Map.Entry<Long, SemanticDescription> e : new LinkedHashMap<>(covering.selected()).entrySet()) {
                    chosen.add(new Chosen(mapped.individual(e.getKey()), render(e.getValue())));
                }
                return new Cover(chosen, true, render(covering.uncovered()));
            }
        }
    }

    /** The request's normal form, in Manchester syntax. */
    String describe(OWLEntity request, Progress progress) {
        Reasoner r = reasoner(progress);
        try (SemanticDescription d = request(request, r)) {
            return render(d);
        }
    }

    // ---- rendering ----

    /**
     * A description in Manchester syntax, folded back to the named classes of
     * the terminology (the same meaning, in the terms a user wrote); the empty
     * description as the empty string, and null as null.
     */
    String render(SemanticDescription description) {
        return render(description.content());
    }

    String render(DescriptionContent content) {
        if (content == null) {
            return null;
        }
        DescriptionContent folded;
        try (SemanticDescription d = SemanticDescription.of(content)) {
            reasoner.fold(d);
            folded = d.content();
        }
        return folded.isEmpty() ? "" : folded.render(mapped::name);
    }

    /**
     * An axiom or class expression in Manchester syntax on one line. Number
     * restrictions are unqualified, so their owl:Thing filler is left out.
     */
    String render(OWLObject object) {
        return renderer.render(object).replaceAll("\\s+", " ").strip()
            .replaceAll("\\b(min|max|exactly) (\\d+) Thing\\b", "$1 $2");
    }

    @Override
    public void close() {
        if (reasoner != null) {
            reasoner.close();
        }
    }
}
