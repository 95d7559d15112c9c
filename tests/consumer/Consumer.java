// Uses the installed jar and library: one abduction, checked.
import com.velqor.marvolt.Reasoner;
import com.velqor.marvolt.SemanticDescription.Native;

public class Consumer {
    public static void main(String[] args) {
        long offer = Native.alloc(), request = Native.alloc();
        Native.addAtomic(offer, 1);
        Native.addAtomic(request, 1);
        Native.addAtomic(request, 2);
        long[] r = Reasoner.Native.descAbduction(offer, request); // {hypothesis, penalty bits}
        long[] missing = Native.getAtomics(r[0]);
        boolean ok = missing.length == 1 && missing[0] == 2 && Double.longBitsToDouble(r[1]) > 0.0;
        Native.free(r[0]);
        Native.free(offer);
        Native.free(request);
        System.out.println(ok ? "consumer java ok" : "consumer java: wrong abduction");
        System.exit(ok ? 0 : 1);
    }
}
