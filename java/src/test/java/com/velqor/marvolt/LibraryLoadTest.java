package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Loading the library: the natives each class declares, and what a class or
 * member the library needs but cannot find does (checked in child JVMs, so
 * that a crash would show as a failed child rather than end this run).
 */
class LibraryLoadTest {
    @TempDir Path dir;

    static final String JAVA = System.getProperty("marvolt.java");
    static final String LIBRARY = System.getProperty("marvolt.library");
    static final String[] CLASSPATH = System.getProperty("marvolt.classpath").split(":");

    static String jarNamed(String name) {
        return Arrays.stream(CLASSPATH).filter(p -> p.endsWith("/" + name)).findFirst().orElseThrow();
    }

    /** Runs LoadProbe in a child JVM with the class path; its output. */
    static String probe(String classpath) throws IOException, InterruptedException {
        return child("com.velqor.marvolt.LoadProbe", classpath);
    }

    /** Runs the main class in a child JVM checking JNI use; its output. */
    static String child(String mainClass, String classpath, String... options)
            throws IOException, InterruptedException {
        return child(Map.of(), mainClass, classpath, options);
    }

    /**
     * The same with these environment variables set; options before the
     * first that does not start with a dash are the JVM's, the rest the main
     * class's arguments.
     */
    static String child(Map<String, String> env, String mainClass, String classpath, String... optionsAndArgs)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(JAVA, "-Xcheck:jni", "-Dmarvolt.library=" + LIBRARY));
        int i = 0;
        while (i < optionsAndArgs.length && optionsAndArgs[i].startsWith("-")) command.add(optionsAndArgs[i++]);
        command.addAll(List.of("-cp", classpath, mainClass));
        command.addAll(Arrays.asList(optionsAndArgs).subList(i, optionsAndArgs.length));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().putAll(env);
        Process p = builder.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), out);
        assertFalse(out.contains("WARNING in native method") || out.contains("FATAL"), out);
        return out;
    }

    /** Compiles one replacement class of the package into dir; the path of dir. */
    String replacement(String className, String body) throws IOException {
        Path source = dir.resolve(className + ".java");
        Files.writeString(source, "package com.velqor.marvolt;\n" + body + "\n");
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        int rc = javac.run(null, null, null, "-d", dir.toString(), "-cp", jarNamed("marvolt.jar"), source.toString());
        assertEquals(0, rc);
        return dir.toString();
    }

    @Test
    void eachClassDeclaresItsNativesPrivately() {
        for (Object[] row : new Object[][] {{Reasoner.class, 45}, {SemanticDescription.class, 14},
                                            {ReasonerMetadata.class, 7}}) {
            List<Method> natives = new ArrayList<>();
            for (Method m : ((Class<?>) row[0]).getDeclaredMethods()) {
                if (Modifier.isNative(m.getModifiers())) natives.add(m);
            }
            assertEquals(row[1], natives.size(), ((Class<?>) row[0]).getName());
            assertTrue(natives.stream().allMatch(m -> Modifier.isPrivate(m.getModifiers())));
        }
    }

    @Test
    void completeClassesLoadAndBind() throws Exception {
        String out = probe(String.join(":", CLASSPATH));
        assertEquals("first: ok\nthen: ok\n", out);
    }

    @Test
    void arraysTheHeapCannotHoldThrowOutOfMemoryError() throws Exception {
        String out = child("com.velqor.marvolt.OutOfMemoryProbe", String.join(":", CLASSPATH), "-Xmx32m",
                           "-XX:+UseSerialGC");
        assertEquals("component list: java.lang.OutOfMemoryError\nresult array: java.lang.OutOfMemoryError\n"
                     + "string: java.lang.OutOfMemoryError\nafterwards: 2000\n", out);
    }

    @Test
    void missingMemberFailsTheLoadWithItsError() throws Exception {
        String fake = replacement("StringProvider",
                                  "public interface StringProvider { String getString(long e); }");
        String out = probe(fake + ":" + String.join(":", CLASSPATH));
        assertTrue(out.startsWith("first: java.lang.NoSuchMethodError: getShortString\n"), out);
        assertTrue(out.contains("then: java.lang.UnsatisfiedLinkError"), "no native left bound: " + out);
    }

    @Test
    void wrongFieldTypeFailsTheLoad() throws Exception {
        String fake = replacement("SemDesc", "public class SemDesc { public long entityPtr; "
                + "public boolean equivalentToExpression; public long[] namedEquivalences, toldSubsumers, "
                + "atomics, negated, gtRoles, ltRoles, uvRoles; }");
        String out = probe(fake + ":" + String.join(":", CLASSPATH));
        assertTrue(out.startsWith("first: java.lang.NoSuchFieldError") && out.contains("uvRoles"), out);
        assertTrue(out.contains("then: java.lang.UnsatisfiedLinkError"), out);
    }

    @Test
    void missingClassFailsTheLoad() throws Exception {
        try (JarFile jar = new JarFile(jarNamed("marvolt.jar"))) {
            for (JarEntry e : java.util.Collections.list(jar.entries())) {
                if (!e.getName().endsWith(".class") || e.getName().endsWith("/StringProvider.class")) continue;
                Path target = dir.resolve(e.getName());
                Files.createDirectories(target.getParent());
                try (InputStream in = jar.getInputStream(e)) {
                    Files.copy(in, target);
                }
            }
        }
        String out = probe(dir + ":" + jarNamed("marvolt-tests.jar"));
        assertTrue(out.startsWith("first: java.lang.NoClassDefFoundError: com/velqor/marvolt/StringProvider\n"),
                   out);
        assertTrue(out.contains("then: java.lang.UnsatisfiedLinkError"), out);
    }

    @Test
    void aFailedRegistrationUnbindsTheClassesRegisteredBefore() throws Exception {
        // ReasonerMetadata registers last; Reasoner and SemanticDescription were
        // bound already and must not stay bound into the unloaded library.
        String fake = replacement("ReasonerMetadata",
                                  "public class ReasonerMetadata { private static native String nGetName(); }");
        String out = probe(fake + ":" + String.join(":", CLASSPATH));
        assertTrue(out.startsWith("first: java.lang.NoSuchMethodError"), out);
        assertTrue(out.contains("nGetDescription"), out);
        assertTrue(out.contains("then: java.lang.UnsatisfiedLinkError"), out);
    }
}
