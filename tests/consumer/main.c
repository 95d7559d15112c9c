/* Uses the installed header and library: one abduction, checked. */
#include <stdio.h>

#include <marvolt.h>

/* Abduces from an offer with atom 1 and a request with atoms 1 and 2, and expects a hypothesis of
   just the uncovered atom 2 with a positive penalty; the exit code carries the verdict. */
int main(void) {
  MvrSemDesc *offer = mvr_sem_desc_alloc(), *request = mvr_sem_desc_alloc();
  if (!offer || !request) return 1;
  mvr_sem_desc_add_atom(offer, 1);
  mvr_sem_desc_add_atom(request, 1);
  mvr_sem_desc_add_atom(request, 2);
  MvrAbductionResult r = mvr_sem_desc_abduce(offer, request);
  int ok = r.hypothesis && mvr_sem_desc_count(r.hypothesis) == 1 && mvr_sem_desc_has_atom(r.hypothesis, 2) &&
           r.penalty > 0.0;
  mvr_sem_desc_free(r.hypothesis);
  mvr_sem_desc_free(offer);
  mvr_sem_desc_free(request);
  puts(ok ? "consumer c ok" : "consumer c: wrong abduction");
  return ok ? 0 : 1;
}
