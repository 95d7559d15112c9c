package com.velqor.marvolt;

/** What the native engine tells about itself. */
public class ReasonerMetadata {
    static {
        NativeLibrary.load();
    }

    private static native String nGetName();
    private static native String nGetDescription();
    private static native String nGetVersion();
    private static native String nGetVendorName();
    private static native String nGetVendorOrganization();
    private static native String nGetVendorURL();
    private static native long nGetMaxRSS();

    /** The natives one to one, for the classes of this package and for tests. */
    public static final class Native {
        private Native() {}

        /** The engine's name. */
        public static String getName() {
            return ReasonerMetadata.nGetName();
        }

        /** A one-line description of the engine. */
        public static String getDescription() {
            return ReasonerMetadata.nGetDescription();
        }

        /** The engine's version, major.minor.patch. */
        public static String getVersion() {
            return ReasonerMetadata.nGetVersion();
        }

        /** The vendor's name. */
        public static String getVendorName() {
            return ReasonerMetadata.nGetVendorName();
        }

        /** The vendor's organization. */
        public static String getVendorOrganization() {
            return ReasonerMetadata.nGetVendorOrganization();
        }

        /** The vendor's web address. */
        public static String getVendorURL() {
            return ReasonerMetadata.nGetVendorURL();
        }

        /** The peak resident memory the engine reports (always 0). */
        public static long getMaxRSS() {
            return ReasonerMetadata.nGetMaxRSS();
        }
    }

    // The checked API: the same texts, read under the process-wide lock.

    /** The engine's name. */
    public static String name() {
        synchronized (NativeLock.MONITOR) {
            return nGetName();
        }
    }

    /** A one-line description of the engine. */
    public static String description() {
        synchronized (NativeLock.MONITOR) {
            return nGetDescription();
        }
    }

    /** The engine's version, major.minor.patch. */
    public static String version() {
        synchronized (NativeLock.MONITOR) {
            return nGetVersion();
        }
    }

    /** The vendor's name. */
    public static String vendorName() {
        synchronized (NativeLock.MONITOR) {
            return nGetVendorName();
        }
    }

    /** The vendor's organization. */
    public static String vendorOrganization() {
        synchronized (NativeLock.MONITOR) {
            return nGetVendorOrganization();
        }
    }

    /** The vendor's web address. */
    public static String vendorUrl() {
        synchronized (NativeLock.MONITOR) {
            return nGetVendorURL();
        }
    }
}
