package com.velqor.marvolt.owl;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLClass;
import org.semanticweb.owlapi.model.OWLClassExpression;
import org.semanticweb.owlapi.model.OWLEquivalentClassesAxiom;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLSubClassOfAxiom;
import org.semanticweb.owlapi.vocab.OWLRDFVocabulary;

/**
 * Konclude, an independent OWL reasoner, as an oracle: classifies a document
 * in a temporary directory and reads back the class hierarchy it writes.
 */
final class Konclude {
    static final Path PROGRAM = Path.of("/usr/bin/Konclude");
    static final IRI THING = OWLRDFVocabulary.OWL_THING.getIRI();
    static final IRI NOTHING = OWLRDFVocabulary.OWL_NOTHING.getIRI();

    private Konclude() {}

    static boolean installed() {
        return Files.isExecutable(PROGRAM);
    }

    /**
     * The hierarchies of many documents, a few Konclude processes at a time
     * (each process is cheap to start; its time grows faster than the size
     * of the document, so small documents in parallel beat one large one).
     */
    static List<Hierarchy> classifyAll(List<String> documents, int parallel) throws Exception {
        return inParallel(documents, parallel, Konclude::classify);
    }

    /** An oracle's classification of one functional-syntax document. */
    interface Classifier {
        Hierarchy classify(String document) throws Exception;
    }

