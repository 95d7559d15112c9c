// The standard services of the reasoner: satisfiability, subsumption, instance
// checking and intersection of concepts, individuals and descriptions, on the
// knowledge base's normal forms. They never classify and never touch the
// subsumption cache.
#include "reasoner/reasoner.h"

namespace mvr {

ServiceForm ServiceForm::of_concept(MvrKb *kb, MvrEntityPtr concept_ptr) {
  if (const MvrSemDesc *d = mvr_kb_normalized_concept(kb, concept_ptr)) return ServiceForm(d, nullptr);
  // Its normal form passed the size limit: no form at all.
  if (mvr_kb_request_failed(kb)) return ServiceForm(nullptr, nullptr);
  // Not a concept of the knowledge base: a fresh primitive concept, whose
  // normal form is its own atom.
  MvrSemDesc *fresh = mvr_sem_desc_alloc();
  if (fresh && !(mvr_sem_desc_add_atom(fresh, concept_ptr) && mvr_sem_desc_has_atom(fresh, concept_ptr))) {
    mvr_sem_desc_free(fresh);
    fresh = nullptr;
  }
  if (fresh) mvr_sem_desc_normalize(fresh, kb->vocabulary.bottom);
  return ServiceForm(fresh, fresh);
}

ServiceForm ServiceForm::of_individual(MvrKb *kb, MvrEntityPtr individual) {
  if (const MvrSemDesc *d = mvr_kb_normalized_individual(kb, individual)) return ServiceForm(d, nullptr);
  if (mvr_kb_request_failed(kb)) return ServiceForm(nullptr, nullptr);
  // Not loaded: an individual without description.
  MvrSemDesc *empty = mvr_sem_desc_alloc();
  if (empty) mvr_sem_desc_normalize(empty, kb->vocabulary.bottom);
  return ServiceForm(empty, empty);
}

}  // namespace mvr

namespace {

using mvr::call_failed;
using mvr::MemoryWatch;
using mvr::ServiceForm;

MvrEntityPtr bottom_of(const MvrReasoner *r) { return r->kb->vocabulary.bottom; }

bool satisfiable(const MvrReasoner *r, const ServiceForm &f) {
  return f.form && mvr_sem_desc_is_satisfiable(f.form, bottom_of(r));
}

bool subsumes(const MvrReasoner *r, const MvrSemDesc *a, const MvrSemDesc *b) {
  return a && b && mvr_sem_desc_subsumes(a, b, bottom_of(r));
}

// Copy of a, b conjoined, normalized; null when either is missing or memory
// runs out.
MvrSemDesc *intersect(const MvrReasoner *r, const MvrSemDesc *a, const MvrSemDesc *b) {
  if (!a || !b) return nullptr;
  MvrSemDesc *result = mvr_sem_desc_copy(a);
  if (!result) return nullptr;
  mvr_sem_desc_add(result, b);
  mvr_sem_desc_normalize(result, bottom_of(r));
  return result;
}

// An intersection from the forms of a call, or NULL (freed) when the call
// failed: a form that lost part of itself would give a wrong conjunction.
MvrSemDesc *whole_or_none(MvrReasoner *r, const MemoryWatch &memory, MvrSemDesc *result) {
  if (!call_failed(r, memory)) return result;
  mvr_sem_desc_free(result);
  return nullptr;
}

}  // namespace

// The services on handles watch the fetching of their normal forms: when
// memory runs out or a normal form passes the size limit, a truth value is
// false and an intersection NULL, and the failure is in the record.
bool mvr_reasoner_concept_is_satisfiable(MvrReasoner *r, MvrEntityPtr c) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  bool answer = satisfiable(r, ServiceForm::of_concept(r->kb, c));
  return !call_failed(r, memory) && answer;
}

bool mvr_reasoner_concept_subsumes(MvrReasoner *r, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  ServiceForm fa = ServiceForm::of_concept(r->kb, a);
  ServiceForm fb = ServiceForm::of_concept(r->kb, b);
  bool answer = subsumes(r, fa.form, fb.form);
  return !call_failed(r, memory) && answer;
}

MvrSemDesc *mvr_reasoner_concept_intersect(MvrReasoner *r, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  ServiceForm fa = ServiceForm::of_concept(r->kb, a);
  ServiceForm fb = ServiceForm::of_concept(r->kb, b);
  return whole_or_none(r, memory, intersect(r, fa.form, fb.form));
}

bool mvr_reasoner_individual_is_consistent(MvrReasoner *r, MvrEntityPtr i) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  bool answer = satisfiable(r, ServiceForm::of_individual(r->kb, i));
  return !call_failed(r, memory) && answer;
}

bool mvr_reasoner_individual_is_instance(MvrReasoner *r, MvrEntityPtr i, MvrEntityPtr c) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  ServiceForm fi = ServiceForm::of_individual(r->kb, i);
  ServiceForm fc = ServiceForm::of_concept(r->kb, c);
  bool answer = subsumes(r, fc.form, fi.form);
  return !call_failed(r, memory) && answer;
}

bool mvr_reasoner_individual_subsumes(MvrReasoner *r, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  ServiceForm fa = ServiceForm::of_individual(r->kb, a);
  ServiceForm fb = ServiceForm::of_individual(r->kb, b);
  bool answer = subsumes(r, fa.form, fb.form);
  return !call_failed(r, memory) && answer;
}

MvrSemDesc *mvr_reasoner_individual_intersect(MvrReasoner *r, MvrEntityPtr a, MvrEntityPtr b) {
  const MemoryWatch memory;
  mvr::RequestScope request(r->kb);
  ServiceForm fa = ServiceForm::of_individual(r->kb, a);
  ServiceForm fb = ServiceForm::of_individual(r->kb, b);
  return whole_or_none(r, memory, intersect(r, fa.form, fb.form));
}

bool mvr_reasoner_sem_desc_is_satisfiable(const MvrReasoner *r, const MvrSemDesc *d) {
  return mvr_sem_desc_is_satisfiable(d, bottom_of(r));
}

bool mvr_reasoner_sem_desc_subsumes(const MvrReasoner *r, const MvrSemDesc *a, const MvrSemDesc *b) {
  return subsumes(r, a, b);
}

MvrSemDesc *mvr_reasoner_sem_desc_intersect(const MvrReasoner *r, const MvrSemDesc *a, const MvrSemDesc *b) {
  return intersect(r, a, b);
}
