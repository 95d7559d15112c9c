package com.velqor.marvolt.owl;

import com.velqor.marvolt.DescriptionBuilder;
import com.velqor.marvolt.DescriptionContent;
import com.velqor.marvolt.PackedTerminology;
import com.velqor.marvolt.Terminology;
import java.util.ArrayList;
import java.util.Collection;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.semanticweb.owlapi.model.AxiomType;
import org.semanticweb.owlapi.model.OWLAxiom;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassAssertionAxiom;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLDeclarationAxiom;
import org.semanticweb.owlapi.model.OWLDisjointClassesAxiom;
import org.semanticweb.owlapi.model.OWLEntity;
import org.semanticweb.owlapi.model.OWLDataFactory;
import org.semanticweb.owlapi.model.OWLEquivalentClassesAxiom;
import org.semanticweb.owlapi.model.OWLFunctionalObjectPropertyAxiom;
import org.semanticweb.owlapi.model.OWLNamedIndividual;
import org.semanticweb.owlapi.model.OWLObjectAllValuesFrom;
import org.semanticweb.owlapi.model.OWLObjectCardinalityRestriction;
import org.semanticweb.owlapi.model.OWLObjectComplementOf;
import org.semanticweb.owlapi.model.OWLObjectIntersectionOf;
import org.semanticweb.owlapi.model.OWLObjectProperty;
import org.semanticweb.owlapi.model.OWLObjectPropertyAssertionAxiom;
import org.semanticweb.owlapi.model.OWLObjectPropertyExpression;
import org.semanticweb.owlapi.model.OWLObjectPropertyRangeAxiom;
import org.semanticweb.owlapi.model.OWLObjectSomeValuesFrom;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLSubClassOfAxiom;
import org.semanticweb.owlapi.model.parameters.Imports;

/**
 * Maps an ontology onto a terminology of the engine's description language:
 * named classes become concepts (owl:Thing and owl:Nothing the top and bottom
 * concepts), object properties roles, named individuals individuals.
 *
 * <ul>
 *   <li>{@code SubClassOf(A C)}: C joins A's description (all of A's such axioms
 *       conjoined) and the named classes among C's conjuncts become A's told
 *       subsumers. With owl:Thing as subclass, C joins the top concept's
 *       description, which holds for every concept. A defined class takes no
 *       further superclass: with A ≡ D it would also say D ⊑ C, which the
 *       engine cannot hold (only an approximation joins C to the definition).
 *   <li>{@code EquivalentClasses} with one class expression C: a definition,
 *       given to the first named member without one; the named members are
 *       named equivalences of each other. Without a class expression, only
 *       named equivalences.
 *   <li>{@code DisjointClasses} of named classes: of each pair, a member
 *       without a definition gets the other's negation where the engine holds
 *       that negation exactly (below); a pair of which neither member can is
 *       outside the fragment.
 *   <li>{@code ClassAssertion(C i)}: C joins i's description; individuals
 *       without assertions have the empty description.
 *   <li>{@code ObjectPropertyRange(R C)} and {@code FunctionalObjectProperty(R)}
 *       are the inclusions owl:Thing ⊑ ∀R.C and owl:Thing ⊑ ≤ 1 R.
 * </ul>
 *
 * Class expressions: named classes, {@code ObjectIntersectionOf},
 * {@code ObjectComplementOf} of a named class that has no definition, neither
 * its own nor a named equivalent's (the engine keeps negation only on names it
 * holds as primitive atoms, and drops defined names from normal forms, so the
 * complement of a defined class would clash with nothing), {@code ObjectAllValuesFrom},
 * {@code ObjectSomeValuesFrom(R owl:Thing)} and the three cardinality
 * restrictions unqualified or qualified by owl:Thing. Every other logical
 * axiom, and every axiom with another construct, is left out and reported; an
 * approximation is made only on request ({@link MappingOptions#approximate()})
 * and is reported too. Axioms are read in the OWL API's order of axioms, so
 * the mapping of an ontology is the same from run to run.
 *
 * <p>Edits. A reasoner keeps its mapping and applies each edit to it: the
 * concepts and individuals an edited axiom writes to are read again from all
 * of their axioms, in the order a whole mapping reads them, and so is every
 * concept or individual sharing an axiom with them (the members of an
 * equivalence or a disjointness), so the result equals the mapping of the
 * edited ontology. Changes that reach further: an {@code EquivalentClasses}
 * axiom may change which classes have a definition and so whose complement
 * is exact; every axiom naming a class it moves in or out of that set is
 * read again. A range, a functionality, or a superclass of owl:Thing writes
 * top's description, which all ranges and functionalities are read again
 * for, and which the engine conjoins into every concept. An ontology with
 * imports is mapped again whole on every edit.
 */
