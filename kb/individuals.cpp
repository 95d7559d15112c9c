// The knowledge base's individuals: loading, retyping and unloading.
#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "kb/kb.h"
#include "kb/offer_forms.h"

namespace {

void free_entry(MvrKb *kb, MvrIndividualEntry *entry) {
  mvr::offer_forms_unlink(kb, entry);
  mvr::offer_forms_touch(kb);
  mvr_sem_desc_free(entry->description);
  mvr::mem_free(entry);
}

}  // namespace

extern "C" {

void mvr_kb_load_individual(MvrKb *kb, MvrEntityPtr individual, MvrSemDesc *description, uint8_t type) {
  // A loaded handle keeps its entry record, which needs no allocation; only the
  // old description goes.
  if (MvrIndividualEntry *old = mvr_kb_find_individual(kb, individual)) {
    // Loading the entry's own description again only retypes it.
    mvr::offer_forms_unlink(kb, old);
    if (old->description != description) mvr_sem_desc_free(old->description);
    *old = {description, type, 0, 0};
    mvr::offer_forms_touch(kb);
    return;
  }
  auto *entry = static_cast<MvrIndividualEntry *>(mvr::mem_alloc(sizeof(MvrIndividualEntry)));
  if (!entry) {
    mvr_sem_desc_free(description);
    return;
  }
  *entry = {description, type, 0, 0};
  if (uhmap_set_MvrEntityTable(kb->individuals, individual, entry, nullptr) < 0) free_entry(kb, entry);
  mvr::offer_forms_touch(kb);
}

void mvr_kb_load_individuals(MvrKb *kb, const MvrAxiomProvider *provider, uint8_t type) {
  // A provider without either individuals callback has no individuals.
  if (!provider->get_individuals || !provider->get_individual_description) return;
  MvrEntityPtrVector *list = mvr_axiom_provider_get_individuals(provider);
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    MvrEntityPtr individual = list->storage[i];
    MvrSemDesc *description = mvr_axiom_provider_get_individual_description(provider, individual);
    // A provider that gives no description (out of memory, or faulty) gets the
    // individual loaded without one, as a concept would be; only when not even
    // an empty description can be made is the individual left out.
    if (!description && !(description = mvr_sem_desc_alloc())) continue;
    mvr_kb_load_individual(kb, individual, description, type);
  }
  mvr::Vector<MvrEntityPtrVector>::free(list);
}

void mvr_kb_tell_individual_type(MvrKb *kb, MvrEntityPtr individual, uint8_t type) {
  if (MvrIndividualEntry *entry = mvr_kb_find_individual(kb, individual)) {
    entry->type = type;
    mvr::offer_forms_touch(kb);
  }
}

void mvr_kb_unload_individual(MvrKb *kb, MvrEntityPtr individual) {
  void *entry = nullptr;
  if (uhmap_remove_MvrEntityTable(kb->individuals, individual, nullptr, &entry))
    free_entry(kb, static_cast<MvrIndividualEntry *>(entry));
}

void mvr_kb_unload_individuals(MvrKb *kb, uint8_t mask, MvrEntityPtrVector *removed) {
  if (mask == 0) return;
  MvrEntityTable *individuals = kb->individuals;
  for (uint32_t i = 0; i < individuals->bucket_count; ++i) {
    if (!mvr::EntityTable::is_live(individuals, i)) continue;
    auto *entry = static_cast<MvrIndividualEntry *>(individuals->values[i]);
    if (!(entry->type & mask)) continue;
    uhash_delete_MvrEntityTable(individuals, i);
    free_entry(kb, entry);
    if (removed) mvr::Vector<MvrEntityPtrVector>::push(removed, individuals->keys[i]);
  }
}

}  // extern "C"
