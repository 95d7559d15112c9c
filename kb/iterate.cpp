// Visiting the knowledge base one entry at a time. Normal forms are computed
// lazily, just before the callback for their entry, so a walk that stops
// early leaves the later entries untouched.
#include "kb/walk.h"

using mvr::walk_map;

void mvr_kb_iterate_concept_ptrs(const MvrKb *kb, const MvrEntityIterator *iterator) {
  walk_map(kb->concepts, [iterator](MvrEntityPtr c, void *) { return iterator->callback(iterator->context, c); });
}

// The walks that hand out normal forms stop at the first one that passes the
// size limit, without its callback.
void mvr_kb_iterate_tbox(MvrKb *kb, const MvrTBoxIterator *iterator) {
  mvr::RequestScope request(kb);
  walk_map(kb->concepts, [kb, iterator, &request](MvrEntityPtr c, void *) {
    const MvrSemDesc *d = mvr_kb_normalized_concept(kb, c);
    return !request.failed() && iterator->callback(iterator->context, c, d);
  });
}

void mvr_kb_iterate_individual_ptrs(const MvrKb *kb, const MvrIndividualIterator *iterator) {
  walk_map(kb->individuals, [iterator](MvrEntityPtr i, void *entry) {
    return iterator->callback(iterator->context, i, mvr::type_of(entry));
  });
}

void mvr_kb_iterate_individual_ptrs_type(const MvrKb *kb, uint8_t mask, const MvrIndividualIterator *iterator) {
  walk_map(kb->individuals, [mask, iterator](MvrEntityPtr i, void *entry) {
    return !mvr::type_matches(entry, mask) || iterator->callback(iterator->context, i, mvr::type_of(entry));
  });
}

void mvr_kb_iterate_abox(MvrKb *kb, const MvrABoxIterator *iterator) {
  mvr::RequestScope request(kb);
  walk_map(kb->individuals, [kb, iterator, &request](MvrEntityPtr i, void *entry) {
    const MvrSemDesc *d = mvr_kb_normalized_individual(kb, i);
    return !request.failed() && iterator->callback(iterator->context, i, d, mvr::type_of(entry));
  });
}

void mvr_kb_iterate_individuals_type(MvrKb *kb, uint8_t mask, const MvrABoxIterator *iterator) {
  mvr::RequestScope request(kb);
  walk_map(kb->individuals, [kb, mask, iterator, &request](MvrEntityPtr i, void *entry) {
    if (!mvr::type_matches(entry, mask)) return true;
    const MvrSemDesc *d = mvr_kb_normalized_individual(kb, i);
    return !request.failed() && iterator->callback(iterator->context, i, d, mvr::type_of(entry));
  });
}
