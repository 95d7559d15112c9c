// Reasoners built from test providers, for the tests of the reasoner's
// services and of classification.
#pragma once

#include <memory>
#include <vector>

#include "marvolt.h"
#include "reasoner/reasoner.h"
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

}  // namespace mvr::test
