package com.velqor.marvolt;

/**
 * Run in a child JVM by {@link LibraryLoadTest}: makes the library load through
 * Reasoner, then calls a SemanticDescription native, and prints what each step
 * gave. Both calls pass null handles, which the library ignores.
 */
public final class LoadProbe {
    private LoadProbe() {}

    public static void main(String[] args) {
        step("first", () -> Reasoner.Native.free(0));
        step("then", () -> SemanticDescription.Native.free(0));
    }

    private static void step(String name, Runnable call) {
        try {
            call.run();
            System.out.println(name + ": ok");
        } catch (Throwable t) {
            System.out.println(name + ": " + t);
        }
    }
}
