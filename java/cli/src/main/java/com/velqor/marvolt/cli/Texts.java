package com.velqor.marvolt.cli;

import java.math.BigDecimal;
import java.math.RoundingMode;

/** Small formatting rules shared by the commands' text output. */
final class Texts {
    private Texts() {}

    /** A penalty with at most three decimals and no trailing zeros: 0, 0.2, 0.333, 2. */
    static String penalty(double value) {
        if (Double.isNaN(value) || Double.isInfinite(value)) {
            return Double.toString(value);
        }
        BigDecimal rounded = BigDecimal.valueOf(value).setScale(3, RoundingMode.HALF_EVEN).stripTrailingZeros();
        return rounded.signum() == 0 ? "0" : rounded.toPlainString();
    }

    /** A description as shown: "Thing" for the empty one (bottom shows as "Nothing"). */
    static String description(String manchester) {
        return manchester == null || manchester.isEmpty() ? "Thing" : manchester;
    }

    /** A description beside its penalty: "no constraint" for the empty one. */
    static String constraint(String manchester) {
        return manchester == null || manchester.isEmpty() ? "no constraint" : manchester;
    }

    /**
     * What the mapping left out of a request's or offer's axioms, or null when
     * it took them all: "2 of its axioms left out, 1 approximated".
     */
    static String omitted(Reports.Omissions omitted) {
        if (omitted == null) {
            return null;
        }
        if (omitted.leftOut() == 0) {
            return omitted.approximated() + " of its axioms approximated";
        }
        return omitted.leftOut() + " of its axioms left out"
            + (omitted.approximated() == 0 ? "" : ", " + omitted.approximated() + " approximated");
    }

    /** A label in quotes after a name, or nothing when there is none. */
    static String labelled(String name, String label) {
        return label == null || label.isEmpty() ? name : name + "  \"" + label + "\"";
    }
}
