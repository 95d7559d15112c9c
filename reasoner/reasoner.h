// The reasoner object: the knowledge base built from an axiom provider, the
// taxonomy, the classification state and the subsumption cache, all owned.
// Internal code (classification, matchmaking services) reaches the parts
// through this record; hosts see it as opaque.
#pragma once

#include <atomic>

#include "containers/alloc.h"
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
  // Set by mvr_reasoner_interrupt from any thread, read by the owning thread
  // at safe points; only ever accessed through std::atomic_ref.
  bool interrupt;
  // Whether the call running now may stop on the flag (owning thread only).
  bool interruptible;
};

namespace mvr {

// Whether an interrupt is pending: checked at the safe points of an
// interruptible call.
inline bool interrupt_pending(MvrReasoner *r) {
  return std::atomic_ref<bool>(r->interrupt).load(std::memory_order_relaxed);
}

// Whether an interruptible call must stop at this safe point.
inline bool must_stop(MvrReasoner *r) { return r->interruptible && interrupt_pending(r); }

// Ends an interruptible call: clears the flag and, when the call stopped on
// it, says so as the call's failure.
inline void end_interruptible(MvrReasoner *r, bool stopped) {
  std::atomic_ref<bool>(r->interrupt).store(false, std::memory_order_relaxed);
  if (stopped) r->kb->failure = {MVR_FAILURE_INTERRUPTED, MVR_FAILURE_SUBJECT_NONE, 0, 0, 0};
}

// Whether a service call failed: memory ran out since `memory` was made
// (recorded here as the call's failure, since a truth value cannot say so)
// or a normal form passed the size limit.
inline bool call_failed(MvrReasoner *r, const MemoryWatch &memory) {
  if (memory.failed()) mvr_kb_fail_out_of_memory(r->kb);
  return mvr_kb_request_failed(r->kb);
}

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