public final class FragmentMapper {
    private static final OWLDataFactory DF = org.semanticweb.owlapi.apibinding.OWLManager.getOWLDataFactory();
    private final OWLOntology ontology;
    private final MappingOptions options;
    private final EntityHandles handles = new EntityHandles();
    private final Map<Long, Pending> classes = new LinkedHashMap<>();
    private final Map<Long, DescriptionBuilder> individuals = new LinkedHashMap<>();
    private final List<FragmentReport.Finding> findings = new ArrayList<>();
    /**
     * The classes whose complement the engine cannot hold: the members of a
     * group of named equivalents with a definition (or with owl:Thing or
     * owl:Nothing among them). The engine keeps negation only on names it
     * holds as primitive atoms and drops defined names from normal forms, so
     * ¬A of such a class would never clash with what makes something an A.
     */
    private final Set<Long> notNegatable = new LinkedHashSet<>();
    private int mapped;
    private int nonLogical;
    /** What reading each axiom gave to the report, kept so that an edit can take it back. */
    private final Map<OWLAxiom, Outcome> outcomes = new HashMap<>();
    /** The report, or null once an edit has made it stale. */
    private FragmentReport report;
    /**
     * The named classes other than owl:Thing and owl:Nothing in the OWL API's
     * order, which is the order a whole mapping gives the engine its
     * concepts in (after top and bottom); edits keep it, since the engine's
     * normal forms of named equivalents depend on the order it meets them.
     */
    private final List<OWLClass> classOrder = new ArrayList<>();
    /** The terminology, built on request and dropped by an edit. */
    private Terminology terminology;

    private record Outcome(int mapped, int nonLogical, List<FragmentReport.Finding> findings) {}

    /** What one concept collects until the mapping ends. */
    private static final class Pending {
        final DescriptionBuilder description = new DescriptionBuilder();
        final Set<Long> told = new LinkedHashSet<>();
        final Set<Long> equivalences = new LinkedHashSet<>();
        boolean defined;
        /** The concept and its packed record, made once reading ends; an edit replaces the whole Pending. */
        private Terminology.Concept concept;
        private long[] packed;

        Terminology.Concept concept(long handle) {
            if (concept == null) {
                concept = new Terminology.Concept(handle, description.content(), new ArrayList<>(told),
                                                  new ArrayList<>(equivalences), defined);
            }
            return concept;
        }

        long[] packed(long handle) {
            if (packed == null) {
                packed = PackedTerminology.concept(concept(handle));
            }
            return packed;
        }

        boolean same(Pending o) {
            return defined == o.defined && description.content().equals(o.description.content())
                   && List.copyOf(told).equals(List.copyOf(o.told))
                   && List.copyOf(equivalences).equals(List.copyOf(o.equivalences));
        }
    }

    private FragmentMapper(OWLOntology ontology, MappingOptions options) {
        this.ontology = ontology;
        this.options = options;
    }

    /** Maps the ontology and its imports exactly, without approximations. */
    public static MappedOntology map(OWLOntology ontology) {
        return map(ontology, MappingOptions.EXACT);
    }

    /** Maps the ontology with the given options. */
    public static MappedOntology map(OWLOntology ontology, MappingOptions options) {
        return new FragmentMapper(ontology, options).run();
    }

    /** Whether imported ontologies are mapped too. */
    Imports imports() {
        return options.imports() ? Imports.INCLUDED : Imports.EXCLUDED;
    }

    private MappedOntology run() {
        classes.put(EntityHandles.TOP, new Pending());
        classes.put(EntityHandles.BOTTOM, new Pending());
        classes.get(EntityHandles.BOTTOM).description.atom(EntityHandles.BOTTOM);
        List<OWLClass> classList = ontology.classesInSignature(imports()).sorted().toList();
        List<OWLObjectProperty> roleList = ontology.objectPropertiesInSignature(imports()).sorted().toList();
        List<OWLNamedIndividual> individualList = ontology.individualsInSignature(imports()).sorted().toList();
        classList.forEach(this::pending);
        classList.stream().filter(c -> !c.isBuiltIn()).forEach(classOrder::add);
        roleList.forEach(p -> handles.addRole(p.getIRI()));
        individualList.forEach(i -> individual(i.getIRI()));
        // Definitions first: a superclass or a disjointness of a class is read
        // according to whether the class is defined. (The OWL API's order of
        // axioms has them first anyway, so the order of reading is unchanged.)
        List<OWLAxiom> axioms = AxiomOrder.sorted(ontology.axioms(imports()), classList, roleList, individualList);
        findNotNegatable(axioms);
        readInOrder(axioms);

        report = new FragmentReport(findings, mapped, nonLogical);
        return new MappedOntology(ontology, this, handles);
    }

    /** The report of what was left out or approximated, in the order of reading. */
    FragmentReport report() {
        if (report == null) {
            // Reading takes definitions first, then the rest, each in the
            // OWL API's order; the findings follow that order.
            List<OWLAxiom> found = new ArrayList<>();
            outcomes.forEach((a, o) -> {
                if (!o.findings().isEmpty()) {
                    found.add(a);
                }
            });
            List<FragmentReport.Finding> list = new ArrayList<>();
            for (boolean definitions : new boolean[] {true, false}) {
                for (OWLAxiom a : AxiomOrder.sorted(found.stream().filter(
                        x -> x instanceof OWLEquivalentClassesAxiom == definitions))) {
                    list.addAll(outcomes.get(a).findings());
                }
            }
            report = new FragmentReport(list, mapped, nonLogical);
        }
        return report;
    }

    /** Concepts (top and bottom first) and individuals as the engine reads them. */
    Terminology terminology() {
        if (terminology == null) {
            Terminology.Builder t = Terminology.builder(EntityHandles.TOP, EntityHandles.BOTTOM);
            for (long h : conceptOrder()) {
                t.concept(classes.get(h).concept(h));
            }
            individuals.forEach((h, d) -> t.individual(h, d.content()));
            terminology = t.build();
        }
        return terminology;
    }

