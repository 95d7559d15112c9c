package com.velqor.marvolt.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.formats.ManchesterSyntaxDocumentFormat;
import org.semanticweb.owlapi.formats.OWLXMLDocumentFormat;
import org.semanticweb.owlapi.formats.RDFXMLDocumentFormat;
import org.semanticweb.owlapi.formats.TurtleDocumentFormat;
import org.semanticweb.owlapi.model.OWLDocumentFormat;
import org.semanticweb.owlapi.model.OWLOntologyManager;

/**
 * A document no parser read whole is an error naming the file and the syntax,
 * exit 3, never an empty taxonomy: the example in every syntax cut short at
 * several points, and empty, binary and non-UTF-8 files.
 */
class BrokenDocumentsTest {
    private static final Path EXAMPLE = Path.of("examples/marketplace.owl");

    @TempDir
    static Path dir;

    private record Run(int code, String out, String err) {}

    private static Run classify(Path file) {
        return classify(file.toString());
    }

    private static Run classify(String argument) {
        StringWriter out = new StringWriter();
        StringWriter err = new StringWriter();
        int code = Marvolt.execute(new String[] {"classify", argument},
                new PrintWriter(out), new PrintWriter(err));
        return new Run(code, out.toString(), err.toString());
    }

    private static void assertRefused(Run run, Path file, String expected) {
        assertEquals(3, run.code(), run.err() + run.out());
        assertEquals("", run.out());
        String[] lines = run.err().split("\n");
        assertEquals(1, lines.length, run.err());
        assertTrue(lines[0].startsWith("marvolt: " + file + ": " + expected), lines[0]);
        assertFalse(lines[0].matches(".*\\b[a-z]+\\.[a-z.]+\\.[A-Z]\\w*(Exception|Error)\\b.*"), lines[0]);
    }

    static Stream<Arguments> truncatedCopies() throws Exception {
        OWLOntologyManager manager = OWLManager.createOWLOntologyManager();
        var ontology = manager.loadOntologyFromOntologyDocument(EXAMPLE.toFile());
        List<Arguments> cases = new ArrayList<>();
        Object[][] syntaxes = {
            {"ofn", null, "OWL Functional Syntax"},
            {"rdf", new RDFXMLDocumentFormat(), "RDF/XML Syntax"},
            {"ttl", new TurtleDocumentFormat(), "Turtle Syntax"},
            {"owx", new OWLXMLDocumentFormat(), "OWL/XML Syntax"},
            {"omn", new ManchesterSyntaxDocumentFormat(), "Manchester OWL Syntax"}};
        for (Object[] syntax : syntaxes) {
            String text;
            if (syntax[1] == null) {
                text = Files.readString(EXAMPLE);
            } else {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                manager.saveOntology(ontology, (OWLDocumentFormat) syntax[1], bytes);
                text = bytes.toString(StandardCharsets.UTF_8);
            }
            // The content without the trailing comment the OWL API writes.
            String whole = text.replaceAll("(\\s*\n#[^\n]*)*\\s*$", "");
            for (String cut : new String[] {"10%", "50%", "97%", "one short"}) {
                int length = switch (cut) {
                    case "10%" -> whole.length() / 10;
                    case "50%" -> whole.length() / 2;
                    case "97%" -> whole.length() * 97 / 100;
                    default -> whole.length() - 1;
                };
                cases.add(Arguments.of(syntax[0], syntax[2], cut, whole.substring(0, length)));
            }
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "{0} cut at {2}")
    @MethodSource("truncatedCopies")
    void aTruncatedCopyIsRefusedInItsSyntax(String extension, String syntax, String cut, String text)
            throws Exception {
        Path file = dir.resolve("cut-" + cut.replace("%", "").replace(' ', '-') + "." + extension);
        Files.writeString(file, text);
        assertRefused(classify(file), file, "cannot parse as " + syntax + ": ");
    }

    @Test
    void emptyBinaryAndNonUtf8FilesAreRefused() throws Exception {
        Path empty = Files.write(dir.resolve("empty.owl"), new byte[0]);
        assertRefused(classify(empty), empty, "empty document");
        Path blank = Files.writeString(dir.resolve("blank.ofn"), " \n\t\n");
        assertRefused(classify(blank), blank, "empty document");
        Path binary = Files.write(dir.resolve("binary.owl"), new byte[] {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0});
        assertRefused(classify(binary), binary, "binary data");
        byte[] latin1 = "Ontology(<http://x>\nDeclaration(Class(<http://x#Caf\u00e9>)))"
                .getBytes(StandardCharsets.ISO_8859_1);
        Path notUtf8 = Files.write(dir.resolve("latin1.ofn"), latin1);
        assertRefused(classify(notUtf8), notUtf8, "not UTF-8: byte 0xE9 at offset 51 (line 2)");
    }

    @Test
    void oboIsReadOnlyFromAPlainlyOboFile() throws Exception {
        String obo = "format-version: 1.2\nontology: x\n\n[Term]\nid: X:1\nname: one\n";
        Path plain = Files.writeString(dir.resolve("terms.txt"), obo);
        Run run = classify(plain);
        assertEquals(0, run.code(), run.err());
        Path byName = Files.writeString(dir.resolve("terms.obo"), obo.substring(obo.indexOf('\n') + 1));
        assertEquals(0, classify(byName).code());
        Path text = Files.writeString(dir.resolve("notes.owl"), "just some words\nand more\n");
        assertRefused(classify(text), text, "not an ontology in any syntax the OWL API reads");
    }

    @Test
    void aUrlArgumentIsNamedAsGiven() {
        String url = "https://example.org/onto.owl";
        Run run = classify(url);
        assertEquals(3, run.code());
        assertTrue(run.err().startsWith("marvolt: " + url + ": is a URL;"), run.err());
    }
}
