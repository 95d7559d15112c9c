// The matchmaking services of the reasoner: each inference on individuals of
// its knowledge base (their normal forms, the first handle fetched first) and
// on the caller's descriptions. Thin: one description-level call each, with
// its result unchanged.
#include <limits>

#include "matchmaking/matchmaking.h"
#include "reasoner/reasoner.h"

namespace {

using mvr::call_failed;
using mvr::MemoryWatch;
using mvr::ServiceForm;
using mvr::whole_or_none;

MvrEntityPtr bottom_of(const MvrReasoner *r) { return r->kb->vocabulary.bottom; }

// The two individuals' forms, a's fetched (and normalized) before b's.
struct FormPair {
  // One request scope for both, so that a's failure stays readable.
  FormPair(MvrReasoner *r, MvrEntityPtr a, MvrEntityPtr b)
      : request(r->kb), first(ServiceForm::of_individual(r->kb, a)), second(ServiceForm::of_individual(r->kb, b)) {}
  bool ok() const { return first.form && second.form; }
  mvr::RequestScope request;
  ServiceForm first, second;
};

}  // namespace

bool mvr_reasoner_individual_is_compatible(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  FormPair p(reasoner, a, b);
  bool compatible = p.ok() && mvr_sem_desc_is_compatible(p.first.form, p.second.form, bottom_of(reasoner));
  return !call_failed(reasoner, memory) && compatible;
}

// The individual services watch the fetching of the normal forms too: one
// left incomplete for want of memory gives no result.
MvrAbductionResult mvr_reasoner_individual_abduce(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  FormPair p(reasoner, a, b);
  return whole_or_none(memory.failed(), p.ok() ? mvr_sem_desc_abduce(p.first.form, p.second.form) : MvrAbductionResult{});
}

double mvr_reasoner_individual_max_penalty(MvrReasoner *reasoner, MvrEntityPtr a) {
  const MemoryWatch memory;
  mvr::RequestScope request(reasoner->kb);
  ServiceForm f = ServiceForm::of_individual(reasoner->kb, a);
  double penalty = f.form ? mvr_sem_desc_abduction_max_penalty(f.form) : 0.0;
  return call_failed(reasoner, memory) ? std::numeric_limits<double>::quiet_NaN() : penalty;
}

MvrContractionResult mvr_reasoner_individual_contract(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  FormPair p(reasoner, a, b);
  return whole_or_none(memory.failed(), p.ok() ? mvr_sem_desc_contract(p.first.form, p.second.form, reasoner)
                                      : MvrContractionResult{});
}

MvrAbductionResult mvr_reasoner_individual_bonus(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  FormPair p(reasoner, a, b);
  return whole_or_none(memory.failed(), p.ok() ? mvr_sem_desc_bonus(p.first.form, p.second.form, reasoner)
                                      : MvrAbductionResult{});
}

MvrSemDesc *mvr_reasoner_individual_difference(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b) {
  return mvr_reasoner_individual_bonus(reasoner, a, b).hypothesis;
}

MvrCoverResult mvr_reasoner_individual_covering(MvrReasoner *reasoner, MvrEntityPtr a) {
  const MemoryWatch memory;
  ServiceForm f = ServiceForm::of_individual(reasoner->kb, a);
  return whole_or_none(memory.failed(), f.form ? mvr_sem_desc_cover(f.form, reasoner->kb) : MvrCoverResult{});
}

bool mvr_reasoner_sem_desc_is_compatible(const MvrReasoner *reasoner, const MvrSemDesc *a, const MvrSemDesc *b) {
  return mvr_sem_desc_is_compatible(a, b, bottom_of(reasoner));
}

MvrAbductionResult mvr_reasoner_sem_desc_abduce(const MvrReasoner *, const MvrSemDesc *a, const MvrSemDesc *b) {
  return mvr_sem_desc_abduce(a, b);
}

double mvr_reasoner_sem_desc_max_penalty(const MvrReasoner *, const MvrSemDesc *a) {
  return mvr_sem_desc_abduction_max_penalty(a);
}

MvrContractionResult mvr_reasoner_sem_desc_contract(MvrReasoner *reasoner, const MvrSemDesc *a, const MvrSemDesc *b) {
  return mvr_sem_desc_contract(a, b, reasoner);
}

MvrAbductionResult mvr_reasoner_sem_desc_bonus(MvrReasoner *reasoner, const MvrSemDesc *a, const MvrSemDesc *b) {
  return mvr_sem_desc_bonus(a, b, reasoner);
}

MvrSemDesc *mvr_reasoner_sem_desc_difference(MvrReasoner *reasoner, const MvrSemDesc *a, const MvrSemDesc *b) {
  return mvr_sem_desc_difference(a, b, reasoner);
}

MvrCoverResult mvr_reasoner_sem_desc_covering(MvrReasoner *reasoner, const MvrSemDesc *a) {
  return mvr_sem_desc_cover(a, reasoner->kb);
}
