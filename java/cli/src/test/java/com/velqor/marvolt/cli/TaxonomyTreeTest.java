package com.velqor.marvolt.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.PrintWriter;
import java.io.StringWriter;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLDataFactory;

/** The indented tree classify prints, on taxonomies built by hand. */
class TaxonomyTreeTest {
    private static final OWLDataFactory FACTORY = OWLManager.getOWLDataFactory();
    private static final Function<Engine.ClassNode, String> NAMES = n -> String.join(" = ",
        n.classes().stream().map(c -> c.getIRI().getShortForm()).toList());

    private final Map<Engine.ClassNode, List<Engine.ClassNode>> children = new HashMap<>();

    private static Engine.ClassNode node(String... names) {
        List<org.semanticweb.owlapi.model.OWLClass> classes = new ArrayList<>();
        for (String name : names) {
            classes.add(FACTORY.getOWLClass(IRI.create("http://velqor.com/marvolt/tests/tree#", name)));
        }
        return new Engine.ClassNode(List.copyOf(classes));
    }

    private void link(Engine.ClassNode parent, Engine.ClassNode... below) {
        children.computeIfAbsent(parent, p -> new ArrayList<>()).addAll(List.of(below));
        for (Engine.ClassNode child : below) {
            children.computeIfAbsent(child, c -> new ArrayList<>());
        }
    }

    private String print(Engine.ClassNode top) {
        StringWriter out = new StringWriter();
        ClassifyCommand.printTree(new PrintWriter(out, true), children, top, NAMES);
        return out.toString();
    }

    @Test
    void aNodeUnderTwoParentsShowsItsSubtreeOnceAndEquivalentsShareALine() {
        Engine.ClassNode top = node("Thing");
        Engine.ClassNode b = node("B");
        Engine.ClassNode c = node("C", "Same");
        Engine.ClassNode d = node("D");
        Engine.ClassNode e = node("E");
        Engine.ClassNode leaf = node("Leaf");
        link(top, b, c, leaf);
        link(b, d);
        link(c, d, leaf);
        link(d, e);
        assertEquals(String.join(System.lineSeparator(),
            "Thing", "  B", "    D", "      E", "  C = Same", "    D ...", "    Leaf", "  Leaf", ""), print(top));
    }

    @Test
    void aChainThousandsDeepPrintsOnASmallStack() throws Exception {
        int depth = 3000;
        Engine.ClassNode top = node("Thing");
        Engine.ClassNode above = top;
        for (int i = 0; i < depth; i++) {
            Engine.ClassNode next = node("C" + i);
            link(above, next);
            above = next;
        }
        String[] printed = new String[1];
        Throwable[] failure = new Throwable[1];
        Thread thread = new Thread(null, () -> {
            try {
                printed[0] = print(top);
            } catch (Throwable t) {
                failure[0] = t;
            }
        }, "small-stack", 128 * 1024);
        thread.start();
        thread.join();
        assertNull(failure[0]);
        String[] lines = printed[0].split(System.lineSeparator());
        assertEquals(depth + 1, lines.length);
        assertEquals("  ".repeat(depth) + "C" + (depth - 1), lines[depth]);
    }
}
