package com.velqor.marvolt.owl;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.semanticweb.owlapi.apibinding.OWLManager;
import org.semanticweb.owlapi.io.OWLParser;
import org.semanticweb.owlapi.io.OWLParserException;
import org.semanticweb.owlapi.io.StringDocumentSource;
import org.semanticweb.owlapi.io.UnparsableOntologyException;
import org.semanticweb.owlapi.model.IRI;
import org.semanticweb.owlapi.model.OWLOntology;
import org.semanticweb.owlapi.model.OWLOntologyCreationException;
import org.semanticweb.owlapi.model.OWLOntologyLoaderConfiguration;
import org.semanticweb.owlapi.model.OWLOntologyManager;
import org.semanticweb.owlapi.io.OWLParserFactory;

/**
 * Reads ontologies with the OWL API, each into a manager of its own.
 *
 * <p>A document is read by the parser of the syntax it plainly is (its first
 * token, else its file extension) and by no other, so that a document cut
 * short or broken in that syntax is refused rather than taken by a lenient
 * parser of another syntax as an empty ontology. The OBO parser, which accepts
 * almost any text, is used only for a document that is plainly OBO.
 */
public final class OwlOntologies {
    private OwlOntologies() {}

    static final String FUNCTIONAL = "OWL Functional Syntax";
    static final String MANCHESTER = "Manchester OWL Syntax";
    static final String TURTLE = "Turtle Syntax";
    static final String OWL_XML = "OWL/XML Syntax";
    static final String RDF_XML = "RDF/XML Syntax";
    static final String OBO = "OBO Format";

    /**
     * Loads an ontology document in any syntax the OWL API reads, with missing
     * imports an error.
     *
     * @throws OntologyDocumentException if the file is empty, binary, not
     *     UTF-8, cut short or otherwise not valid in its syntax
     * @throws OWLOntologyCreationException if the file is missing or cannot be
     *     read, or an import cannot be loaded
     */
    public static OWLOntology load(Path file) throws OWLOntologyCreationException {
        return load(file, new OWLOntologyLoaderConfiguration());
    }

