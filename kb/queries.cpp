// Reading the knowledge base back: the vocabulary, sizes, and the handles and
// normal forms collected into the caller's vectors and maps.
#include "containers/vector.h"
#include "kb/walk.h"

namespace {

using HandleVec = mvr::Vector<MvrEntityPtrVector>;
using mvr::walk_map;

void append_keys(const MvrEntityTable *map, MvrEntityPtrVector *out) {
  // Handles are appended after whatever the vector already holds, in the order of the table's
  // walk.
  HandleVec::reserve(out, map->count);
  walk_map(map, [out](MvrEntityPtr h, void *) {
    HandleVec::push(out, h);
    return true;
  });
}

}  // namespace

MvrVocabulary mvr_kb_get_vocabulary(const MvrKb *kb) { return kb->vocabulary; }

uint32_t mvr_kb_get_tbox_size(const MvrKb *kb) { return kb->concepts->count; }

uint32_t mvr_kb_get_abox_size(const MvrKb *kb) { return kb->individuals->count; }

uint32_t mvr_kb_get_individuals_count(const MvrKb *kb, uint8_t mask) {
  uint32_t n = 0;
  walk_map(kb->individuals, [&n, mask](MvrEntityPtr, void *entry) {
    if (mvr::type_matches(entry, mask)) ++n;
    return true;
  });
  return n;
}

void mvr_kb_get_concepts(const MvrKb *kb, MvrEntityPtrVector *concepts) { append_keys(kb->concepts, concepts); }

void mvr_kb_get_individuals(const MvrKb *kb, MvrEntityPtrVector *individuals) {
  append_keys(kb->individuals, individuals);
}

// The two bits are tested separately: an individual of type 3 goes into both vectors, one of type
// 0 into neither.
void mvr_kb_get_individuals_type(const MvrKb *kb, MvrEntityPtrVector *type0, MvrEntityPtrVector *type1) {
  walk_map(kb->individuals, [type0, type1](MvrEntityPtr h, void *entry) {
    uint8_t type = mvr::type_of(entry);
    if (type & 1) HandleVec::push(type0, h);
    if (type & 2) HandleVec::push(type1, h);
    return true;
  });
}

// The collections of normal forms stop at the first that passes the size
// limit, which they leave out.
void mvr_kb_get_tbox(MvrKb *kb, MvrEntityTable *tbox) {
  // One scope spans the whole walk and is tested after each concept. The first failure ends the
  // walk before its concept is stored, while the forms stored earlier remain in the map.
  mvr::RequestScope request(kb);
  uhash_resize_MvrEntityTable(tbox, kb->concepts->count);
  walk_map(kb->concepts, [kb, tbox, &request](MvrEntityPtr c, void *) {
    MvrSemDesc *d = mvr_kb_normalized_concept(kb, c);
    if (request.failed()) return false;
    // The map receives the knowledge base's own stored description, not a copy, so whoever holds
    // the map must not free or edit it.
    uhmap_set_MvrEntityTable(tbox, c, d, nullptr);
    return true;
  });
}

void mvr_kb_get_abox(MvrKb *kb, MvrEntityTable *abox) {
  mvr::RequestScope request(kb);
  uhash_resize_MvrEntityTable(abox, kb->individuals->count);
  walk_map(kb->individuals, [kb, abox, &request](MvrEntityPtr i, void *) {
    // Besides returning the form, this may rewrite the stored description in place and drop its
    // compact record, so a read of the individuals can leave the offer forms stale.
    MvrSemDesc *d = mvr_kb_normalized_individual(kb, i);
    if (request.failed()) return false;
    uhmap_set_MvrEntityTable(abox, i, d, nullptr);
    return true;
  });
}

void mvr_kb_get_abox_type(MvrKb *kb, MvrEntityTable *type0, MvrEntityTable *type1) {
  mvr::RequestScope request(kb);
  walk_map(kb->individuals, [kb, type0, type1, &request](MvrEntityPtr i, void *entry) {
    // Normalized before the type is looked at, so an individual that belongs in neither map can
    // still end the walk by failing.
    MvrSemDesc *d = mvr_kb_normalized_individual(kb, i);
    if (request.failed()) return false;
    uint8_t type = mvr::type_of(entry);
    if (type & 1) uhmap_set_MvrEntityTable(type0, i, d, nullptr);
    if (type & 2) uhmap_set_MvrEntityTable(type1, i, d, nullptr);
    return true;
  });
}
