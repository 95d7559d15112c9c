// The bound on the size of one normal form: construction, lazy normal forms
// of concepts, individuals and caller descriptions, and the services,
// classification and matchmaking that reach one past the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "containers/entity_table.h"
#include "description/sem_desc.h"
#include "kb/unfold.h"
#include "support/failing_alloc.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;

// Concepts first, first + 1, ..., first + depth: each restricts roles 5 and 6
// to the next, so the normal form of `first` has 2^(depth + 1) - 1 levels.
// `extra` lines come after the chain.
std::vector<std::string> chain(MvrEntityPtr first, int depth, std::vector<std::string> extra = {}) {
  std::vector<std::string> lines;
  for (int i = 0; i < depth; ++i) {
    const std::string next = std::to_string(first + i + 1);
    lines.push_back("concept " + std::to_string(first + i) + " : all 5 (" + next + ") all 6 (" + next + ")");
  }
  lines.push_back("concept " + std::to_string(first + depth));
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

ReasonerPtr bounded(TestProvider &source, uint64_t limit) {
  MvrAxiomProvider *provider = source.provider();
  MvrReasonerOptions options{};
  options.max_normal_form_size = limit;
  ReasonerPtr r(mvr_reasoner_alloc_with_options(provider, &options));
  mvr_axiom_provider_free(provider);
  return r;
}

void expect_too_large(const MvrFailure &f, int32_t subject, MvrEntityPtr entity, uint64_t limit) {
  EXPECT_EQ(f.kind, MVR_FAILURE_NORMAL_FORM_TOO_LARGE);
  EXPECT_EQ(f.subject, subject);
  EXPECT_EQ(f.entity, entity);
  EXPECT_GT(f.size, limit);
  EXPECT_EQ(f.limit, limit);
}

// The normal form of a concept `levels` above the end of a chain counts
// 2^(levels + 2) - 3 constituents: an atom and two restrictions at each of
// the 2^levels - 1 inner levels, an atom at each of the 2^levels last ones.
uint64_t chain_size(int levels) { return (uint64_t{1} << (levels + 2)) - 3; }

TEST(NormalFormLimit, DefaultsAndOptions) {
  TestProvider source({"concept 10"});
  ReasonerPtr plain = reasoner_of(source);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(mvr_kb_get_max_normal_form_size(plain->kb), MVR_DEFAULT_MAX_NORMAL_FORM_SIZE);
  EXPECT_EQ(MVR_DEFAULT_MAX_NORMAL_FORM_SIZE, 1000000u);
  EXPECT_EQ(mvr_reasoner_alloc_failure().kind, MVR_FAILURE_NONE);
  EXPECT_EQ(mvr_reasoner_last_failure(plain.get()).kind, MVR_FAILURE_NONE);
  ReasonerPtr zero = bounded(source, 0);
  EXPECT_EQ(mvr_kb_get_max_normal_form_size(zero->kb), MVR_DEFAULT_MAX_NORMAL_FORM_SIZE);
  ReasonerPtr small = bounded(source, 7);
  EXPECT_EQ(mvr_kb_get_max_normal_form_size(small->kb), 7u);
  MvrAxiomProvider *provider = source.provider();
  ReasonerPtr defaults(mvr_reasoner_alloc_with_options(provider, nullptr));
  mvr_axiom_provider_free(provider);
  EXPECT_EQ(mvr_kb_get_max_normal_form_size(defaults->kb), MVR_DEFAULT_MAX_NORMAL_FORM_SIZE);
}

// A chain whose head passes the bound: the head's request fails, naming the
// concept whose own normal form passed it first (the deepest one over the
// bound), which keeps no description and is refused at once afterwards; the
// concepts below stay complete, and the head is refused again through it.
TEST(NormalFormLimit, LazyConceptFormStopsAndNamesTheConcept) {
  constexpr uint64_t kLimit = 1000;
  TestProvider source(chain(10, 12));
  ReasonerPtr r = bounded(source, kLimit);
  ASSERT_NE(r, nullptr);
  MvrKb *kb = r->kb;
  // Concept 10 + k has a form of chain_size(12 - k): 14 (1021) is the
  // deepest over the bound, 15 (509) the largest under it.
  EXPECT_EQ(mvr_kb_normalized_concept(kb, 10), nullptr);
  expect_too_large(mvr_kb_last_failure(kb), MVR_FAILURE_SUBJECT_CONCEPT, 14, kLimit);
  EXPECT_EQ(mvr_sem_desc_count(mvr_kb_find_concept(kb, 14)->description), 0u);
  const MvrSemDesc *below = mvr_kb_normalized_concept(kb, 15);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(mvr_kb_last_failure(kb).kind, MVR_FAILURE_NONE);
  EXPECT_EQ(mvr_sem_desc_total_size(below), chain_size(7));
  for (MvrEntityPtr c : Handles{14, 10, 11}) {
    EXPECT_EQ(mvr_kb_normalized_concept(kb, c), nullptr) << c;
    expect_too_large(mvr_kb_last_failure(kb), MVR_FAILURE_SUBJECT_CONCEPT, 14, kLimit);
  }
  // A handle without entry is no failure.
  EXPECT_EQ(mvr_kb_normalized_concept(kb, 99), nullptr);
  EXPECT_EQ(mvr_kb_last_failure(kb).kind, MVR_FAILURE_NONE);
}

TEST(NormalFormLimit, ABoundAboveTheFormLetsItThrough) {
  TestProvider source(chain(10, 12));
  ReasonerPtr r = bounded(source, chain_size(12));
  const MvrSemDesc *head = mvr_kb_normalized_concept(r->kb, 10);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(mvr_sem_desc_total_size(head), chain_size(12));
  EXPECT_EQ(mvr_kb_last_failure(r->kb).kind, MVR_FAILURE_NONE);
}

// Construction builds top's normal form: past the bound, no reasoner, the
// reason readable on the thread, nothing leaked (the sanitizer pass).
TEST(NormalFormLimit, ConstructionFailsWhenTopsFormPassesTheBound) {
  TestProvider source(chain(10, 12, {"concept 1 : 10"}));
  EXPECT_EQ(bounded(source, 1000), nullptr);
  expect_too_large(mvr_reasoner_alloc_failure(), MVR_FAILURE_SUBJECT_CONCEPT, 14, 1000);
  // The next construction on the thread resets the reason.
  TestProvider small({"concept 10"});
  EXPECT_NE(bounded(small, 1000), nullptr);
  EXPECT_EQ(mvr_reasoner_alloc_failure().kind, MVR_FAILURE_NONE);
  // Top itself past the bound.
  TestProvider wide({"concept 1 : 10 11 12 13 14"});
  EXPECT_EQ(bounded(wide, 3), nullptr);
  expect_too_large(mvr_reasoner_alloc_failure(), MVR_FAILURE_SUBJECT_CONCEPT, 1, 3);
}

TEST(NormalFormLimit, ConstructionReportsExhaustedMemory) {
  TestProvider source({"concept 10 : 11", "concept 11"});
  int failures = for_each_allocation_failure([&](auto fired) {
    MvrAxiomProvider *provider = source.provider();
    if (!provider) return;
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    mvr_axiom_provider_free(provider);
    const MvrFailure f = mvr_reasoner_alloc_failure();
    if (r) EXPECT_EQ(f.kind, MVR_FAILURE_NONE);
    if (!r && fired()) EXPECT_EQ(f.kind, MVR_FAILURE_OUT_OF_MEMORY);
    mvr_reasoner_free(r);
  });
  EXPECT_GT(failures, 0);
}

// Individuals and caller descriptions past the bound; the services that
// reach such a form give their failure result with the reason.
TEST(NormalFormLimit, IndividualsDescriptionsAndServices) {
  constexpr uint64_t kLimit = 1000;
  TestProvider source(chain(10, 12, {"concept 30", "individual 100 : 10", "individual 101 : 30"}));
  ReasonerPtr r = bounded(source, kLimit);
  ASSERT_NE(r, nullptr);
  MvrKb *kb = r->kb;

  EXPECT_EQ(mvr_kb_normalized_individual(kb, 100), nullptr);
  expect_too_large(mvr_kb_last_failure(kb), MVR_FAILURE_SUBJECT_CONCEPT, 14, kLimit);
  EXPECT_FALSE(mvr_reasoner_individual_is_consistent(r.get(), 100));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_NORMAL_FORM_TOO_LARGE);
  EXPECT_TRUE(mvr_reasoner_individual_is_consistent(r.get(), 101));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_NONE);

  // The failure of the first form stays readable after a two-form service.
  struct Case {
    const char *what;
    bool ok;
  } cases[] = {
      {"concept subsumes", mvr_reasoner_concept_subsumes(r.get(), 10, 30)},
      {"concept subsumes, second", mvr_reasoner_concept_subsumes(r.get(), 30, 10)},
      {"instance", mvr_reasoner_individual_is_instance(r.get(), 101, 10)},
      {"individual subsumes", mvr_reasoner_individual_subsumes(r.get(), 100, 101)},
      {"compatible", mvr_reasoner_individual_is_compatible(r.get(), 100, 101)},
  };
  for (const Case &c : cases) EXPECT_FALSE(c.ok) << c.what;
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).entity, 14u);
  EXPECT_TRUE(std::isnan(mvr_reasoner_individual_max_penalty(r.get(), 100)));
  expect_too_large(mvr_reasoner_last_failure(r.get()), MVR_FAILURE_SUBJECT_CONCEPT, 14, kLimit);
  EXPECT_EQ(mvr_reasoner_individual_max_penalty(r.get(), 101), mvr_sem_desc_abduction_max_penalty(
                                                                      mvr_kb_normalized_individual(kb, 101)));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_NONE);
  EXPECT_EQ(mvr_reasoner_individual_abduce(r.get(), 101, 100).hypothesis, nullptr);
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_NORMAL_FORM_TOO_LARGE);
  MvrContractionResult contracted = mvr_reasoner_individual_contract(r.get(), 101, 100);
  EXPECT_TRUE(contracted.keep == nullptr && contracted.give_up == nullptr);
  MvrCoverResult cover = mvr_reasoner_individual_covering(r.get(), 101);
  EXPECT_TRUE(cover.selected == nullptr && cover.uncovered == nullptr);
  expect_too_large(mvr_reasoner_last_failure(r.get()), MVR_FAILURE_SUBJECT_CONCEPT, 14, kLimit);

  // A caller's description is put back as it was.
  MvrSemDesc *d = parse_description("30 all 5 (10)");
  EXPECT_FALSE(mvr_kb_sem_desc_normalize(kb, d));
  EXPECT_EQ(describe(d), "30 all 5 (10)");
  EXPECT_FALSE(mvr_sem_desc_is_normalized(d));
  mvr_kb_sem_desc_fold(kb, d);
  EXPECT_EQ(describe(d), "30 all 5 (10)");
  EXPECT_EQ(mvr_kb_last_failure(kb).kind, MVR_FAILURE_NORMAL_FORM_TOO_LARGE);
  mvr_sem_desc_free(d);
  // One that passes the bound itself is named as a description.
  MvrSemDesc *wide = parse_description("15 all 7 (15)");
  EXPECT_FALSE(mvr_kb_sem_desc_normalize(kb, wide));
  expect_too_large(mvr_kb_last_failure(kb), MVR_FAILURE_SUBJECT_DESCRIPTION, 0, kLimit);
  EXPECT_EQ(describe(wide), "15 all 7 (15)");
  mvr_sem_desc_free(wide);

  // An individual whose own form passes the bound is emptied and refused;
  // loading it again starts afresh.
  mvr_kb_load_individual(kb, 102, parse_description("15 all 7 (15)"), 1);
  EXPECT_EQ(mvr_kb_normalized_individual(kb, 102), nullptr);
  expect_too_large(mvr_kb_last_failure(kb), MVR_FAILURE_SUBJECT_INDIVIDUAL, 102, kLimit);
  EXPECT_EQ(mvr_sem_desc_count(mvr_kb_find_individual(kb, 102)->description), 0u);
  EXPECT_EQ(mvr_kb_normalized_individual(kb, 102), nullptr);
  mvr_kb_load_individual(kb, 102, parse_description("30"), 1);
  EXPECT_NE(mvr_kb_normalized_individual(kb, 102), nullptr);
}

