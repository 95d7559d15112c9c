// The reasoner object: the knowledge base built from an axiom provider, the
// taxonomy, the classification state and the subsumption cache, all owned.
// Internal code (classification, matchmaking services) reaches the parts
// through this record; hosts see it as opaque.
#pragma once

#include "kb/kb.h"
#include "marvolt.h"
#include "kb/subsumption_cache.h"
#include "reasoner/taxonomy.h"

namespace mvr {

// What classification did, for benchmarks: structural tests computed, and
// concepts whose satisfiability was read.
struct ClassificationCounters {
  uint64_t computed;
  uint64_t satisfiability_tests;
};

}  // namespace mvr

struct MvrReasoner {
  MvrKb *kb;  // first field: mvr_reasoner_get_kb reads it
  MvrTaxonomy *taxonomy;
  MvrClassificationState *classification;
  MvrSubsumptionCache *cache;
  mvr::ClassificationCounters counters;
};

namespace mvr {

// The normal form a service works on for a concept or an individual: the
// knowledge base's own (borrowed), or for a handle the base does not hold a
// stand-in owned here: a fresh primitive concept ({handle}) or an individual
// without description ({}). `form` is null only when memory ran out.
class ServiceForm {
 public:
  static ServiceForm of_concept(MvrKb *kb, MvrEntityPtr concept_ptr);
  static ServiceForm of_individual(MvrKb *kb, MvrEntityPtr individual);
  ServiceForm(ServiceForm &&other) noexcept : form(other.form), owned_(other.owned_) { other.owned_ = nullptr; }
  ServiceForm(const ServiceForm &) = delete;
  ServiceForm &operator=(const ServiceForm &) = delete;
  ~ServiceForm() { mvr_sem_desc_free(owned_); }
  // Whether `form` is the knowledge base's own description.
  bool borrowed() const { return form && !owned_; }

  const MvrSemDesc *form;

 private:
  ServiceForm(const MvrSemDesc *f, MvrSemDesc *owned) : form(f), owned_(owned) {}
  MvrSemDesc *owned_;
};

}  // namespace mvr