    /**
     * Loads an ontology document as {@link #load(Path)} does, with the given
     * loader configuration.
     *
     * @throws OntologyDocumentException as {@link #load(Path)}
     * @throws OWLOntologyCreationException as {@link #load(Path)}
     */
    public static OWLOntology load(Path file, OWLOntologyLoaderConfiguration config)
            throws OWLOntologyCreationException {
        if (!Files.isRegularFile(file)) {
            throw new OWLOntologyCreationException("no such file: " + file);
        }
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(file);
        } catch (IOException e) {
            throw new OWLOntologyCreationException(file + ": cannot be read: " + e.getMessage(), e);
        }
        String name = file.toString();
        String text = decode(name, bytes);
        String lower = file.getFileName().toString().toLowerCase(Locale.ROOT);
        int dot = lower.lastIndexOf('.');
        return read(name, text, dot < 0 ? "" : lower.substring(dot + 1), IRI.create(file.toUri()), config);
    }

    /**
     * Parses an ontology document held in a string.
     *
     * @throws OntologyDocumentException if the document is empty, cut short or
     *     otherwise not valid in its syntax
     * @throws OWLOntologyCreationException if an import cannot be loaded
     */
    public static OWLOntology parse(String document) throws OWLOntologyCreationException {
        return read("document", document, "", null, new OWLOntologyLoaderConfiguration());
    }

    private static OWLOntology read(String name, String text, String extension, IRI iri,
                                    OWLOntologyLoaderConfiguration config)
            throws OWLOntologyCreationException {
        if (text.isBlank()) {
            throw new OntologyDocumentException(name, null, "empty document, no ontology in it", 0);
        }
        if (text.indexOf('\0') >= 0) {
            throw new OntologyDocumentException(name, null,
                    "binary data (a NUL character at offset " + text.indexOf('\0') + "), not an ontology document", 0);
        }
        String syntax = syntaxOf(text, extension);
        if (syntax == TURTLE) {
            // The OWL API's Turtle parser takes a last statement without its '.'.
            String body = text.replaceAll("(?m)^\\s*#.*$", "").stripTrailing();
            if (!body.endsWith(".")) {
                int line = (int) body.chars().filter(c -> c == '\n').count() + 1;
                throw new OntologyDocumentException(name, syntax,
                        "line " + line + ": the last statement has no closing '.'", line);
            }
        }
        OWLOntologyManager manager = OWLManager.createOWLOntologyManager();
        List<OWLParserFactory> kept = new ArrayList<>();
        for (OWLParserFactory factory : manager.getOntologyParsers()) {
            String key = factory.getSupportedFormat().getKey();
            if (syntax == null ? !key.equals(OBO) : key.equals(syntax)) {
                kept.add(factory);
            }
        }
        manager.getOntologyParsers().set(kept);
        StringDocumentSource source = iri == null ? new StringDocumentSource(text)
                : new StringDocumentSource(text, iri, null, null);
        try {
            return manager.loadOntologyFromOntologyDocument(source, config.setReportStackTraces(false));
        } catch (UnparsableOntologyException e) {
            if (syntax == null) {
                throw new OntologyDocumentException(name, null, "not an ontology in any syntax the OWL API reads", 0);
            }
            for (Map.Entry<OWLParser, OWLParserException> tried : e.getExceptions().entrySet()) {
                OWLParserException failure = tried.getValue();
                int line = failure.getLineNumber() > 0 ? failure.getLineNumber() : lineIn(failure);
                throw new OntologyDocumentException(name, syntax, reason(failure, line), Math.max(line, 0));
            }
            throw new OntologyDocumentException(name, syntax, "the parser gave no reason", 0);
        }
    }

    /** Strict UTF-8 unless an XML declaration names another encoding. */
    private static String decode(String name, byte[] bytes) throws OntologyDocumentException {
        String head = new String(bytes, 0, Math.min(bytes.length, 200), StandardCharsets.ISO_8859_1);
        Matcher declared = Pattern.compile("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']").matcher(head);
        if (declared.find() && !declared.group(1).equalsIgnoreCase("UTF-8")) {
            try {
                return new String(bytes, declared.group(1));
            } catch (java.io.UnsupportedEncodingException e) {
                throw new OntologyDocumentException(name, null, "declares the unknown encoding " + declared.group(1), 0);
            }
        }
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer in = ByteBuffer.wrap(bytes);
        CharBuffer out = CharBuffer.allocate(bytes.length);
        CoderResult result = decoder.decode(in, out, true);
        if (result.isError()) {
            int offset = in.position();
            long line = 1;
            for (int i = 0; i < offset; i++) {
                if (bytes[i] == '\n') {
                    line++;
                }
            }
            throw new OntologyDocumentException(name, null, String.format(
                    "not UTF-8: byte 0x%02X at offset %d (line %d)", bytes[offset] & 0xff, offset, line), (int) line);
        }
        decoder.flush(out);
        out.flip();
        String text = out.toString();
        return text.startsWith("\uFEFF") ? text.substring(1) : text;
    }

    private static final Pattern FUNCTIONAL_START = Pattern.compile("^(Prefix|Ontology|Import)\\s*\\(");
    private static final Pattern MANCHESTER_START = Pattern.compile(
            "^(Prefix|Ontology|Class|ObjectProperty|DataProperty|AnnotationProperty|Individual|Datatype)\\s*:");
    private static final Pattern TURTLE_START = Pattern.compile("^(@prefix|@base|PREFIX\\s|BASE\\s|<[^\\s<>\"]*>\\s)");
    private static final Pattern XML_ROOT = Pattern.compile("<([A-Za-z_][\\w.\\-]*:)?([A-Za-z_][\\w.\\-]*)[\\s>/]");

    /** The OWL API's name of the syntax the text plainly is, or null. */
    static String syntaxOf(String text, String extension) {
        String start = firstToken(text);
        if (FUNCTIONAL_START.matcher(start).find()) {
            return FUNCTIONAL;
        }
        if (MANCHESTER_START.matcher(start).find()) {
            return MANCHESTER;
        }
        if (start.startsWith("format-version:")) {
            return OBO;
        }
        if (start.startsWith("<?xml") || start.startsWith("<!") || start.startsWith("<") && XML_ROOT.matcher(start).lookingAt()) {
            String root = xmlRoot(text);
            if (root != null) {
                return root.equals("Ontology") ? OWL_XML : RDF_XML;
            }
        }
        if (TURTLE_START.matcher(start).find()) {
            return TURTLE;
        }
        return switch (extension) {
            case "ofn", "owf", "fss" -> FUNCTIONAL;
            case "omn" -> MANCHESTER;
            case "ttl" -> TURTLE;
            case "owx" -> OWL_XML;
            case "rdf" -> RDF_XML;
            case "obo" -> OBO;
            default -> null;
        };
    }

    /** The text from its first line that is neither blank nor a comment. */
    private static String firstToken(String text) {
        int at = 0;
        while (at < text.length()) {
            int end = text.indexOf('\n', at);
            if (end < 0) {
                end = text.length();
            }
            String line = text.substring(at, end).strip();
            if (!line.isEmpty() && !line.startsWith("#")) {
                return text.substring(at).stripLeading();
            }
            at = end + 1;
        }
        return "";
    }

    /** The local name of the first element, past declarations and comments, or null. */
    private static String xmlRoot(String text) {
        Matcher m = XML_ROOT.matcher(text.replaceAll("(?s)<!--.*?-->|<\\?.*?\\?>|<!DOCTYPE(\\[.*?\\]|[^\\[>])*>", ""));
        return m.find() ? m.group(2) : null;
    }

    private static final Pattern LINE = Pattern.compile("(?i)line(?:Number)?[:= ]+(\\d+)");

    private static int lineIn(Throwable failure) {
        for (Throwable t = failure; t != null; t = t.getCause()) {
            Matcher m = LINE.matcher(String.valueOf(t.getMessage()));
            if (m.find()) {
                return Integer.parseInt(m.group(1));
            }
        }
        return 0;
    }

    private static final Pattern CLASS_NAME = Pattern.compile("\\b(?:[a-z_][\\w$]*\\.)+[A-Z][\\w$]*(?:Exception|Error)\\b:?\\s*;?\\s*");

    /** The parser's reason on one line, without exception class names or the list of expected tokens. */
    private static String reason(OWLParserException failure, int line) {
        Throwable deepest = failure;
        String text = failure.getMessage();
        for (Throwable t = failure.getCause(); t != null; t = t.getCause()) {
            deepest = t;
        }
        if (deepest != failure && deepest.getMessage() != null && (text == null || text.contains(deepest.getClass().getName()))) {
            text = deepest.getMessage();
        }
        String line1 = oneLine(CLASS_NAME.matcher(text == null ? "" : text).replaceAll(""));
        int expected = line1.indexOf(" Was expecting");
        if (expected > 0) {
            line1 = line1.substring(0, expected);
        }
        if (line1.isEmpty()) {
            line1 = "the document is not valid in this syntax";
        }
        if (line > 0 && !line1.matches("(?is).*\\bline\\b.*")) {
            line1 = "line " + line + ": " + line1;
        }
        return line1;
    }

    /** A message on one line: whitespace runs collapsed, long texts cut. */
    public static String oneLine(String message) {
        if (message == null) {
            return "no details";
        }
        String line = message.replaceAll("\\s+", " ").strip();
        return line.length() > 200 ? line.substring(0, 197) + "..." : line;
    }
}