    /** The concepts' handles: top, bottom, then {@link #classOrder} (and any concept it lacks). */
    private List<Long> conceptOrder() {
        List<Long> order = new ArrayList<>(classes.size());
        order.add(EntityHandles.TOP);
        order.add(EntityHandles.BOTTOM);
        for (OWLClass c : classOrder) {
            order.add(handles.classHandle(c.getIRI()));
        }
        if (order.size() != classes.size()) {
            Set<Long> listed = new HashSet<>(order);
            classes.keySet().stream().filter(h -> !listed.contains(h)).forEach(order::add);
        }
        return order;
    }

    /** Puts a class into {@link #classOrder}, or takes it out. */
    private void order(OWLClass c, boolean in) {
        int at = java.util.Collections.binarySearch(classOrder, c);
        if (in && at < 0) {
            classOrder.add(-at - 1, c);
        } else if (!in && at >= 0) {
            classOrder.remove(at);
        }
    }

    /** The handles of the individuals, in the order the engine loads them. */
    List<Long> individuals() {
        return List.copyOf(individuals.keySet());
    }

    /** The description of an individual of the mapping. */
    DescriptionContent individualDescription(long handle) {
        return individuals.get(handle).content();
    }

    /**
     * The mapping as it stands, packed for the engine. Each concept's record
     * is made once and kept until an edit changes the concept, so packing
     * after an edit converts only what the edit touched.
     */
    PackedTerminology packed() {
        List<long[]> concepts = new ArrayList<>(classes.size());
        for (long h : conceptOrder()) {
            concepts.add(classes.get(h).packed(h));
        }
        List<long[]> named = new ArrayList<>(individuals.size());
        individuals.forEach((h, d) -> named.add(PackedTerminology.individual(h, d.content())));
        return PackedTerminology.of(EntityHandles.TOP, EntityHandles.BOTTOM, concepts, named);
    }

    /**
     * What an edit changed for the engine: whether any concept (or the set of
     * concepts) changed, and the individuals to load again or to drop.
     */
    record Update(boolean terminology, Set<Long> individuals, Set<Long> removedIndividuals) {}

    /**
     * Brings the mapping up to date after the axioms were added to and
     * removed from the ontology, which holds the change already. The
     * concepts and individuals the edited axioms write to are read again
     * from all of their axioms, together with every concept or individual
     * that shares an axiom with them; when an equivalence changes the set of
     * classes whose complement is not exact, also the owners of every axiom
     * naming one of the classes it changed. The rest of the mapping stays.
     *
     * @return what changed, or null when the edit needs the ontology mapped
     *     again: the root ontology has imports
     */
    Update apply(Collection<OWLAxiom> added, Collection<OWLAxiom> removed) {
        if (ontology.importsClosure().limit(2).count() > 1) {
            return null;
        }
        AxiomOwners owners = new AxiomOwners(ontology, handles);
        boolean conceptsChanged = false;
        Set<Long> gone = new LinkedHashSet<>();
        Set<Long> newIndividuals = new LinkedHashSet<>();
        Set<Long> dirty = new LinkedHashSet<>();
        for (OWLAxiom a : removed) {
            dirty.addAll(owners.of(a));
        }
        // Entities the ontology no longer has leave the mapping; new ones join it.
        for (OWLAxiom a : removed) {
            for (OWLEntity e : entities(a)) {
                if (!ontology.containsEntityInSignature(e)) {
                    long h = forget(e);
                    if (h >= 0) {
                        dirty.remove(h);
                        conceptsChanged |= e.isOWLClass();
                        if (e.isOWLNamedIndividual()) {
                            gone.add(h);
                        }
                    }
                }
            }
        }
        for (OWLAxiom a : added) {
            for (OWLEntity e : entities(a)) {
                if (e.isOWLClass()) {
                    conceptsChanged |= !classes.containsKey(handles.addClass(e.getIRI()));
                    pending(e.asOWLClass());
                    order(e.asOWLClass(), true);
                } else if (e.isOWLObjectProperty()) {
                    handles.addRole(e.getIRI());
                } else if (handles.individualHandle(e.getIRI()) < 0) {
                    individual(e.getIRI());
                    newIndividuals.add(handles.individualHandle(e.getIRI()));
                }
            }
            dirty.addAll(owners.of(a));
        }
        Set<OWLAxiom> reread = new LinkedHashSet<>(added);
        Set<OWLClass> equivalent = new LinkedHashSet<>();
        for (Collection<OWLAxiom> edited : List.of(added, removed)) {
            for (OWLAxiom a : edited) {
                if (a instanceof OWLEquivalentClassesAxiom e) {
                    e.namedClasses().forEach(equivalent::add);
                }
            }
        }
        for (long c : updateNotNegatable(equivalent)) {
            ontology.referencingAxioms(DF.getOWLClass(handles.iri(c))).forEach(x -> {
                reread.add(x);
                dirty.addAll(owners.of(x));
            });
        }

        Map<Long, Pending> oldClasses = new HashMap<>();
        Map<Long, DescriptionContent> oldIndividuals = new HashMap<>();
        for (long h : owners.closure(dirty)) {
            owners.axioms(h).forEach(reread::add);
            if (handles.kind(h) == EntityHandles.Kind.INDIVIDUAL) {
                DescriptionBuilder old = individuals.put(h, new DescriptionBuilder());
                if (old != null) {
                    oldIndividuals.put(h, old.content());
                }
            } else {
                Pending p = new Pending();
                if (h == EntityHandles.BOTTOM) {
                    p.description.atom(EntityHandles.BOTTOM);
                }
                oldClasses.put(h, classes.put(h, p));
            }
        }
        for (OWLAxiom a : removed) {
            takeBack(a);
        }
        for (OWLAxiom a : reread) {
            takeBack(a);
        }
        findings.clear();
        report = null;
        terminology = null;
        readInOrder(AxiomOrder.sorted(reread.stream()));
        for (Map.Entry<Long, Pending> e : oldClasses.entrySet()) {
            conceptsChanged |= e.getValue() == null || !classes.get(e.getKey()).same(e.getValue());
        }
        Set<Long> changedIndividuals = new LinkedHashSet<>(newIndividuals);
        oldIndividuals.forEach((h, old) -> {
            if (!old.equals(individuals.get(h).content())) {
                changedIndividuals.add(h);
            }
        });
        return new Update(conceptsChanged, changedIndividuals, gone);
    }