// Classification that reaches a form past the bound leaves the reasoner
// unclassified with the reason; the collections and walks stop at it.
TEST(NormalFormLimit, ClassificationAndCollections) {
  TestProvider source(chain(10, 12, {"concept 30"}));
  ReasonerPtr r = bounded(source, 1000);
  ASSERT_NE(r, nullptr);
  mvr_reasoner_classify(r.get());
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
  expect_too_large(mvr_reasoner_last_failure(r.get()), MVR_FAILURE_SUBJECT_CONCEPT, 14, 1000);
  std::vector<MvrEntityPtr> seen;
  MvrEntityIterator it{&seen, [](void *context, MvrEntityPtr h) {
                         static_cast<std::vector<MvrEntityPtr> *>(context)->push_back(h);
                         return true;
                       }};
  mvr_reasoner_iterate_subsumers(r.get(), 30, false, &it);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));

  MvrEntityTable *tbox = uhmap_alloc_MvrEntityTable();
  mvr_kb_get_tbox(r->kb, tbox);
  EXPECT_EQ(mvr_kb_last_failure(r->kb).kind, MVR_FAILURE_NORMAL_FORM_TOO_LARGE);
  EXPECT_LT(tbox->count, mvr_kb_get_tbox_size(r->kb));
  for (uint32_t b = 0; b < tbox->bucket_count; ++b)
    if (EntityTable::is_live(tbox, b)) EXPECT_NE(tbox->values[b], nullptr);
  uhash_free_MvrEntityTable(tbox);
}

}  // namespace
}  // namespace mvr::test
