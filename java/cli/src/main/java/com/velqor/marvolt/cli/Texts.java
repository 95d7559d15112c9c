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

    /** A description as shown: "nothing" for the empty one. */
    static String description(String manchester) {
        return manchester == null || manchester.isEmpty() ? "nothing" : manchester;
    }

    /** A label in quotes after a name, or nothing when there is none. */
    static String labelled(String name, String label) {
        return label == null || label.isEmpty() ? name : name + "  \"" + label + "\"";
    }
}
