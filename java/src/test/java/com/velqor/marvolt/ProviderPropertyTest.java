package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/**
 * The provider callbacks under decoded inputs: providers that throw, answer
 * null, cycle, nest too deep, name odd handles or hand over huge arrays
 * ({@link DecodedProvider}), from 400 seeded byte strings. They run in a
 * child JVM ({@link ProviderPropertyProbe}) so that a crash fails this test
 * with the seed it happened on instead of ending the run; the child also
 * checks JNI use. This stands in for a libFuzzer target, which cannot host a
 * JVM (see the README's fuzzing section).
 */
class ProviderPropertyTest {
    @Test
    void decodedProvidersAreRefusedWithAJavaExceptionOrGiveASoundReasoner() throws Exception {
        String out = LibraryLoadTest.child("com.velqor.marvolt.ProviderPropertyProbe",
                                           String.join(":", LibraryLoadTest.CLASSPATH), "1", "400");
        Matcher ok = Pattern.compile("(?m)^ok \\{(.*)\\}$").matcher(out);
        assertTrue(ok.find(), out);
        String outcomes = ok.group(1);
        // The decoder reaches every kind of outcome.
        for (String kind : new String[] {"built=", "built (huge answers)=", "refused IllegalStateException=",
                                         "refused AssertionError=", "refused NullPointerException=",
                                         "refused IllegalArgumentException="}) {
            assertTrue(outcomes.contains(kind), kind + " missing from " + outcomes);
        }
    }
}
