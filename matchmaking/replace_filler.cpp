// Replacing a universal restriction's filler by one the description adopts,
// as contraction rewrites what the demand keeps.
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "matchmaking/matchmaking.h"

bool mvr_sem_desc_replace_uv_filler(MvrSemDesc *desc, MvrEntityPtr role, MvrSemDesc *filler) {
  if (mvr_sem_desc_is_empty(filler)) {
    mvr_sem_desc_free(filler);
    return mvr_sem_desc_remove_uv(desc, role);
  }
  MvrUniversalRoleVector *uvs = &mvr_sem_desc_ensure_component(desc, mvr::DescKind::uvs)->universals;
  uint32_t i = mvr::index_of_role(uvs, role);
  if (i != MVR_NOT_FOUND) {
    mvr_sem_desc_free(uvs->storage[i].filler);
    uvs->storage[i].filler = filler;
  } else if (mvr::Vector<MvrUniversalRoleVector>::push(uvs, MvrUniversalRole{role, filler})) {
    mvr_sem_desc_free(filler);
    return false;
  }
  mvr::clear_marks(desc, mvr::kBothMarks);
  return true;
}
