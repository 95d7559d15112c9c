package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import org.junit.jupiter.api.Test;

class ReasonerMetadataTest {
    @Test
    void namesTheEngineAndItsVersion() {
        assertEquals("Marvolt", ReasonerMetadata.Native.getName());
        // The build's project version, which the test run passes in.
        assertEquals(System.getProperty("marvolt.version"), ReasonerMetadata.Native.getVersion());
        assertEquals(0L, ReasonerMetadata.Native.getMaxRSS());
    }

    @Test
    void vendorTextsAreOneLineAndNotEmpty() {
        for (String text : new String[] {
                ReasonerMetadata.Native.getDescription(), ReasonerMetadata.Native.getVendorName(),
                ReasonerMetadata.Native.getVendorOrganization(), ReasonerMetadata.Native.getVendorURL()}) {
            assertFalse(text.isEmpty());
            assertFalse(text.contains("\n"));
        }
    }
}
