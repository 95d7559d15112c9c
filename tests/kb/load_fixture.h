// Knowledge bases built from test providers the way the reasoner builds one
// (vocabulary, allocation, load context, loading), for the tests of loading,
// unfolding and folding.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "kb/kb.h"
#include "kb/load.h"
#include "marvolt.h"
#include "support/test_provider.h"

namespace mvr::test {

// The handles of a vector (empty for NULL).
inline std::vector<MvrEntityPtr> handles_of(const MvrEntityPtrVector *v) {
  if (!v) return {};
  return std::vector<MvrEntityPtr>(v->storage, v->storage + v->count);
}

// Loads a knowledge base from a provider. When memory runs out before loading
// (failure-injection tests), kb may be NULL or not loaded. The load context
// stays for inspection and is destroyed with the object.
struct LoadedKb {
  explicit LoadedKb(const MvrAxiomProvider *provider) { load(provider); }
  explicit LoadedKb(TestProvider &source) {
    MvrAxiomProvider *provider = source.provider();
    if (provider) load(provider);
    mvr_axiom_provider_free(provider);
  }
  ~LoadedKb() {
    mvr_kb_load_context_destroy(&context);
    mvr_kb_free(kb);
  }
  LoadedKb(const LoadedKb &) = delete;
  LoadedKb &operator=(const LoadedKb &) = delete;

  bool loaded() const { return kb && context.order; }
  std::vector<MvrEntityPtr> order() const { return handles_of(context.order); }
  MvrConceptEntry *entry(MvrEntityPtr c) const { return mvr_kb_find_concept(kb, c); }
  uint8_t flags(MvrEntityPtr c) const {
    MvrConceptEntry *e = entry(c);
    return e ? e->subsumers.flags : 0;
  }

  MvrKb *kb = nullptr;
  MvrKbLoadContext context{};

 private:
  void load(const MvrAxiomProvider *provider) {
    kb = mvr_kb_alloc(mvr_axiom_provider_get_vocabulary(provider));
    if (kb && mvr_kb_load_context_init(&context)) mvr_kb_load(kb, provider, &context);
  }
};

// Knowledge bases loaded under failure injection, kept until the sweep is
// over so that their release runs without injected failures.
struct KeptKbs {
  LoadedKb &load(const MvrAxiomProvider *provider) {
    kbs.push_back(std::make_unique<LoadedKb>(provider));
    return *kbs.back();
  }
  std::vector<std::unique_ptr<LoadedKb>> kbs;
};

// Replays what a test provider answered during one load, with the engine's
// copy functions only, so that under failure injection a callback loses what
// memory exhaustion takes (a NULL list or description, a lost told subsumer)
// instead of failing itself.
class RecordedProvider {
 public:
  explicit RecordedProvider(TestProvider &source) {
    MvrAxiomProvider *inner = source.provider();
    inner_ = inner;
    provider_ = mvr_axiom_provider_alloc(this, vocabulary, concepts, concept_description, individuals,
                                         individual_description, nullptr);
    { LoadedKb dry_run(provider_); }
    inner_ = nullptr;
    mvr_axiom_provider_free(inner);
  }
  ~RecordedProvider() {
    vector_free_MvrEntityPtr(concepts_);
    vector_free_MvrEntityPtr(individuals_);
    for (auto &[h, c] : concept_answers_) mvr_sem_desc_free(c.description);
    for (auto &[h, d] : individual_answers_) mvr_sem_desc_free(d);
    mvr_axiom_provider_free(provider_);
  }
  RecordedProvider(const RecordedProvider &) = delete;
  RecordedProvider &operator=(const RecordedProvider &) = delete;

  const MvrAxiomProvider *provider() const { return provider_; }

 private:
  struct ConceptAnswer {
    MvrSemDesc *description;
    uint8_t flags;
    std::vector<MvrEntityPtr> told, equivalents;
  };

  static RecordedProvider *self(void *context) { return static_cast<RecordedProvider *>(context); }
  static MvrEntityPtrVector *copy_or_null(const MvrEntityPtrVector *v) { return v ? vector_copy_MvrEntityPtr(v) : nullptr; }

  static MvrVocabulary vocabulary(void *context) {
    RecordedProvider *r = self(context);
    if (r->inner_) r->vocabulary_ = mvr_axiom_provider_get_vocabulary(r->inner_);
    return r->vocabulary_;
  }
  static MvrEntityPtrVector *concepts(void *context) {
    RecordedProvider *r = self(context);
    if (r->inner_) r->concepts_ = mvr_axiom_provider_get_concepts(r->inner_);
    return copy_or_null(r->concepts_);
  }
  static MvrEntityPtrVector *individuals(void *context) {
    RecordedProvider *r = self(context);
    if (r->inner_) r->individuals_ = mvr_axiom_provider_get_individuals(r->inner_);
    return copy_or_null(r->individuals_);
  }
  static MvrSemDesc *concept_description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
    RecordedProvider *r = self(context);
    if (r->inner_) {
      MvrSubsumers told{0, nullptr, nullptr};
      MvrSemDesc *d = mvr_axiom_provider_get_concept_description(r->inner_, c, &told);
      r->concept_answers_[c] = {d, told.flags, handles_of(told.told_subsumers), handles_of(told.named_equivalences)};
      vector_free_MvrEntityPtr(told.told_subsumers);
      vector_free_MvrEntityPtr(told.named_equivalences);
    }
    const ConceptAnswer &a = r->concept_answers_.at(c);
    for (MvrEntityPtr t : a.told) mvr_subsumers_add_told(subsumers, t);
    for (MvrEntityPtr e : a.equivalents) mvr_subsumers_add_named_equivalence(subsumers, e);
    if (a.flags & MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION) mvr_subsumers_mark_equivalence_with_expression(subsumers);
    return mvr_sem_desc_copy(a.description);
  }
  static MvrSemDesc *individual_description(void *context, MvrEntityPtr i) {
    RecordedProvider *r = self(context);
    if (r->inner_) r->individual_answers_[i] = mvr_axiom_provider_get_individual_description(r->inner_, i);
    return mvr_sem_desc_copy(r->individual_answers_.at(i));
  }

  const MvrAxiomProvider *inner_ = nullptr;
  MvrAxiomProvider *provider_ = nullptr;
  MvrVocabulary vocabulary_{};
  MvrEntityPtrVector *concepts_ = nullptr, *individuals_ = nullptr;
  std::map<MvrEntityPtr, ConceptAnswer> concept_answers_;
  std::map<MvrEntityPtr, MvrSemDesc *> individual_answers_;
};

}  // namespace mvr::test
