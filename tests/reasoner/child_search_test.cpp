// Classification's shortcuts against the plain algorithm: the children
// search from bottom tests only the leaves that can pass, and node tests read
// normal forms already known complete instead of fetching them. The outcome
// must be exactly that of testing every leaf and fetching both normal forms
// for every test. Compared on random terminologies of every shape, including
// those the pairwise property test leaves out (told subsumers that are not
// atoms, cycles, negated defined names, named equivalences, concepts told
// equivalent to top or bottom): the reported handles in their order, the
// subsumption cache bucket by bucket, which shows that the same structural
// tests ran in the same order with the same answers, and the normal forms of
// all concepts afterwards, which shows that they were fetched alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "containers/open_table.h"
#include "reasoner/reasoner_fixture.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;
constexpr MvrEntityPtr kFirst = 10;

class WildGenerator {
 public:
  explicit WildGenerator(uint32_t seed) : rng_(seed) {}

  std::vector<std::string> make(int n) {
    std::vector<std::string> lines;
    Handles all;
    for (int i = 0; i < n; ++i) all.push_back(kFirst + i);
    for (int i = 0; i < n; ++i) {
      std::string head = "concept " + std::to_string(kFirst + i), body;
      if (i > 0 && chance(0.3)) head += " defined";
      Handles told = pick(i, n, 3);
      if (!told.empty()) {
        head += " told";
        for (MvrEntityPtr t : told) head += " " + std::to_string(t);
      }
      if (chance(0.06)) {
        head += " equiv";
        int k = number(1, 2);
        for (int j = 0; j < k; ++j) head += " " + std::to_string(chance(0.1) ? number(1, 2) : any(n));
      }
      // Atoms: mostly the told subsumers, sometimes others or fewer.
      for (MvrEntityPtr t : told)
        if (chance(0.85)) body += " " + std::to_string(t);
      if (chance(0.15)) body += " " + std::to_string(any(n));
      if (chance(0.12)) body += " !" + std::to_string(any(n));
      for (int r = 5; r <= 6; ++r) {
        if (chance(0.15)) body += " min " + std::to_string(number(0, 2)) + " " + std::to_string(r);
        if (chance(0.1)) body += " max " + std::to_string(number(0, 2)) + " " + std::to_string(r);
        if (chance(0.12)) body += " all " + std::to_string(r) + " ( " + std::to_string(filler()) + " )";
      }
      lines.push_back(head + " :" + body);
    }
    std::shuffle(all.begin(), all.end(), rng_);
    std::string list = "concepts";
    for (MvrEntityPtr c : all) list += " " + std::to_string(c);
    lines.push_back(list);
    return lines;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  MvrEntityPtr any(int n) { return kFirst + number(0, n - 1); }
  // Fillers come from a separate pool: fillers naming concepts of the
  // terminology make unfolding grow without bound on these shapes.
  MvrEntityPtr filler() { return 5000 + number(0, 5); }

  // Up to `most` handles, mostly recent earlier concepts, sometimes any
  // concept (which makes cycles).
  Handles pick(int i, int n, int most) {
    Handles out;
    for (int k = i == 0 ? 0 : number(0, most); k > 0; --k) {
      MvrEntityPtr h = chance(0.96) ? kFirst + number(std::max(0, i - 10), i - 1) : any(n);
      if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    }
    return out;
  }

  std::mt19937 rng_;
};

Handles equivalents(MvrReasoner *r, MvrEntityPtr c) {
  Handles out;
  MvrEntityIterator it{&out, [](void *context, MvrEntityPtr h) {
                         static_cast<Handles *>(context)->push_back(h);
                         return true;
                       }};
  mvr_reasoner_iterate_equivalents(r, c, &it);
  return out;
}

// Everything the taxonomy reports, in order, for every handle.
std::vector<Handles> dump(MvrReasoner *r, int n) {
  std::vector<Handles> out;
  for (MvrEntityPtr c = 1; c < kFirst + static_cast<MvrEntityPtr>(n); ++c) {
    out.push_back(equivalents(r, c));
    out.push_back(reported(mvr_reasoner_iterate_subsumers, r, c));
    out.push_back(reported(mvr_reasoner_iterate_subsumed, r, c));
  }
  return out;
}

void expect_same_cache(const MvrSubsumptionCache *a, const MvrSubsumptionCache *b) {
  ASSERT_EQ(a->bucket_count, b->bucket_count);
  ASSERT_EQ(a->count, b->count);
  for (uint32_t i = 0; i < a->bucket_count; ++i) {
    bool live = BucketFlags::is_live(a->flags, i);
    ASSERT_EQ(live, BucketFlags::is_live(b->flags, i)) << "bucket " << i;
    if (!live) continue;
    ASSERT_EQ(a->keys[i].low, b->keys[i].low) << "bucket " << i;
    ASSERT_EQ(a->keys[i].high, b->keys[i].high) << "bucket " << i;
    ASSERT_EQ(a->values[i], b->values[i]) << "bucket " << i;
  }
}

struct Outcome {
  std::vector<Handles> taxonomy;
  bool coherent_first;
  bool coherent;
};

Outcome classify(const std::vector<std::string> &lines, int n, bool plain, bool coherence_first,
                 MvrSubsumptionCache **cache_out, ReasonerPtr *keep, uint64_t *aided) {
  TestProvider source(lines);
  ReasonerPtr r = reasoner_of(source);
  EXPECT_NE(r, nullptr);
  r->plain_child_search = plain;
  r->plain_node_tests = plain;
  Outcome o{};
  o.coherent_first = coherence_first && mvr_reasoner_is_coherent(r.get());
  mvr_reasoner_classify(r.get());
  o.coherent = mvr_reasoner_is_coherent(r.get());
  o.taxonomy = dump(r.get(), n);
  *aided += r->counters.aided_child_searches;
  *cache_out = r->cache;
  *keep = std::move(r);
  return o;
}

void compare(uint32_t seed, int n, bool coherence_first, uint64_t *aided) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::string> lines = WildGenerator(seed).make(n);
  ReasonerPtr plain_r, aided_r;
  MvrSubsumptionCache *plain_cache, *aided_cache;
  uint64_t none = 0;
  Outcome plain = classify(lines, n, true, coherence_first, &plain_cache, &plain_r, &none);
  Outcome fast = classify(lines, n, false, coherence_first, &aided_cache, &aided_r, aided);
  EXPECT_EQ(none, 0u);
  ASSERT_EQ(fast.taxonomy, plain.taxonomy);
  EXPECT_EQ(fast.coherent_first, plain.coherent_first);
  EXPECT_EQ(fast.coherent, plain.coherent);
  expect_same_cache(aided_cache, plain_cache);
  for (MvrEntityPtr c = 1; c < kFirst + static_cast<MvrEntityPtr>(n); ++c) {
    const MvrSemDesc *expected = mvr_kb_normalized_concept(plain_r->kb, c);
    const MvrSemDesc *actual = mvr_kb_normalized_concept(aided_r->kb, c);
    ASSERT_EQ(expected == nullptr, actual == nullptr) << "concept " << c;
    if (expected) ASSERT_TRUE(mvr_sem_desc_equals(actual, expected)) << "concept " << c;
  }
}

TEST(ChildSearch, SameTaxonomyAsTestingEveryLeaf) {
  uint64_t aided = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) compare(seed, 20 + static_cast<int>(seed % 7) * 15, false, &aided);
  EXPECT_GT(aided, 100u);
}

TEST(ChildSearch, SameTaxonomyAfterACoherenceRun) {
  uint64_t aided = 0;
  for (uint32_t seed = 500; seed < 540; ++seed) compare(seed, 60, true, &aided);
  EXPECT_GT(aided, 0u);
}

TEST(ChildSearch, SameTaxonomyOnLargerTerminologies) {
  uint64_t aided = 0;
  for (uint32_t seed = 900; seed < 903; ++seed) compare(seed, 200, false, &aided);
  EXPECT_GT(aided, 0u);
}

}  // namespace
}  // namespace mvr::test
