package com.velqor.marvolt;

/**
 * Loads the native library once, from the classes that declare natives.
 *
 * <p>The system property {@code marvolt.library} names the library file; without
 * it the library {@code marvoltjni} is looked up on {@code java.library.path}.
 * Loading registers the natives of {@link Reasoner}, {@link SemanticDescription}
 * and {@link ReasonerMetadata}; if the library cannot find a class or member
 * it needs, loading fails with that error and no native is left registered.
 */
final class NativeLibrary {
    static {
        String path = System.getProperty("marvolt.library");
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("marvoltjni");
        }
    }

    private NativeLibrary() {}

    /** Makes sure the library is loaded (the work is done by the class initializer). */
    static void load() {}
}