    /**
     * Brings {@link #notNegatable} up to date after equivalences naming these
     * classes were added or removed: only the groups of named equivalents
     * they belong to now can have changed (a removal may split a group, but
     * each part keeps one of the removed axiom's members). Returns the
     * classes that joined or left the set.
     */
    private Set<Long> updateNotNegatable(Set<OWLClass> members) {
        Set<Long> changed = new LinkedHashSet<>();
        Set<OWLClass> seen = new HashSet<>();
        for (OWLClass start : members) {
            if (!seen.add(start)) {
                continue;
            }
            List<OWLClass> group = new ArrayList<>();
            boolean defined = false;
            List<OWLClass> work = new ArrayList<>(List.of(start));
            while (!work.isEmpty()) {
                OWLClass c = work.remove(work.size() - 1);
                group.add(c);
                for (OWLEquivalentClassesAxiom e : ontology.equivalentClassesAxioms(c).toList()) {
                    for (OWLClassExpression x : e.getOperandsAsList()) {
                        if (x.isAnonymous()) {
                            defined = true;
                        } else {
                            defined |= x.isOWLThing() || x.isOWLNothing();
                            if (seen.add(x.asOWLClass())) {
                                work.add(x.asOWLClass());
                            }
                        }
                    }
                }
            }
            for (OWLClass c : group) {
                long h = handles.classHandle(c.getIRI());
                if (h >= 0 && (defined ? notNegatable.add(h) : notNegatable.remove(h))) {
                    changed.add(h);
                }
            }
        }
        return changed;
    }

    /** Undoes what reading the axiom gave to the counts; its findings go with the stale report. */
    private void takeBack(OWLAxiom a) {
        Outcome o = outcomes.remove(a);
        if (o != null) {
            mapped -= o.mapped();
            nonLogical -= o.nonLogical();
        }
    }

    /** The classes, object properties and named individuals of an axiom (not its annotations' entities). */
    private static List<OWLEntity> entities(OWLAxiom a) {
        return a.getAxiomWithoutAnnotations().signature()
                .filter(e -> (e.isOWLClass() || e.isOWLObjectProperty() || e.isOWLNamedIndividual()) && !e.isBuiltIn())
                .toList();
    }

    /** Drops an entity the ontology no longer has; its handle, or -1 when it had none. */
    private long forget(OWLEntity e) {
        long h;
        if (e.isOWLClass()) {
            h = handles.classHandle(e.getIRI());
            classes.remove(h);
            order(e.asOWLClass(), false);
            handles.forget(e.getIRI(), EntityHandles.Kind.CLASS);
        } else if (e.isOWLObjectProperty()) {
            h = handles.roleHandle(e.getIRI());
            handles.forget(e.getIRI(), EntityHandles.Kind.ROLE);
        } else {
            h = handles.individualHandle(e.getIRI());
            individuals.remove(h);
            handles.forget(e.getIRI(), EntityHandles.Kind.INDIVIDUAL);
        }
        return h;
    }

    /**
     * Collects {@link #notNegatable} before any axiom is read: every named
     * member of an equivalence that has a class expression, or owl:Thing or
     * owl:Nothing, and every class joined to one through named equivalences.
     * Whether a definition is later mapped exactly does not matter: a
     * definition left out or weakened leaves the class's meaning beyond a
     * primitive atom all the same.
     */
    private void findNotNegatable(List<OWLAxiom> axioms) {
        Map<Long, Set<Long>> linked = new LinkedHashMap<>();
        List<Long> seeds = new ArrayList<>();
        for (OWLAxiom a : axioms) {
            if (!(a instanceof OWLEquivalentClassesAxiom e)) {
                continue;
            }
            List<Long> named = new ArrayList<>();
            boolean expression = false;
            for (OWLClassExpression c : e.getOperandsAsList()) {
                if (c.isAnonymous()) {
                    expression = true;
                } else {
                    named.add(handles.addClass(c.asOWLClass().getIRI()));
                    expression |= c.isOWLThing() || c.isOWLNothing();
                }
            }
            for (long c : named) {
                linked.computeIfAbsent(c, k -> new LinkedHashSet<>()).addAll(named);
            }
            if (expression) {
                seeds.addAll(named);
            }
        }
        while (!seeds.isEmpty()) {
            long c = seeds.remove(seeds.size() - 1);
            if (notNegatable.add(c)) {
                seeds.addAll(linked.getOrDefault(c, Set.of()));
            }
        }
    }