    /** The hierarchies of the documents by the classifier, a few at a time, in the documents' order. */
    static List<Hierarchy> inParallel(List<String> documents, int parallel, Classifier classifier) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(parallel);
        try {
            List<Future<Hierarchy>> running = new ArrayList<>();
            for (String d : documents) {
                running.add(pool.submit(() -> classifier.classify(d)));
            }
            List<Hierarchy> out = new ArrayList<>();
            for (Future<Hierarchy> f : running) {
                try {
                    out.add(f.get());
                } catch (ExecutionException e) {
                    throw e.getCause() instanceof Exception x ? x : e;
                }
            }
            return out;
        } finally {
            pool.shutdownNow();
        }
    }

    /**
     * The hierarchy Konclude computes for the functional-syntax document.
     * It runs with two worker threads: this version hangs after preprocessing
     * with a single one. On the few documents it crashes on (a segmentation
     * fault in its classification), FaCT++ classifies them instead when it is
     * installed.
     */
    static Hierarchy classify(String document) throws Exception {
        try {
            return classifyWithKonclude(document);
        } catch (Crashed e) {
            if (!FactPlusPlus.installed()) {
                throw e;
            }
            return FactPlusPlus.classify(document);
        }
    }

    /** An oracle killed by a signal. */
    static final class Crashed extends IllegalStateException {
        Crashed(String message) {
            super(message);
        }
    }

    private static Hierarchy classifyWithKonclude(String document) throws Exception {
        Path dir = Files.createTempDirectory("marvolt-konclude");
        try {
            Path in = dir.resolve("in.ofn");
            Path out = dir.resolve("out.owl");
            Files.writeString(in, document, StandardCharsets.UTF_8);
            run("Konclude", List.of(PROGRAM.toString(), "classification", "-w", "2", "-i", in.toString(), "-o",
                                    out.toString()), dir);
            if (!Files.isRegularFile(out)) {
                throw new IllegalStateException("Konclude wrote no hierarchy:\n" + Files.readString(dir.resolve(LOG)));
            }
            return new Hierarchy(OwlOntologies.load(out));
        } finally {
            delete(dir);
        }
    }

    private static final String LOG = "oracle.log";

    /**
     * Runs an oracle's command (no shell) in the directory, its output in a
     * log there; fails when it does not end within 180 s or ends with an error.
     */
    static void run(String name, List<String> command, Path dir) throws Exception {
        Path log = dir.resolve(LOG);
        ProcessBuilder pb = new ProcessBuilder(command).directory(dir.toFile()).redirectErrorStream(true)
                .redirectOutput(log.toFile());
        // The sanitizer build preloads its runtime into the JVM; the oracle runs without it.
        pb.environment().remove("LD_PRELOAD");
        pb.environment().remove("ASAN_OPTIONS");
        Process p = pb.start();
        if (!p.waitFor(180, TimeUnit.SECONDS)) {
            p.destroyForcibly().waitFor();
            throw new IllegalStateException(name + " did not finish within 180 s:\n" + Files.readString(log));
        }
        if (p.exitValue() > 128) { // 128 + the signal
            throw new Crashed(name + " crashed (exit " + p.exitValue() + "):\n" + Files.readString(log));
        }
        if (p.exitValue() != 0) {
            throw new IllegalStateException(name + " failed (exit " + p.exitValue() + "):\n" + Files.readString(log));
        }
    }

    /** Removes a temporary directory with its files. */
    static void delete(Path dir) {
        try (Stream<Path> files = Files.walk(dir)) {
            files.sorted(Comparator.reverseOrder()).forEach(f -> f.toFile().delete());
        } catch (IOException e) {
            // a leftover temporary directory is harmless
        }
    }

    /** A classified hierarchy of named classes: equivalence nodes and their ancestors. */
    static final class Hierarchy {
        private final Map<IRI, IRI> parent = new HashMap<>();
        private final Map<IRI, Set<IRI>> told = new HashMap<>();
        private final Map<IRI, Set<IRI>> ancestors = new HashMap<>();
        private final Map<IRI, Set<IRI>> members = new HashMap<>();

        Hierarchy(OWLOntology o) {
            o.classesInSignature().forEach(c -> find(c.getIRI()));
            find(THING);
            find(NOTHING);
            o.axioms(org.semanticweb.owlapi.model.AxiomType.EQUIVALENT_CLASSES).forEach(this::equivalent);
            o.axioms(org.semanticweb.owlapi.model.AxiomType.SUBCLASS_OF).forEach(this::subClass);
            for (IRI c : parent.keySet()) {
                members.computeIfAbsent(find(c), k -> new HashSet<>()).add(c);
            }
        }

        private IRI find(IRI c) {
            IRI p = parent.computeIfAbsent(c, k -> k);
            if (p.equals(c)) {
                return c;
            }
            IRI root = find(p);
            parent.put(c, root);
            return root;
        }

        private void equivalent(OWLEquivalentClassesAxiom a) {
            // namedClasses() would leave out owl:Thing and owl:Nothing
            List<OWLClass> named = a.classExpressions().filter(e -> !e.isAnonymous()).map(OWLClassExpression::asOWLClass)
                    .toList();
            for (int i = 1; i < named.size(); i++) {
                IRI x = find(named.get(0).getIRI());
                IRI y = find(named.get(i).getIRI());
                if (!x.equals(y)) {
                    parent.put(y, x);
                }
            }
        }

        private void subClass(OWLSubClassOfAxiom a) {
            OWLClassExpression sub = a.getSubClass();
            OWLClassExpression sup = a.getSuperClass();
            if (!sub.isAnonymous() && !sup.isAnonymous()) {
                told.computeIfAbsent(sub.asOWLClass().getIRI(), k -> new HashSet<>()).add(sup.asOWLClass().getIRI());
            }
        }

        /** The node's representative. */
        IRI node(IRI c) {
            if (!parent.containsKey(c)) {
                throw new IllegalArgumentException("Konclude's hierarchy has no class " + c);
            }
            return find(c);
        }

        Set<IRI> members(IRI node) {
            return members.getOrDefault(node, Set.of(node));
        }

        boolean isUnsatisfiable(IRI c) {
            return node(c).equals(node(NOTHING));
        }

        /** The nodes strictly above the node (owl:Thing's included unless it is the node). */
        Set<IRI> ancestors(IRI node) {
            Set<IRI> known = ancestors.get(node);
            if (known != null) {
                return known;
            }
            Set<IRI> out = new HashSet<>();
            for (IRI m : members(node)) {
                for (IRI sup : told.getOrDefault(m, Set.of())) {
                    IRI s = find(sup);
                    if (!s.equals(node)) {
                        out.add(s);
                        out.addAll(ancestors(s));
                    }
                }
            }
            IRI top = find(THING);
            if (!node.equals(top)) {
                out.add(top);
            }
            out.remove(node);
            ancestors.put(node, out);
            return out;
        }

        /** The lowest of the node's ancestors. */
        Set<IRI> parents(IRI node) {
            Set<IRI> above = ancestors(node);
            Set<IRI> out = new HashSet<>();
            for (IRI a : above) {
                boolean lower = true;
                for (IRI b : above) {
                    if (!b.equals(a) && ancestors(b).contains(a)) {
                        lower = false;
                        break;
                    }
                }
                if (lower) {
                    out.add(a);
                }
            }
            return out;
        }
    }
}
