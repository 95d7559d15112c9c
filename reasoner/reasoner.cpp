// Construction and release of the reasoner.
#include "reasoner/reasoner.h"

#include "containers/alloc.h"
#include "kb/load.h"

MvrReasoner *mvr_reasoner_alloc(const MvrAxiomProvider *provider) {
  if (!provider) return nullptr;
  MvrVocabulary vocabulary = mvr_axiom_provider_get_vocabulary(provider);
  MvrKb *kb = mvr_kb_alloc(vocabulary);
  if (!kb) return nullptr;
  MvrKbLoadContext context;
  if (!mvr_kb_load_context_init(&context)) {
    mvr_kb_free(kb);
    return nullptr;
  }
  mvr_kb_load(kb, provider, &context);
  MvrSubsumptionCache *cache = context.cache;
  context.cache = nullptr;
  MvrClassificationState *state = mvr_classification_state_alloc(&context);
  MvrTaxonomy *taxonomy = mvr_taxonomy_alloc(kb->vocabulary);
  mvr_kb_load_context_destroy(&context);
  auto *reasoner = static_cast<MvrReasoner *>(mvr::mem_alloc(sizeof(MvrReasoner)));
  if (!reasoner || !state || !taxonomy) {
    mvr::mem_free(reasoner);
    mvr_taxonomy_free(taxonomy);
    mvr_classification_state_free(state);
    mvr_subsumption_cache_free(cache);
    mvr_kb_free(kb);
    return nullptr;
  }
  *reasoner = {kb, taxonomy, state, cache, {}};
  return reasoner;
}

void mvr_reasoner_free(MvrReasoner *reasoner) {
  if (!reasoner) return;
  mvr_kb_free(reasoner->kb);
  mvr_taxonomy_free(reasoner->taxonomy);
  mvr_classification_state_free(reasoner->classification);
  mvr_subsumption_cache_free(reasoner->cache);
  mvr::mem_free(reasoner);
}

MvrKb *mvr_reasoner_get_kb(const MvrReasoner *reasoner) { return reasoner->kb; }
