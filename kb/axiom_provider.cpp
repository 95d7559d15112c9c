// The axiom provider: the host's callback table, and the forwarding accessors
// through which the knowledge base reads it.
#include "containers/alloc.h"
#include "marvolt.h"

extern "C" {

// Stores the context and callbacks as given, checking none of them. The two individuals callbacks
// and free_context may be null, since the functions below test for that; the other three are
// called untested. When this returns null the context has not been released and is still the
// caller's to free, as jni_axiom_provider_alloc does.
MvrAxiomProvider *mvr_axiom_provider_alloc(
    void *context, MvrVocabulary (*get_vocabulary)(void *context),
    MvrEntityPtrVector *(*get_concepts)(void *context),
    MvrSemDesc *(*get_concept_description)(void *context, MvrEntityPtr concept_ptr, MvrSubsumers *subsumers),
    MvrEntityPtrVector *(*get_individuals)(void *context),
    MvrSemDesc *(*get_individual_description)(void *context, MvrEntityPtr individual),
    void (*free_context)(void *context)) {
  auto *provider = static_cast<MvrAxiomProvider *>(mvr::mem_alloc(sizeof(MvrAxiomProvider)));
  if (!provider) return nullptr;
  *provider = {context,         get_vocabulary,  get_concepts, get_concept_description,
               get_individuals, get_individual_description, free_context};
  return provider;
}

void mvr_axiom_provider_free(MvrAxiomProvider *provider) {
  if (!provider) return;
  // The context goes first because its pointer is read from the record freed next. Without a
  // free_context the host keeps the context.
  if (provider->free_context) provider->free_context(provider->context);
  mvr::mem_free(provider);
}

MvrVocabulary mvr_axiom_provider_get_vocabulary(const MvrAxiomProvider *provider) {
  return provider->get_vocabulary(provider->context);
}

MvrEntityPtrVector *mvr_axiom_provider_get_concepts(const MvrAxiomProvider *provider) {
  return provider->get_concepts(provider->context);
}

// The answer comes back in two parts: the description as the result, and the subsumers through the
// record the callback is handed.
MvrSemDesc *mvr_axiom_provider_get_concept_description(const MvrAxiomProvider *provider, MvrEntityPtr concept_ptr,
                                                       MvrSubsumers *subsumers) {
  return provider->get_concept_description(provider->context, concept_ptr, subsumers);
}

MvrEntityPtrVector *mvr_axiom_provider_get_individuals(const MvrAxiomProvider *provider) {
  // A provider without this callback yields a null list, which mvr_kb_load_individuals takes as
  // nothing to load.
  return provider->get_individuals ? provider->get_individuals(provider->context) : nullptr;
}

MvrSemDesc *mvr_axiom_provider_get_individual_description(const MvrAxiomProvider *provider,
                                                          MvrEntityPtr individual) {
  return provider->get_individual_description ? provider->get_individual_description(provider->context, individual)
                                               : nullptr;
}

}  // extern "C"
