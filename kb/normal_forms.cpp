// Normal forms against the terminology: of a stored concept, of a stored
// individual and of a caller's description. Stored descriptions are rewritten
// in place once; their marks make every later request a lookup.
#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/offer_forms.h"
#include "kb/unfold.h"

MvrSemDesc *mvr_kb_normalized_concept(MvrKb *kb, MvrEntityPtr concept_ptr) {
  mvr::RequestScope request(kb);
  MvrConceptEntry *entry = mvr_kb_find_concept(kb, concept_ptr);
  if (!entry || request.failed()) return nullptr;
  if (entry->too_large) {
    mvr_kb_fail_too_large(kb, MVR_FAILURE_SUBJECT_CONCEPT, concept_ptr, entry->too_large);
    return nullptr;
  }
  MvrSemDesc *d = entry->description;
  // The concept's own name goes in first, so that unfolding sees it (and
  // drops it again when the concept is defined). The top concept and the
  // concepts sharing its entry get no atom of their own: their normal form is
  // what the terminology tells about top, which every concept has.
  const mvr::MemoryWatch memory;
  if (!mvr_sem_desc_is_unfolded(d) && entry != mvr_kb_find_concept(kb, kb->vocabulary.top))
    mvr_sem_desc_add_atom(d, concept_ptr);
  // Without its own name the form is not the concept's: computed again next
  // time.
  if (memory.failed()) return d;
  mvr_kb_unfold_and_normalize_as(kb, d, MVR_FAILURE_SUBJECT_CONCEPT, concept_ptr);
  return request.failed() ? nullptr : d;
}

MvrSemDesc *mvr_kb_normalized_individual(MvrKb *kb, MvrEntityPtr individual) {
  mvr::RequestScope request(kb);
  MvrIndividualEntry *entry = mvr_kb_find_individual(kb, individual);
  if (!entry || request.failed()) return nullptr;
  if (entry->too_large) {
    mvr_kb_fail_too_large(kb, MVR_FAILURE_SUBJECT_INDIVIDUAL, individual, entry->too_large);
    return nullptr;
  }
  // A description without both marks is about to be rewritten: its compact
  // record, if any, no longer holds, and the new normal form may get one.
  const bool rewritten = !(mvr_sem_desc_is_unfolded(entry->description) && mvr_sem_desc_is_normalized(entry->description));
  if (rewritten) mvr::offer_forms_unlink(kb, entry);
  mvr_kb_unfold_and_normalize_as(kb, entry->description, MVR_FAILURE_SUBJECT_INDIVIDUAL, individual);
  if (rewritten && mvr_sem_desc_is_unfolded(entry->description)) mvr::offer_forms_touch(kb);
  return request.failed() ? nullptr : entry->description;
}

bool mvr_kb_sem_desc_normalize(MvrKb *kb, MvrSemDesc *description) {
  mvr::RequestScope request(kb);
  if (request.failed()) return false;
  // Kept to put the caller's description back should the limit stop it; a
  // description marked unfolded is not unfolded again and needs none.
  MvrSemDesc *before = mvr_sem_desc_is_unfolded(description) ? nullptr : mvr_sem_desc_copy(description);
  const bool satisfiable = mvr_kb_unfold_and_normalize(kb, description);
  if (request.failed() && before) {
    mvr_sem_desc_remove_all(description);
    mvr_sem_desc_add(description, before);
  }
  mvr_sem_desc_free(before);
  return satisfiable;
}
