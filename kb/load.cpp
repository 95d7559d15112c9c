// Depth-first loading of the terminology and the load context.
#include "kb/load.h"

#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/subsumers.h"

namespace {

using HandleVec = mvr::Vector<MvrEntityPtrVector>;

// A concept met again: it enters `order` early, the first time only.
void revisit(MvrEntityPtr c, MvrKbLoadContext *context) {
  if (uhset_insert_MvrEntityTable(context->loaded, c, nullptr) == 1) HandleVec::push(context->order, c);
}

// Completes c. When c was met again during its own loading, its early place in
// `order` is given up and c and every concept completed since carry the cycle
// flag.
void finish(MvrKb *kb, MvrEntityPtr c, uint32_t start, MvrKbLoadContext *context) {
  MvrEntityPtrVector *order = context->order;
  if (uhset_insert_MvrEntityTable(context->loaded, c, nullptr) == 0) {
    uint32_t i = order->count;
    while (i > start && order->storage[i - 1] != c) --i;
    if (i > start) {
      HandleVec::remove_at(order, i - 1);
      mvr_kb_mark_cyclic(kb, c);
      for (uint32_t j = i - 1; j < order->count; ++j) mvr_kb_mark_cyclic(kb, order->storage[j]);
    }
  }
  HandleVec::push(order, c);
}

}  // namespace

bool mvr_kb_load_context_init(MvrKbLoadContext *context) {
  *context = {vector_alloc_MvrEntityPtr(), uhset_alloc_MvrEntityTable(), mvr_subsumption_cache_alloc()};
  if (context->order && context->loaded && context->cache) return true;
  mvr_kb_load_context_destroy(context);
  return false;
}

void mvr_kb_load_context_destroy(MvrKbLoadContext *context) {
  vector_free_MvrEntityPtr(context->order);
  uhash_free_MvrEntityTable(context->loaded);
  mvr_subsumption_cache_free(context->cache);
  *context = {nullptr, nullptr, nullptr};
}

void mvr_kb_load(MvrKb *kb, const MvrAxiomProvider *provider, MvrKbLoadContext *context) {
  mvr_kb_load_terminology(kb, provider, context);
  mvr_kb_load_individuals(kb, provider, 1);
}

MvrConceptEntry *mvr_kb_load_concept(MvrKb *kb, MvrEntityPtr c, const MvrAxiomProvider *provider,
                                     MvrKbLoadContext *context) {
  if (MvrConceptEntry *known = mvr_kb_find_concept(kb, c)) {
    revisit(c, context);
    return known;
  }
  uint32_t start = context->order->count;
  MvrSubsumers told{0, nullptr, nullptr};
  MvrSemDesc *description = mvr_axiom_provider_get_concept_description(provider, c, &told);
  // A provider that ran out of memory may give no description; the concept
  // then counts as one without a description of its own.
  if (!description && !(description = mvr_sem_desc_alloc())) {
    mvr_subsumers_release(&told);
    return nullptr;
  }
  MvrConceptEntry *entry = mvr_kb_add_concept_entry(kb, c, description, told);
  if (!entry) return nullptr;

  // The record's vectors are read by position: recursive loading does not
  // change them (merging comes after loading).
  const MvrSubsumers *s = &entry->subsumers;
  uint32_t n = s->told_subsumers ? s->told_subsumers->count : 0;
  for (uint32_t i = 0; i < n; ++i) {
    MvrEntityPtr t = s->told_subsumers->storage[i];
    MvrConceptEntry *parent = mvr_kb_load_concept(kb, t, provider, context);
    if (parent && !mvr_subsumers_has_named_equivalence(s, t)) parent->subsumers.flags |= mvr::kToldSubsumer;
  }
  uint32_t m = s->named_equivalences ? s->named_equivalences->count : 0;
  for (uint32_t i = 0; i < m; ++i) {
    MvrEntityPtr e = s->named_equivalences->storage[i];
    // Told equivalent to bottom from this side; bottom's record may not say so.
    if (e == kb->vocabulary.bottom && c != e) kb->flags |= mvr::kKbBottomEquivalence;
    mvr_kb_load_concept(kb, e, provider, context);
  }

  mvr_subsumption_cache_add_told(context->cache, c, entry->description);
  uint8_t language = mvr_kb_language_of(entry->description, kb->vocabulary.bottom);
  // Bottom may name itself; any other concept that names bottom is unsatisfiable.
  if (c == kb->vocabulary.bottom) language &= static_cast<uint8_t>(~mvr::kKbBottomAtom);
  kb->flags |= language;
  finish(kb, c, start, context);
  return entry;
}

void mvr_kb_load_terminology(MvrKb *kb, const MvrAxiomProvider *provider, MvrKbLoadContext *context) {
  MvrEntityPtrVector *listed = mvr_axiom_provider_get_concepts(provider);
  uint32_t n = listed ? listed->count : 0;
  HandleVec::reserve(context->order, n);
  uhash_resize_MvrEntityTable(context->loaded, n);
  if (n > mvr::kKbLargeConcepts) kb->flags |= mvr::kKbLarge;

  mvr_kb_load_concept(kb, kb->vocabulary.top, provider, context);
  mvr_kb_load_concept(kb, kb->vocabulary.bottom, provider, context);
  for (uint32_t i = 0; i < n; ++i) mvr_kb_load_concept(kb, listed->storage[i], provider, context);
  vector_free_MvrEntityPtr(listed);

  mvr_kb_load_name_groups(kb);
  mvr_kb_load_post_process_top(kb);
  mvr_kb_load_post_process_bottom(kb);
  mvr_kb_load_merge_equivalences(kb, context);
  mvr_kb_load_record_unfoldings(kb);
}
