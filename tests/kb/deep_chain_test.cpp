// A told-subsumer chain far deeper than a thread stack could recurse:
// concept 100 + i (i = 1..n) has concept 100 + i - 1 as told subsumer and as
// the atom of its description. The concepts are listed deepest first, so that
// loading the first one walks the whole chain.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <vector>

#include "kb/load_fixture.h"
#include "marvolt.h"
#include "reasoner/reasoner.h"
#include "support/taxonomy_walk.h"
#include "support/told_chain.h"

namespace mvr::test {
namespace {

constexpr MvrEntityPtr kTop = ToldChain::kTop, kBottom = ToldChain::kBottom, kBase = ToldChain::kBase;

// Runs f on a thread with a 256 KB stack.
template <class F>
void on_small_stack(F f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void *p) -> void * {
    (*static_cast<F *>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Loading walks the chain in post-order (the root first, the first listed
// concept last), flags every inner concept as a told subsumer and no concept
// as cyclic, and records each told fact.
TEST(DeepChain, LoadsTheOrderOfTheRecursiveWalkOnASmallStack) {
  constexpr uint32_t n = 100000;
  ToldChain chain(n);
  MvrAxiomProvider *provider = chain.provider();
  bool checked = false;
  on_small_stack([&] {
    LoadedKb k(provider);
    if (!k.loaded()) return;
    std::vector<MvrEntityPtr> order = k.order();
    if (order.size() != n + 2) return;
    bool ok = order[0] == kTop && order[1] == kBottom;
    for (uint32_t i = 1; ok && i <= n; ++i) ok = order[i + 1] == kBase + i;
    for (uint32_t i = 1; ok && i <= n; ++i) {
      uint8_t flags = k.flags(kBase + i);
      ok = !(flags & kCycle) && ((flags & kToldSubsumer) != 0) == (i < n);
    }
    for (uint32_t i : {2u, 777u, n})
      ok = ok && mvr_subsumption_cache_get(k.context.cache, kBase + i - 1, kBase + i) == kCachedSubsumes;
    checked = ok;
  });
  mvr_axiom_provider_free(provider);
  EXPECT_TRUE(checked);
}

// Classification needs every normal form, and the concept at depth d has d
// atoms: the forms of a chain take memory quadratic in its depth. A chain
// deeper than the recursive loading could take on this stack still
// classifies, each concept under the one above it. Each concept is tested
// structurally against the one above it, whose subsumers then come along
// untested: a test per ancestor would make n^2 / 2 of them.
TEST(DeepChain, ClassifiesADeepChainOnASmallStack) {
  constexpr uint32_t n = 2500;
  ToldChain chain(n);
  MvrAxiomProvider *provider = chain.provider();
  std::vector<std::vector<MvrEntityPtr>> parents;
  uint64_t tests = 0;
  on_small_stack([&] {
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    if (!r) return;
    mvr_reasoner_classify(r);
    tests = r->counters.computed;
    for (uint32_t i : {1u, 2u, 1000u, 2345u, n}) parents.push_back(reported(mvr_reasoner_iterate_subsumers, r, kBase + i));
    mvr_reasoner_free(r);
  });
  mvr_axiom_provider_free(provider);
  ASSERT_EQ(parents.size(), 5u);
  EXPECT_EQ(parents[0], std::vector<MvrEntityPtr>{kTop});
  EXPECT_EQ(parents[1], std::vector<MvrEntityPtr>{kBase + 1});
  EXPECT_EQ(parents[2], std::vector<MvrEntityPtr>{kBase + 999});
  EXPECT_EQ(parents[3], std::vector<MvrEntityPtr>{kBase + 2344});
  EXPECT_EQ(parents[4], std::vector<MvrEntityPtr>{kBase + n - 1});
  EXPECT_LE(tests, 2u * n);
}

}  // namespace
}  // namespace mvr::test