    /** Whether the engine holds ¬c exactly (see {@link #notNegatable}). */
    private boolean negatable(OWLClassExpression c) {
        return !notNegatable.contains(handles.addClass(c.asOWLClass().getIRI()));
    }

    private Pending pending(OWLClass c) {
        long h = handles.addClass(c.getIRI());
        return classes.computeIfAbsent(h, k -> new Pending());
    }

    private DescriptionBuilder individual(org.semanticweb.owlapi.model.IRI iri) {
        return individuals.computeIfAbsent(handles.addIndividual(iri), k -> new DescriptionBuilder());
    }

    private long role(OWLObjectPropertyExpression p) {
        if (p.isAnonymous()) {
            throw new OutsideFragmentException("inverse object property " + p + " is outside the fragment");
        }
        if (p.isOWLTopObjectProperty() || p.isOWLBottomObjectProperty()) {
            throw new OutsideFragmentException(p + " is outside the fragment");
        }
        return handles.addRole(p.asOWLObjectProperty().getIRI());
    }

    private void outside(OWLAxiom axiom, String reason) {
        findings.add(new FragmentReport.Finding(axiom, FragmentReport.Kind.OUTSIDE, reason));
    }

    private void approximated(OWLAxiom axiom, String reason) {
        findings.add(new FragmentReport.Finding(axiom, FragmentReport.Kind.APPROXIMATED, reason));
    }

    /** Counts an exact mapping, or reports the approximations it needed. */
    private void done(OWLAxiom axiom, List<String> notes) {
        if (notes.isEmpty()) {
            mapped++;
        } else {
            approximated(axiom, String.join("; ", notes));
        }
    }

    /** Reads the sorted axioms: the definitions first, then the rest, each in their order. */
    private void readInOrder(List<OWLAxiom> sorted) {
        for (OWLAxiom a : sorted) {
            if (a instanceof OWLEquivalentClassesAxiom) {
                axiom(a);
            }
        }
        for (OWLAxiom a : sorted) {
            if (!(a instanceof OWLEquivalentClassesAxiom)) {
                axiom(a);
            }
        }
    }

    /** Reads one axiom and keeps what it gave to the report, so that it can be read again or taken back. */
    private void axiom(OWLAxiom axiom) {
        int mappedBefore = mapped;
        int nonLogicalBefore = nonLogical;
        int findingsBefore = findings.size();
        read(axiom);
        outcomes.put(axiom, new Outcome(mapped - mappedBefore, nonLogical - nonLogicalBefore,
                                        List.copyOf(findings.subList(findingsBefore, findings.size()))));
    }

    private void read(OWLAxiom axiom) {
        if (axiom instanceof OWLDeclarationAxiom d) {
            declare(d.getEntity());
            nonLogical++;
            return;
        }
        if (!axiom.isLogicalAxiom()) {
            nonLogical++;
            return;
        }
        try {
            if (axiom instanceof OWLSubClassOfAxiom a) {
                subClassOf(a);
            } else if (axiom instanceof OWLEquivalentClassesAxiom a) {
                equivalentClasses(a);
            } else if (axiom instanceof OWLDisjointClassesAxiom a) {
                disjointClasses(a);
            } else if (axiom instanceof OWLClassAssertionAxiom a) {
                classAssertion(a);
            } else if (axiom instanceof OWLObjectPropertyRangeAxiom a) {
                range(a);
            } else if (axiom instanceof OWLFunctionalObjectPropertyAxiom a) {
                functional(a);
            } else if (axiom instanceof OWLObjectPropertyAssertionAxiom a) {
                propertyAssertion(a);
            } else {
                outside(axiom, reason(axiom.getAxiomType()));
            }
        } catch (OutsideFragmentException e) {
            outside(axiom, e.getMessage());
        }
    }

    private void declare(OWLEntity e) {
        if (e.isOWLClass()) {
            pending(e.asOWLClass());
        } else if (e.isOWLObjectProperty()) {
            handles.addRole(e.getIRI());
        } else if (e.isOWLNamedIndividual()) {
            individual(e.getIRI());
        }
    }

    private static String reason(AxiomType<?> type) {
        if (type == AxiomType.OBJECT_PROPERTY_DOMAIN) {
            return "a domain is the general inclusion ObjectSomeValuesFrom(R owl:Thing) ⊑ C, outside the fragment";
        }
        if (type == AxiomType.DISJOINT_UNION) {
            return "DisjointUnion states a union, outside the fragment";
        }
        String name = type.getName();
        if (name.startsWith("Data") || name.contains("DataProperty") || name.startsWith("Datatype")) {
            return name + ": data properties and datatypes are outside the fragment";
        }
        if (name.contains("ObjectProperty") || name.contains("ObjectProperties")) {
            return name + ": of the object property axioms only ranges and functionality are mapped";
        }
        if (type == AxiomType.SAME_INDIVIDUAL || type == AxiomType.DIFFERENT_INDIVIDUALS) {
            return name + ": descriptions cannot name individuals";
        }
        return name + " axioms are outside the fragment";
    }

