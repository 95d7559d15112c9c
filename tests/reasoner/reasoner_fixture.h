// Reasoners built from test providers, for the tests of the reasoner's
// services and of classification.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "marvolt.h"
#include "reasoner/reasoner.h"
#include "support/failing_alloc.h"
#include "support/taxonomy_walk.h"
#include "support/test_provider.h"

namespace mvr::test {

struct ReasonerDeleter {
  void operator()(MvrReasoner *r) const { mvr_reasoner_free(r); }
};
using ReasonerPtr = std::unique_ptr<MvrReasoner, ReasonerDeleter>;

// A reasoner over the test provider; the provider record is freed at once, as
// the Java binding does.
inline ReasonerPtr reasoner_of(TestProvider &source) {
  MvrAxiomProvider *provider = source.provider();
  ReasonerPtr r(provider ? mvr_reasoner_alloc(provider) : nullptr);
  mvr_axiom_provider_free(provider);
  return r;
}

// Calls answers(reasoner) on a new reasoner over source with the k-th
// allocation failing, for k = 0, 1, ... until a call makes fewer, so that
// every normal form the answers need is computed under the failure. Each
// answer (as text, "failed" for a reported failure) must be the unfailed
// one or "failed", and the next call on that reasoner must answer whole.
// Returns the number of answers that reported a failure.
template <class Answers>
int answers_under_each_failure(TestProvider &source, Answers answers) {
  ReasonerPtr unfailed = reasoner_of(source);
  const std::vector<std::string> whole = answers(unfailed.get());
  int reported = 0;
  for (int64_t k = 0;; ++k) {
    ReasonerPtr r = reasoner_of(source);
    std::vector<std::string> got;
    bool fired;
    {
      FailAllocation fail(k);
      got = answers(r.get());
      fired = fail.fired();
    }
    if (!fired) return reported;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] == "failed")
        ++reported;
      else
        EXPECT_EQ(got[i], whole[i]) << "answer " << i << ", allocation " << k;
    }
    EXPECT_EQ(answers(r.get()), whole);
  }
}

}  // namespace mvr::test
