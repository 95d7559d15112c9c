package com.velqor.marvolt;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashSet;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.LongFunction;

/**
 * A description as one line of Manchester-like text, with names from a
 * lookup: {@code LongTermLet and (allowsPet only Dog) and (sleeps min 5)}.
 * Atoms come first, then negated atoms ({@code not A}), universal restrictions
 * ({@code R only F}), at-least ({@code R min n}), exact ({@code R exactly n},
 * an at-least and an at-most restriction with the same role and number) and
 * at-most restrictions ({@code R max n}); each group by name, then number.
 * With more than one part, every part but a name is parenthesized. The empty
 * description is {@code Thing}. This is the text the command-line tool prints.
 */
public final class DescriptionText {
    private DescriptionText() {}

    /** The text of the description; a handle the lookup answers null for shows as {@code #handle}. */
    public static String render(DescriptionContent d, LongFunction<String> names) {
        Objects.requireNonNull(d, "description");
        Objects.requireNonNull(names, "names");
        LongFunction<String> name = h -> {
            String n = names.apply(h);
            return n != null ? n : "#" + h;
        };
        List<String> parts = parts(d, name);
        if (parts.isEmpty()) {
            return "Thing";
        }
        if (parts.size() == 1) {
            return parts.get(0);
        }
        List<String> out = new ArrayList<>(parts.size());
        int names0 = d.atoms().size();
        for (int i = 0; i < parts.size(); i++) {
            out.add(i < names0 ? parts.get(i) : "(" + parts.get(i) + ")");
        }
        return String.join(" and ", out);
    }

    /** The text with handles as {@code #handle}, for descriptions whose names are not known. */
    public static String render(DescriptionContent d) {
        return render(d, h -> null);
    }

    private static List<String> parts(DescriptionContent d, LongFunction<String> name) {
        List<String> out = new ArrayList<>();
        d.atoms().stream().map(name::apply).sorted().forEach(out::add);
        d.negated().stream().map(h -> "not " + name.apply(h)).sorted().forEach(out::add);
        d.universals().stream().map(u -> name.apply(u.role()) + " only " + filler(u.filler(), name)).sorted()
            .forEach(out::add);
        Set<DescriptionContent.Restriction> exact = new HashSet<>(d.atMost());
        exact.retainAll(d.atLeast());
        record Number(String role, long n, String text) {}
        Comparator<Number> order = Comparator.comparing(Number::role).thenComparingLong(Number::n);
        List<Number> min = new ArrayList<>();
        List<Number> exactly = new ArrayList<>();
        List<Number> max = new ArrayList<>();
        for (DescriptionContent.Restriction r : d.atLeast()) {
            String role = name.apply(r.role());
            boolean both = exact.contains(r);
            (both ? exactly : min).add(new Number(role, r.cardinality(),
                role + (both ? " exactly " : " min ") + r.cardinality()));
        }
        for (DescriptionContent.Restriction r : d.atMost()) {
            if (!exact.contains(r)) {
                String role = name.apply(r.role());
                max.add(new Number(role, r.cardinality(), role + " max " + r.cardinality()));
            }
        }
        for (List<Number> group : List.of(min, exactly, max)) {
            group.sort(order);
            group.forEach(n -> out.add(n.text()));
        }
        return out;
    }

    /** A filler: a single name as it is, anything longer in parentheses. */
    private static String filler(DescriptionContent f, LongFunction<String> name) {
        String text = render(f, name::apply);
        return f.count() == 1 && f.atoms().size() == 1 || f.isEmpty() ? text : "(" + text + ")";
    }
}
