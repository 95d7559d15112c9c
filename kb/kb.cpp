// The knowledge base record: creation, concept entries, flag tests, release.
#include "kb/kb.h"

#include <cstdint>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "kb/offer_forms.h"

namespace {

using mvr::EntityTable;

// Turns an address into a table key, so that an entity table can serve as a set of entry pointers.
// The key is only compared, never followed, so it stays usable after the entry is freed.
MvrEntityPtr address_key(const void *p) { return static_cast<MvrEntityPtr>(reinterpret_cast<uintptr_t>(p)); }

// Makes every bucket from `from` on that maps to `entry` map to null.
void unmap_from(MvrEntityTable *concepts, uint32_t from, const MvrConceptEntry *entry) {
  // Buckets before `from` need no visit, as the caller has already set their values to null.
  for (uint32_t j = from; j < concepts->bucket_count; ++j)
    if (EntityTable::is_live(concepts, j) && concepts->values[j] == entry) concepts->values[j] = nullptr;
}

// Frees each concept entry once, however many handles share it. The addresses
// of freed entries are kept in a set so that a later handle of the same group
// is skipped; when the set cannot grow, the rest of the map is scanned for the
// entry instead.
void free_concept_entries(MvrEntityTable *concepts) {
  MvrEntityTable *freed = uhset_alloc_MvrEntityTable();
  for (uint32_t i = 0; i < concepts->bucket_count; ++i) {
    // A null value marks a bucket whose entry unmap_from has already dealt with.
    if (!EntityTable::is_live(concepts, i) || !concepts->values[i]) continue;
    auto *entry = static_cast<MvrConceptEntry *>(concepts->values[i]);
    concepts->values[i] = nullptr;
    // Look before inserting: an insertion that cannot grow the set fails
    // even for an entry the set already holds.
    if (freed && uhash_get_MvrEntityTable(freed, address_key(entry)) != MVR_NOT_FOUND) continue;
    // Say buckets 2, 5 and 9 share one entry. Normally bucket 2 records its address and frees it,
    // and 5 and 9 then find it in the set. If recording fails at 2, buckets 5 and 9 are set to
    // null instead and skipped when the loop gets there. Either way this must be settled before
    // the loop moves on, or the entry would be freed again.
    if (!freed || uhset_insert_MvrEntityTable(freed, address_key(entry), nullptr) < 0)
      unmap_from(concepts, i + 1, entry);
    mvr_kb_concept_entry_free(entry);
  }
  uhash_free_MvrEntityTable(freed);
}

// Needs no set of freed addresses, because loading gives each individual an entry of its own. The
// map still holds the freed pointers afterwards, so this suits only a map about to be released.
void free_individual_entries(MvrEntityTable *individuals) {
  for (uint32_t i = 0; i < individuals->bucket_count; ++i) {
    if (!EntityTable::is_live(individuals, i)) continue;
    auto *entry = static_cast<MvrIndividualEntry *>(individuals->values[i]);
    mvr_sem_desc_free(entry->description);
    mvr::mem_free(entry);
  }
}

}  // namespace

MvrKb *mvr_kb_alloc(MvrVocabulary vocabulary) {
  auto *kb = static_cast<MvrKb *>(mvr::mem_alloc(sizeof(MvrKb)));
  if (!kb) return nullptr;
  *kb = {0, vocabulary, uhmap_alloc_MvrEntityTable(), uhmap_alloc_MvrEntityTable(), MVR_DEFAULT_MAX_NORMAL_FORM_SIZE, {}, 0, nullptr, nullptr, nullptr, 0, 0};
  // Both maps are tested after the record is filled, so that when just one was made it is still
  // released.
  if (!kb->concepts || !kb->individuals) {
    uhash_free_MvrEntityTable(kb->concepts);
    uhash_free_MvrEntityTable(kb->individuals);
    mvr::mem_free(kb);
    return nullptr;
  }
  return kb;
}

void mvr_kb_free(MvrKb *kb) {
  if (!kb) return;
  // Entries are reached through their map, so they have to go before the table that lists them.
  free_concept_entries(kb->concepts);
  uhash_free_MvrEntityTable(kb->concepts);
  free_individual_entries(kb->individuals);
  uhash_free_MvrEntityTable(kb->individuals);
  mvr::offer_forms_free(kb->offer_forms);
  vector_free_MvrEntityPtr(kb->negated);
  mvr::mem_free(kb->negated_forms);
  mvr::mem_free(kb);
}

MvrConceptEntry *mvr_kb_find_concept(const MvrKb *kb, MvrEntityPtr concept_ptr) {
  return static_cast<MvrConceptEntry *>(uhmap_get_MvrEntityTable(kb->concepts, concept_ptr, nullptr));
}

MvrIndividualEntry *mvr_kb_find_individual(const MvrKb *kb, MvrEntityPtr individual) {
  return static_cast<MvrIndividualEntry *>(uhmap_get_MvrEntityTable(kb->individuals, individual, nullptr));
}

