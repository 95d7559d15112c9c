package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.velqor.marvolt.SemanticDescription.Native;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

class SemanticDescriptionTest {
    private long d;

    @BeforeEach
    void allocate() {
        d = Native.alloc();
    }

    @AfterEach
    void release() {
        Native.free(d);
    }

    @Test
    void emptyDescriptionHasNullComponentLists() {
        assertNotEquals(0L, d);
        assertNull(Native.getAtomics(d));
        assertNull(Native.getNegated(d));
        assertNull(Native.getGtRoles(d));
        assertNull(Native.getLtRoles(d));
        assertNull(Native.getUvRoles(d));
    }

    @Test
    void componentListsHoldHandlesAndPairsInOrder() {
        Native.addAtomic(d, 3);
        Native.addAtomic(d, -7);  // handles are unsigned 64-bit: every long is one
        Native.addAtomic(d, 3);
        Native.addNegated(d, 9);
        Native.addGtRole(d, 20, 2);
        Native.addLtRole(d, 21, 4);
        assertArrayEquals(new long[] {3, -7}, Native.getAtomics(d));
        assertArrayEquals(new long[] {9}, Native.getNegated(d));
        assertArrayEquals(new long[] {20, 2}, Native.getGtRoles(d));
        assertArrayEquals(new long[] {21, 4}, Native.getLtRoles(d));
    }

    @Test
    void cardinalitiesPassTheirLow32BitsUnsigned() {
        Native.addGtRole(d, 20, (1L << 32) | 5);  // low bits 5
        Native.addGtRole(d, 21, 1L << 32);        // low bits 0: adds nothing
        Native.addLtRole(d, 22, 0xFFFF_FFFEL);    // above Integer.MAX_VALUE, zero-extended back
        assertArrayEquals(new long[] {20, 5}, Native.getGtRoles(d));
        assertArrayEquals(new long[] {22, 0xFFFF_FFFEL}, Native.getLtRoles(d));
    }

    @Test
    void universalRestrictionCopiesTheFillerAndListsItsHandle() {
        long filler = Native.alloc();
        Native.addAtomic(filler, 5);
        Native.addUvRole(d, 30, filler);
        Native.addAtomic(filler, 6);  // the caller keeps its filler; the copy does not change
        long[] uv = Native.getUvRoles(d);
        assertEquals(2, uv.length);
        assertEquals(30, uv[0]);
        assertNotEquals(filler, uv[1]);
        assertArrayEquals(new long[] {5}, Native.getAtomics(uv[1]));
        Native.free(filler);
    }

    @Test
    void intersectAddsEveryConstituentAndCopyIsIndependent() {
        long other = Native.alloc();
        Native.addAtomic(d, 1);
        Native.addAtomic(other, 2);
        Native.addGtRole(other, 20, 3);
        Native.intersect(d, other);
        assertArrayEquals(new long[] {1, 2}, Native.getAtomics(d));
        assertArrayEquals(new long[] {20, 3}, Native.getGtRoles(d));
        assertArrayEquals(new long[] {2}, Native.getAtomics(other));

        long copy = Native.copy(d);
        Native.addNegated(copy, 4);
        assertNull(Native.getNegated(d));
        assertArrayEquals(new long[] {1, 2}, Native.getAtomics(copy));
        Native.free(copy);
        Native.free(other);
    }

    @Test
    void componentListsAreNewArrays() {
        Native.addAtomic(d, 1);
        assertNotSame(Native.getAtomics(d), Native.getAtomics(d));
    }
}