    private void subClassOf(OWLSubClassOfAxiom a) {
        OWLClassExpression sub = a.getSubClass();
        if (sub.isOWLNothing() || a.getSuperClass().isOWLThing()) {
            mapped++; // holds in every interpretation
            return;
        }
        if (sub.isAnonymous()) {
            throw new OutsideFragmentException("the subclass " + sub + " is a class expression: general concept inclusions are "
                              + "outside the fragment");
        }
        List<String> notes = new ArrayList<>();
        DescriptionBuilder d = new DescriptionBuilder();
        expression(a.getSuperClass(), approximating(), d, notes);
        Pending p = pending(sub.asOWLClass());
        if (defined(sub)) {
            // A ≡ C and A ⊑ D also say C ⊑ D, which the engine cannot hold:
            // conjoined, D would make the definition ask for more than C. The
            // same for a named equivalent of a defined class.
            if (!options.approximate()) {
                throw new OutsideFragmentException(sub + " has a definition (its own or a named equivalent's); a "
                                                   + "further superclass of a defined class is outside the fragment");
            }
            notes.add(0, "a superclass of the defined " + sub + " read as part of its definition");
        }
        p.description.and(d.content());
        if (!sub.isOWLThing()) {
            told(a.getSuperClass(), p);
        }
        done(a, notes);
    }

    /** The named classes among the conjuncts of a superclass become told subsumers. */
    private void told(OWLClassExpression sup, Pending p) {
        for (OWLClassExpression c : conjuncts(sup)) {
            if (!c.isAnonymous() && !c.isOWLThing()) {
                p.told.add(handles.addClass(c.asOWLClass().getIRI()));
            }
        }
    }

    private static List<OWLClassExpression> conjuncts(OWLClassExpression e) {
        List<OWLClassExpression> out = new ArrayList<>();
        if (e instanceof OWLObjectIntersectionOf i) {
            for (OWLClassExpression op : i.getOperandsAsList()) {
                out.addAll(conjuncts(op));
            }
        } else {
            out.add(e);
        }
        return out;
    }

    private void equivalentClasses(OWLEquivalentClassesAxiom a) {
        List<OWLClass> named = new ArrayList<>();
        List<OWLClassExpression> complex = new ArrayList<>();
        for (OWLClassExpression e : a.getOperandsAsList()) {
            if (e.isAnonymous()) {
                complex.add(e);
            } else {
                named.add(e.asOWLClass());
            }
        }
        if (complex.size() > 1) {
            throw new OutsideFragmentException("EquivalentClasses with more than one class expression: only definitions of "
                              + "named classes are mapped");
        }
        if (complex.isEmpty()) {
            equivalences(named);
            mapped++;
            return;
        }
        OWLClassExpression expr = complex.get(0);
        if (named.stream().anyMatch(OWLClass::isOWLNothing)) {
            throw new OutsideFragmentException("a class expression equivalent to owl:Nothing is outside the fragment");
        }
        List<String> notes = new ArrayList<>();
        DescriptionBuilder def = new DescriptionBuilder();
        boolean asSubclass = false;
        try {
            expression(expr, false, def, notes);
        } catch (OutsideFragmentException e) {
            if (!options.approximate()) {
                throw e;
            }
            // C' ⊒ C: from A ≡ C follows A ⊑ C', a sound reading.
            def = new DescriptionBuilder();
            notes.clear();
            expression(expr, true, def, notes);
            notes.add(0, "definition read as a subclass axiom (" + e.getMessage() + ")");
            asSubclass = true;
        }
        if (named.stream().anyMatch(OWLClass::isOWLThing)) {
            // owl:Thing ≡ C: C holds for everything, the other members are top.
            equivalences(named);
            classes.get(EntityHandles.TOP).description.and(def.content());
            done(a, notes);
            return;
        }
        Pending target = null;
        if (!asSubclass) {
            for (OWLClass c : named) {
                if (!pending(c).defined) {
                    target = pending(c);
                    break;
                }
            }
            if (target == null) {
                if (!options.approximate()) {
                    throw new OutsideFragmentException(named.get(0) + " already has a definition; only one is mapped");
                }
                notes.add("a further definition of " + named.get(0) + " read as a subclass axiom");
            }
        }
        equivalences(named);
        Pending p = target != null ? target : pending(named.get(0));
        p.defined |= target != null;
        p.description.and(def.content());
        told(expr, p);
        done(a, notes);
    }

    /** Each named member of an equivalence gets the others as named equivalences. */
    private void equivalences(List<OWLClass> named) {
        for (OWLClass c : named) {
            for (OWLClass other : named) {
                if (!other.equals(c)) {
                    pending(c).equivalences.add(handles.addClass(other.getIRI()));
                }
            }
        }
    }

    private void disjointClasses(OWLDisjointClassesAxiom a) {
        List<OWLClassExpression> ops = a.getOperandsAsList();
        for (OWLClassExpression e : ops) {
            if (e.isAnonymous()) {
                throw new OutsideFragmentException("DisjointClasses with the class expression " + e
                                  + ": only disjointness of named classes is mapped");
            }
        }
        disjoint(a, ops);
    }

