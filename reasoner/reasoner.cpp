// Construction and release of the reasoner.
#include "reasoner/reasoner.h"

#include "containers/alloc.h"
#include "kb/load.h"

namespace {

// Why the thread's last construction returned NULL.
thread_local MvrFailure construction_failure{};

MvrReasoner *refuse(int32_t kind) {
  construction_failure = MvrFailure{kind, 0, 0, 0, 0};
  return nullptr;
}

}  // namespace

MvrReasoner *mvr_reasoner_alloc_with_options(const MvrAxiomProvider *provider, const MvrReasonerOptions *options) {
  construction_failure = {};
  if (!provider) return nullptr;
  MvrVocabulary vocabulary = mvr_axiom_provider_get_vocabulary(provider);
  // No taxonomy can put a concept strictly above itself.
  if (vocabulary.top == vocabulary.bottom) return nullptr;
  // Loading goes on past a failed allocation with less in the knowledge base;
  // a reasoner is only made when nothing failed, so it never lacks a part.
  const mvr::MemoryWatch memory;
  MvrKb *kb = mvr_kb_alloc(vocabulary);
  if (!kb) return refuse(MVR_FAILURE_OUT_OF_MEMORY);
  if (options && options->max_normal_form_size) kb->max_normal_form = options->max_normal_form_size;
  MvrKbLoadContext context;
  if (!mvr_kb_load_context_init(&context)) {
    mvr_kb_free(kb);
    return refuse(MVR_FAILURE_OUT_OF_MEMORY);
  }
  mvr_kb_load(kb, provider, &context);
  // Loading builds top's normal form; when that passed the limit, so would
  // every other, and the reasoner is not made.
  if (mvr_kb_request_failed(kb)) {
    construction_failure = kb->failure;
    mvr_kb_load_context_destroy(&context);
    mvr_kb_free(kb);
    return nullptr;
  }
  MvrSubsumptionCache *cache = context.cache;
  context.cache = nullptr;
  MvrClassificationState *state = mvr_classification_state_alloc(&context);
  MvrTaxonomy *taxonomy = mvr_taxonomy_alloc(kb->vocabulary);
  mvr_kb_load_context_destroy(&context);
  auto *reasoner = static_cast<MvrReasoner *>(mvr::mem_alloc(sizeof(MvrReasoner)));
  if (!reasoner || !state || !taxonomy || memory.failed()) {
    mvr::mem_free(reasoner);
    mvr_taxonomy_free(taxonomy);
    mvr_classification_state_free(state);
    mvr_subsumption_cache_free(cache);
    mvr_kb_free(kb);
    return refuse(MVR_FAILURE_OUT_OF_MEMORY);
  }
  *reasoner = {kb, taxonomy, state, cache, {}, false, false};
  return reasoner;
}

MvrReasoner *mvr_reasoner_alloc(const MvrAxiomProvider *provider) {
  return mvr_reasoner_alloc_with_options(provider, nullptr);
}

MvrFailure mvr_reasoner_alloc_failure(void) { return construction_failure; }

MvrFailure mvr_reasoner_last_failure(const MvrReasoner *reasoner) { return mvr_kb_last_failure(reasoner->kb); }

void mvr_reasoner_interrupt(MvrReasoner *reasoner) {
  if (reasoner) std::atomic_ref<bool>(reasoner->interrupt).store(true, std::memory_order_relaxed);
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
