// The classification state of a reasoner: classified mark, coherence and the
// concept order that the runs consume.
#include "containers/alloc.h"
#include "reasoner/taxonomy.h"

MvrClassificationState *mvr_classification_state_alloc(MvrKbLoadContext *context) {
  auto *state = static_cast<MvrClassificationState *>(mvr::mem_alloc(sizeof(MvrClassificationState)));
  if (!state) return nullptr;
  *state = {false, mvr::kUndetermined, context->order};
  context->order = nullptr;
  return state;
}

void mvr_classification_state_finish(MvrClassificationState *state, bool classified, bool coherent) {
  state->classified = classified;
  state->coherence = coherent ? mvr::kCoherent : mvr::kIncoherent;
  // A run that stopped early has not placed every concept: the order stays,
  // so that the next run places the rest.
  if (classified) {
    vector_free_MvrEntityPtr(state->order);
    state->order = nullptr;
  }
}

void mvr_classification_state_free(MvrClassificationState *state) {
  if (!state) return;
  vector_free_MvrEntityPtr(state->order);
  mvr::mem_free(state);
}
