package com.velqor.marvolt;

import static com.velqor.marvolt.Descs.atoms;

import com.velqor.marvolt.Reasoner.Native;

/**
 * Run in a child JVM by {@link FailureLeakTest}: makes nAlloc and
 * nLoadIndividuals fail with every provider fault, so that a leak checker can
 * see whether the failed calls released what they built. With the argument
 * {@code leak} it also leaks one description, which the checker must find.
 */
public final class ProviderFailureProbe {
    private ProviderFailureProbe() {}

    private static void expect(Class<? extends Throwable> expected, Runnable call) {
        try {
            call.run();
        } catch (Throwable t) {
            if (expected.isInstance(t)) return;
            throw new AssertionError("expected " + expected.getName() + ", got " + t, t);
        }
        throw new AssertionError("expected " + expected.getName() + ", nothing thrown");
    }

    public static void main(String[] args) {
        long r = Native.alloc(new TestProvider().individual(100, atoms(7)).individual(200, atoms(8)));
        for (ProviderFaults.Fault f : ProviderFaults.FAULTS) {
            expect(f.expected(), () -> Native.alloc(ProviderFaults.failing(f)));
            if (f.call().startsWith("individual")) {
                expect(f.expected(), () -> Native.loadIndividuals(r, ProviderFaults.failing(f), 4));
            }
        }
        for (ProviderFaults.Vocabulary v : ProviderFaults.BAD_VOCABULARIES) {
            TestProvider p = new TestProvider();
            p.vocabularyPtrs = v.handles();
            expect(v.expected(), () -> Native.alloc(p));
            expect(v.expected(), () -> Native.loadIndividuals(r, p, 1));
        }
        Native.free(r);
        if (args.length > 0 && args[0].equals("leak")) {
            SemanticDescription.Native.addAtomic(SemanticDescription.Native.alloc(), 5);
        }
        System.out.println("ok");
    }
}
