package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;

/**
 * The pair-list natives normalize the knowledge base while they fill their
 * result; meanwhile another thread's allocations must still get their
 * collections. CollectorProgressProbe runs in a child JVM with a small heap,
 * where an allocating thread needs a collection every few milliseconds.
 */
class CollectorProgressTest {
    static final String[] LISTS = {"tbox", "abox", "individuals"};

    @Test
    void collectionsCompleteWhileAPairListNormalizes() throws Exception {
        String out = LibraryLoadTest.child("com.velqor.marvolt.CollectorProgressProbe",
                                           String.join(":", LibraryLoadTest.CLASSPATH), "-Xmx64m",
                                           "-XX:+UseSerialGC", LISTS[0], LISTS[1], LISTS[2]);
        for (String list : LISTS) {
            Matcher m = Pattern.compile("(?m)^" + list + ": (\\d+) collections$").matcher(out);
            Assumptions.assumeFalse(out.contains(list + ": inconclusive"), out);
            assertTrue(m.find(), out);
            // One collection may have begun before the native and one may race its end.
            assertTrue(Integer.parseInt(m.group(1)) >= 3, list + " kept the collector waiting:\n" + out);
        }
    }
}
