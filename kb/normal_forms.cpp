// Normal forms against the terminology: of a stored concept, of a stored
// individual and of a caller's description. Stored descriptions are rewritten
// in place once; their marks make every later request a lookup.
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/unfold.h"

MvrSemDesc *mvr_kb_normalized_concept(MvrKb *kb, MvrEntityPtr concept_ptr) {
  MvrConceptEntry *entry = mvr_kb_find_concept(kb, concept_ptr);
  if (!entry) return nullptr;
  MvrSemDesc *d = entry->description;
  // The concept's own name goes in first, so that unfolding sees it (and
  // drops it again when the concept is defined). The top concept and the
  // concepts sharing its entry get no atom of their own: their normal form is
  // what the terminology tells about top, which every concept has.
  if (!mvr_sem_desc_is_unfolded(d) && entry != mvr_kb_find_concept(kb, kb->vocabulary.top))
    mvr_sem_desc_add_atom(d, concept_ptr);
  mvr_kb_unfold_and_normalize(kb, d);
  return d;
}

MvrSemDesc *mvr_kb_normalized_individual(MvrKb *kb, MvrEntityPtr individual) {
  MvrIndividualEntry *entry = mvr_kb_find_individual(kb, individual);
  if (!entry) return nullptr;
  mvr_kb_unfold_and_normalize(kb, entry->description);
  return entry->description;
}

bool mvr_kb_sem_desc_normalize(MvrKb *kb, MvrSemDesc *description) {
  return mvr_kb_unfold_and_normalize(kb, description);
}
