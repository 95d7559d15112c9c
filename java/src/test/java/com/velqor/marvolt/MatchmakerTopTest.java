package com.velqor.marvolt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Random;
import java.util.Set;
import org.junit.jupiter.api.Test;

/** Matchmaker.top, the one-call ranking, against rank, the offer-by-offer one. */
class MatchmakerTopTest {
    private static final long TOP = 1, BOTTOM = 2;
    private static final long[] ROLES = {50, 51};
    private static final int CONCEPTS = 12;

    /** A description over the concepts below {@code below}, two roles and one level of universals. */
    private static DescriptionContent random(Random rnd, int below, boolean nested) {
        DescriptionBuilder b = new DescriptionBuilder();
        for (int i = rnd.nextInt(3); i > 0 && below > 0; i--) {
            b.atom(10 + rnd.nextInt(below));
        }
        if (below > 0 && rnd.nextInt(3) == 0) {
            b.not(10 + rnd.nextInt(below));
        }
        for (long role : ROLES) {
            switch (rnd.nextInt(4)) {
                case 0 -> b.atLeast(role, 1 + rnd.nextInt(3));
                case 1 -> b.atMost(role, rnd.nextInt(3));
                default -> { }
            }
        }
        if (nested && rnd.nextInt(2) == 0) {
            b.all(ROLES[rnd.nextInt(2)], random(rnd, below, false));
        }
        return b.content();
    }

    /** Concepts 10.. each below a random description of the earlier ones; individuals 100.. at random. */
    private static Terminology terminology(Random rnd, int individuals) {
        Terminology.Builder t = Terminology.builder(TOP, BOTTOM);
        for (int c = 0; c < CONCEPTS; c++) {
            DescriptionContent d = random(rnd, c, true);
            if (rnd.nextInt(4) == 0) {
                t.defined(10 + c, d);
            } else {
                t.primitive(10 + c, d);
            }
        }
        for (int i = 0; i < individuals; i++) {
            t.individual(100 + i, random(rnd, CONCEPTS, true));
        }
        return t.build();
    }

    @Test
    void topGivesRanksRecordsOnRandomKnowledgeBases() {
        Set<Matchmaker.Status> seen = EnumSet.noneOf(Matchmaker.Status.class);
        for (int seed = 1; seed <= 40; seed++) {
            Random rnd = new Random(seed);
            int n = 5 + rnd.nextInt(40);
            try (Reasoner r = new Reasoner(terminology(rnd, n))) {
                Matchmaker m = new Matchmaker(r);
                List<Long> offers = new ArrayList<>();
                for (int i = 0; i < n; i++) {
                    offers.add(100L + i);
                }
                Collections.shuffle(offers, rnd);
                offers.add(offers.get(0)); // a repeat is ranked once per occurrence
                long request = 100 + rnd.nextInt(n);
                String where = "seed " + seed;

                List<Matchmaker.Match> all = m.rank(request, offers);
                all.forEach(x -> seen.add(x.status()));
                assertEquals(all, m.top(request, offers, offers.size()), where);
                int k = 1 + rnd.nextInt(offers.size());
                assertEquals(all.subList(0, k), m.top(request, offers, k, new Matchmaker.Options(0, true)), where);

                long concept = 10 + rnd.nextInt(CONCEPTS);
                List<Matchmaker.Match> forConcept = m.rankForConcept(concept, offers);
                assertEquals(forConcept, m.topForConcept(concept, offers, Integer.MAX_VALUE), where);
                try (SemanticDescription d = r.conceptDescription(concept).copy()) {
                    assertEquals(forConcept.subList(0, k), m.top(d, offers, k, new Matchmaker.Options(3, true)),
                                 where);
                }
            }
        }
        assertEquals(EnumSet.allOf(Matchmaker.Status.class), seen, "the knowledge bases meet every status");
    }

    @Test
    void withoutDescriptionsOnlyTheDescriptionsAreLeftOut() {
        Random rnd = new Random(7);
        try (Reasoner r = new Reasoner(terminology(rnd, 30))) {
            Matchmaker m = new Matchmaker(r);
            List<Long> offers = new ArrayList<>(r.abox().keySet());
            List<Matchmaker.Match> full = m.top(100, offers, 10);
            List<Matchmaker.Match> bare = m.top(100, offers, 10, new Matchmaker.Options(2, false));
            assertEquals(full.size(), bare.size());
            for (int i = 0; i < full.size(); i++) {
                Matchmaker.Match f = full.get(i), b = bare.get(i);
                assertEquals(new Matchmaker.Match(f.offer(), f.status(), null, f.missingPenalty(), null, null,
                                                  f.giveUpPenalty(), null, f.bonusPenalty()), b);
            }
            assertNull(bare.get(0).missing());
        }
    }

    @Test
    void argumentsAreCheckedAsRankChecksThem() {
        try (Reasoner r = new Reasoner(terminology(new Random(3), 4))) {
            Matchmaker m = new Matchmaker(r);
            IllegalArgumentException offer =
                    assertThrows(IllegalArgumentException.class, () -> m.top(100, List.of(101L, 999L), 1));
            assertEquals("individual 999 is not loaded in this reasoner", offer.getMessage());
            IllegalArgumentException request =
                    assertThrows(IllegalArgumentException.class, () -> m.top(998, List.of(101L), 1));
            assertEquals("individual 998 is not loaded in this reasoner", request.getMessage());
            assertTrue(assertThrows(IllegalArgumentException.class, () -> m.topForConcept(997, List.of(101L), 1))
                               .getMessage().contains("concept 997"));
            assertThrows(IllegalArgumentException.class, () -> m.top(100, List.of(101L), 0));
            assertThrows(IllegalArgumentException.class, () -> new Matchmaker.Options(-1, true));
            assertEquals(List.of(), m.top(100, List.of(), 5));
            r.close();
            assertThrows(IllegalStateException.class, () -> m.top(100, List.of(101L), 1));
        }
    }
}