// Takes over the description and the subsumers in every case: on failure both are released here,
// so the caller must not free them again.
MvrConceptEntry *mvr_kb_concept_entry_alloc(MvrSemDesc *description, MvrSubsumers subsumers) {
  auto *entry = static_cast<MvrConceptEntry *>(mvr::mem_alloc(sizeof(MvrConceptEntry)));
  if (!entry) {
    mvr_sem_desc_free(description);
    mvr_subsumers_release(&subsumers);
    return nullptr;
  }
  *entry = {description, subsumers, mvr::kKbLanguage, 0};
  return entry;
}

void mvr_kb_concept_entry_free(MvrConceptEntry *entry) {
  if (!entry) return;
  mvr_sem_desc_free(entry->description);
  mvr_subsumers_release(&entry->subsumers);
  mvr::mem_free(entry);
}

MvrConceptEntry *mvr_kb_add_concept_entry(MvrKb *kb, MvrEntityPtr concept_ptr, MvrSemDesc *description,
                                          MvrSubsumers subsumers) {
  MvrConceptEntry *entry = mvr_kb_concept_entry_alloc(description, subsumers);
  if (!entry) return nullptr;
  // Freeing the entry also frees what it took over, so a null result means the same whether the
  // record or the map insertion failed.
  if (uhmap_set_MvrEntityTable(kb->concepts, concept_ptr, entry, nullptr) < 0) {
    mvr_kb_concept_entry_free(entry);
    return nullptr;
  }
  return entry;
}

bool mvr_kb_concept_is_cyclic(const MvrKb *kb, MvrEntityPtr concept_ptr) {
  const MvrConceptEntry *entry = mvr_kb_find_concept(kb, concept_ptr);
  return entry && (entry->subsumers.flags & mvr::kCycle);
}

MvrConceptEntry *mvr_kb_mark_cyclic(MvrKb *kb, MvrEntityPtr concept_ptr) {
  MvrConceptEntry *entry = mvr_kb_find_concept(kb, concept_ptr);
  // The flag sits in the entry, so every handle sharing that entry becomes cyclic with it.
  if (entry) entry->subsumers.flags |= mvr::kCycle;
  return entry;
}

bool mvr_kb_has_bottom_equivalents(const MvrKb *kb) { return kb->flags & mvr::kKbBottomEquivalence; }

bool mvr_kb_is_clash_free(const MvrKb *kb) {
  constexpr uint8_t both_bounds = mvr::kKbAtLeast | mvr::kKbAtMost;
  // One kind of bound alone is harmless here; only both together count, even if they come from
  // different concepts.
  if ((kb->flags & both_bounds) == both_bounds) return false;
  return !(kb->flags & (mvr::kKbBottomEquivalence | mvr::kKbNegation | mvr::kKbBottomAtom));
}

// Collects the bits of the description as written, without looking up the concepts it names.
// Fillers add theirs to the same byte, so an at-least bound at the top and an at-most bound inside
// a filler give both bits, although they stand at different levels.
uint8_t mvr_kb_language_of(const MvrSemDesc *d, MvrEntityPtr bottom) {
  if (!d) return 0;
  uint8_t bits = 0;
  const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d);
  if (negs && negs->count) bits |= mvr::kKbNegation;
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d);
  if (gts && gts->count) bits |= mvr::kKbAtLeast;
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(d);
  if (lts && lts->count) bits |= mvr::kKbAtMost;
  if (mvr_sem_desc_has_atom(d, bottom)) bits |= mvr::kKbBottomAtom;
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < uvs->count; ++i) bits |= mvr_kb_language_of(uvs->storage[i].filler, bottom);
  return bits;
}

bool mvr_kb_language_may_clash(uint8_t bits) {
  constexpr uint8_t both_bounds = mvr::kKbAtLeast | mvr::kKbAtMost;
  return (bits & (mvr::kKbNegation | mvr::kKbBottomAtom)) || (bits & both_bounds) == both_bounds;
}

// A handle without an entry has nothing to unfold, so it can clash only by being bottom itself.
bool mvr_kb_concept_may_clash(const MvrKb *kb, MvrEntityPtr concept_ptr) {
  const MvrConceptEntry *entry = mvr_kb_find_concept(kb, concept_ptr);
  if (!entry) return concept_ptr == kb->vocabulary.bottom;
  return mvr_kb_language_may_clash(entry->unfolds_to);
}

// Overwrites any earlier failure, and keeps the limit in force at this moment next to the size
// that passed it.
void mvr_kb_fail_too_large(MvrKb *kb, int32_t subject, MvrEntityPtr entity, uint64_t size) {
  kb->failure = {MVR_FAILURE_NORMAL_FORM_TOO_LARGE, subject, entity, size, kb->max_normal_form};
}

MvrFailure mvr_kb_last_failure(const MvrKb *kb) { return kb->failure; }

uint64_t mvr_kb_get_max_normal_form_size(const MvrKb *kb) { return kb->max_normal_form; }