    /**
     * Each pair of members is disjoint when one of them, not defined, takes
     * the other's negation, which the engine must hold exactly: B ⊑ ¬A alone
     * says that A and B are disjoint, while ¬B in A's definition would make
     * it ask for more. Members that can take each other's negation both do.
     * A pair of which no member can (a defined class, and one whose
     * complement the engine cannot hold) is outside the fragment; an
     * approximation reads the negation of a primitive partner into the
     * defined member's definition, or else leaves the pair out.
     */
    private void disjoint(OWLDisjointClassesAxiom a, List<OWLClassExpression> ops) {
        List<String> notes = new ArrayList<>();
        List<OWLClassExpression[]> negations = new ArrayList<>(); // {receiver, negated}; owl:Thing negated is bottom
        for (int i = 0; i < ops.size(); i++) {
            for (int j = i + 1; j < ops.size(); j++) {
                OWLClassExpression e = ops.get(i);
                OWLClassExpression f = ops.get(j);
                if (e.isOWLNothing() || f.isOWLNothing()) {
                    continue;
                }
                if (e.isOWLThing() || f.isOWLThing()) { // disjoint with everything: unsatisfiable
                    OWLClassExpression x = e.isOWLThing() ? f : e;
                    if (defined(x)) {
                        onlyApproximated("the disjointness of the defined " + x + " and owl:Thing would change a definition");
                        notes.add("the disjointness of the defined " + x + " and owl:Thing read as part of its definition");
                    }
                    negations.add(new OWLClassExpression[] {x, e.isOWLThing() ? e : f});
                    continue;
                }
                boolean ef = !defined(e) && negatable(f);
                boolean fe = !defined(f) && negatable(e);
                if (ef) {
                    negations.add(new OWLClassExpression[] {e, f});
                }
                if (fe) {
                    negations.add(new OWLClassExpression[] {f, e});
                }
                if (ef || fe) {
                    continue;
                }
                String pair = "the disjointness of " + e + " and " + f;
                onlyApproximated(pair + " needs the complement of a class with a definition, or a change of a definition");
                if (defined(e) && negatable(f) || defined(f) && negatable(e)) {
                    OWLClassExpression x = defined(e) && negatable(f) ? e : f;
                    OWLClassExpression y = x == e ? f : e;
                    negations.add(new OWLClassExpression[] {x, y});
                    notes.add(pair + " read as part of " + x + "'s definition");
                } else {
                    notes.add(pair + " left out (" + complementReason(negatable(e) ? f : e) + ")");
                }
            }
        }
        for (OWLClassExpression[] n : negations) {
            Pending p = pending(n[0].asOWLClass());
            if (n[1].isOWLThing()) {
                p.description.atom(EntityHandles.BOTTOM);
                p.told.add(EntityHandles.BOTTOM);
            } else {
                p.description.not(handles.addClass(n[1].asOWLClass().getIRI()));
            }
        }
        done(a, notes);
    }

    /** An axiom that only an approximation maps: outside the fragment when mapping exactly. */
    private void onlyApproximated(String what) {
        if (!options.approximate()) {
            throw new OutsideFragmentException(what + "; it is outside the fragment");
        }
    }

    /**
     * Whether the class or a class it is named equivalent to, directly or
     * through others, has a definition: the engine holds the group as one
     * concept, so each member counts as defined.
     */
    private boolean defined(OWLClassExpression named) {
        long start = handles.classHandle(named.asOWLClass().getIRI());
        Set<Long> seen = new LinkedHashSet<>();
        List<Long> pending = new ArrayList<>(List.of(start));
        while (!pending.isEmpty()) {
            long h = pending.remove(pending.size() - 1);
            Pending p = classes.get(h);
            if (p == null || !seen.add(h)) {
                continue;
            }
            if (p.defined) {
                return true;
            }
            pending.addAll(p.equivalences);
        }
        return false;
    }

    private void classAssertion(OWLClassAssertionAxiom a) {
        if (a.getIndividual().isAnonymous()) {
            throw new OutsideFragmentException("anonymous individuals are outside the fragment");
        }
        List<String> notes = new ArrayList<>();
        DescriptionBuilder d = new DescriptionBuilder();
        expression(a.getClassExpression(), approximating(), d, notes);
        individual(a.getIndividual().asOWLNamedIndividual().getIRI()).and(d.content());
        done(a, notes);
    }

    private void range(OWLObjectPropertyRangeAxiom a) {
        long r = role(a.getProperty());
        List<String> notes = new ArrayList<>();
        DescriptionBuilder filler = new DescriptionBuilder();
        expression(a.getRange(), approximating(), filler, notes);
        classes.get(EntityHandles.TOP).description.all(r, filler.content());
        done(a, notes);
    }

    private void functional(OWLFunctionalObjectPropertyAxiom a) {
        classes.get(EntityHandles.TOP).description.atMost(role(a.getProperty()), 1);
        mapped++;
    }

    private void propertyAssertion(OWLObjectPropertyAssertionAxiom a) {
        if (!options.approximate()) {
            throw new OutsideFragmentException("object property assertions relate individuals, which descriptions cannot name");
        }
        if (a.getSubject().isAnonymous()) {
            throw new OutsideFragmentException("anonymous individuals are outside the fragment");
        }
        long r = role(a.getProperty());
        individual(a.getSubject().asOWLNamedIndividual().getIRI()).atLeast(r, 1);
        approximated(a, "read as ObjectMinCardinality(1 " + a.getProperty() + ") on the subject");
    }

