// Bonus and difference: what a supply offers beyond the demand. Abduction
// with the roles exchanged, after contracting the demand when it clashes
// with the supply.
#include "kb/kb.h"
#include "matchmaking/matchmaking.h"

MvrAbductionResult mvr_sem_desc_bonus(const MvrSemDesc *supply, const MvrSemDesc *demand, MvrReasoner *reasoner) {
  mvr::RequestScope request(mvr_reasoner_get_kb(reasoner));
  const MvrEntityPtr bottom = mvr_reasoner_get_kb(reasoner)->vocabulary.bottom;
  if (mvr_sem_desc_is_compatible(supply, demand, bottom)) return mvr_sem_desc_abduce(demand, supply);
  // Contraction and abduction each give a whole result or none.
  MvrContractionResult contracted = mvr_sem_desc_contract(supply, demand, reasoner);
  mvr_sem_desc_free(contracted.give_up);
  if (!contracted.keep) return MvrAbductionResult{nullptr, 0.0};
  MvrAbductionResult bonus = mvr_sem_desc_abduce(contracted.keep, supply);
  mvr_sem_desc_free(contracted.keep);
  return bonus;
}

MvrSemDesc *mvr_sem_desc_difference(const MvrSemDesc *supply, const MvrSemDesc *demand, MvrReasoner *reasoner) {
  return mvr_sem_desc_bonus(supply, demand, reasoner).hypothesis;
}