    private boolean approximating() {
        return options.approximate();
    }

    /**
     * Adds the class expression to d. With weaken, a construct just outside the
     * fragment is replaced by a weaker one (sound where the expression stands
     * on the right of a subsumption) and noted.
     */
    private void expression(OWLClassExpression e, boolean weaken, DescriptionBuilder d, List<String> notes) {
        switch (e.getClassExpressionType()) {
            case OWL_CLASS -> {
                if (e.isOWLNothing()) {
                    d.atom(EntityHandles.BOTTOM);
                } else if (!e.isOWLThing()) {
                    d.atom(handles.addClass(e.asOWLClass().getIRI()));
                }
            }
            case OBJECT_INTERSECTION_OF -> {
                for (OWLClassExpression op : ((OWLObjectIntersectionOf) e).getOperandsAsList()) {
                    expression(op, weaken, d, notes);
                }
            }
            case OBJECT_COMPLEMENT_OF -> {
                OWLClassExpression op = ((OWLObjectComplementOf) e).getOperand();
                if (op.isAnonymous()) {
                    throw new OutsideFragmentException("ObjectComplementOf of the class expression " + op
                                      + ": only named classes are negated");
                }
                if (op.isOWLThing()) {
                    d.atom(EntityHandles.BOTTOM);
                } else if (op.isOWLNothing()) {
                    return;
                } else if (negatable(op)) {
                    d.not(handles.addClass(op.asOWLClass().getIRI()));
                } else if (weaken) {
                    notes.add(e + " left out (" + complementReason(op) + ")"); // owl:Thing is above it
                } else {
                    throw new OutsideFragmentException(e + " is outside the fragment: " + complementReason(op));
                }
            }
            case OBJECT_ALL_VALUES_FROM -> {
                OWLObjectAllValuesFrom all = (OWLObjectAllValuesFrom) e;
                long r = role(all.getProperty());
                DescriptionBuilder filler = new DescriptionBuilder();
                expression(all.getFiller(), weaken, filler, notes);
                d.all(r, filler.content());
            }
            case OBJECT_SOME_VALUES_FROM -> {
                OWLObjectSomeValuesFrom some = (OWLObjectSomeValuesFrom) e;
                long r = role(some.getProperty());
                qualified(e, some.getFiller(), 1, weaken, notes);
                if (some.getFiller().isOWLNothing()) {
                    d.atom(EntityHandles.BOTTOM);
                } else {
                    d.atLeast(r, 1);
                }
            }
            case OBJECT_MIN_CARDINALITY, OBJECT_EXACT_CARDINALITY, OBJECT_MAX_CARDINALITY -> {
                OWLObjectCardinalityRestriction c = (OWLObjectCardinalityRestriction) e;
                long r = role(c.getProperty());
                long n = c.getCardinality();
                if (n >= DescriptionBuilder.UNBOUNDED) {
                    throw new OutsideFragmentException("cardinality " + n + " is above the largest the engine holds ("
                                      + (DescriptionBuilder.UNBOUNDED - 1) + ")");
                }
                boolean max = e.getClassExpressionType() == org.semanticweb.owlapi.model.ClassExpressionType
                        .OBJECT_MAX_CARDINALITY;
                boolean min = !max;
                if (c.getFiller().isOWLNothing()) {
                    if (min && n > 0) {
                        d.atom(EntityHandles.BOTTOM); // at least n fillers in owl:Nothing
                    }
                    return; // at most n fillers in owl:Nothing holds everywhere
                }
                if (!c.getFiller().isOWLThing()) {
                    if (max || !weaken) {
                        throw new OutsideFragmentException(e + " is qualified: only owl:Thing as filler is mapped");
                    }
                    qualified(e, c.getFiller(), n, true, notes);
                    d.atLeast(r, n);
                    return;
                }
                if (min) {
                    d.atLeast(r, n);
                }
                if (max || e.getClassExpressionType()
                        == org.semanticweb.owlapi.model.ClassExpressionType.OBJECT_EXACT_CARDINALITY) {
                    d.atMost(r, n);
                }
            }
            default -> throw new OutsideFragmentException(e.getClassExpressionType().getName() + " is outside the fragment");
        }
    }

    /**
     * The description of a class expression of a query, read exactly; named
     * classes the ontology does not have get fresh handles (the engine treats
     * them as fresh primitive concepts).
     */
    DescriptionContent query(OWLClassExpression e) {
        DescriptionBuilder d = new DescriptionBuilder();
        expression(e, false, d, new ArrayList<>());
        return d.content();
    }

    private static String complementReason(OWLClassExpression op) {
        return "the complement of " + op + ", which has a definition (its own or a named equivalent's), is not a "
               + "negated primitive name";
    }

    /** Accepts a qualified at-least restriction only as a noted weakening. */
    private static void qualified(OWLClassExpression e, OWLClassExpression filler, long n, boolean weaken,
                                  List<String> notes) {
        if (filler.isOWLThing() || filler.isOWLNothing()) {
            return;
        }
        if (!weaken) {
            throw new OutsideFragmentException(e + " is qualified: only owl:Thing as filler is mapped");
        }
        notes.add(e + " read as at least " + n + " unqualified");
    }
}
