/* A small marketplace host: one request, a few offers, ranked by what each
 * offer lacks (abduction penalty) after a compatibility check. Handles are the
 * host's own numbers; the engine never interprets them. */
#include <stdio.h>

#include "marvolt.h"

enum {
  BOTTOM = 0,
  LAPTOP = 1, /* concepts */
  SSD = 2,
  REFURBISHED = 3,
  HAS_PORT = 10, /* roles */
  HAS_WARRANTY = 11,
};

/* A laptop with at least `ports` ports, whose warranties are all of `kind`. */
static MvrSemDesc *laptop(uint32_t ports, MvrEntityPtr kind, int refurbished) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  MvrSemDesc *warranty = mvr_sem_desc_alloc();
  if (!d || !warranty) {
    mvr_sem_desc_free(d);
    mvr_sem_desc_free(warranty);
    return NULL;
  }
  mvr_sem_desc_add_atom(d, LAPTOP);
  if (refurbished) mvr_sem_desc_add_atom(d, REFURBISHED);
  mvr_sem_desc_add_gt(d, HAS_PORT, ports);
  mvr_sem_desc_add_atom(warranty, kind);
  mvr_sem_desc_add_uv(d, HAS_WARRANTY, warranty); /* d keeps its own copy */
  mvr_sem_desc_free(warranty);
  mvr_sem_desc_normalize(d, BOTTOM);
  return d;
}

int main(void) {
  /* The request: a laptop, not refurbished, with 3 ports and SSD warranty. */
  MvrSemDesc *request = laptop(3, SSD, 0);
  MvrSemDesc *offers[3] = {laptop(4, SSD, 0), laptop(2, SSD, 0), laptop(3, SSD, 1)};
  if (!request || !offers[0] || !offers[1] || !offers[2]) return 1;
  mvr_sem_desc_add_neg(request, REFURBISHED);
  mvr_sem_desc_normalize(request, BOTTOM);

  printf("request: %u constituents, maximum penalty %.3f\n", mvr_sem_desc_count(request),
         mvr_sem_desc_abduction_max_penalty(request));
  for (int i = 0; i < 3; ++i) {
    if (!mvr_sem_desc_is_compatible(offers[i], request, BOTTOM)) {
      printf("offer %d: incompatible with the request\n", i);
      continue;
    }
    MvrAbductionResult missing = mvr_sem_desc_abduce(offers[i], request);
    printf("offer %d: compatible, %s, lacks %u constituents, penalty %.3f\n", i,
           mvr_sem_desc_subsumes(request, offers[i], BOTTOM) ? "a full match" : "a partial match",
           mvr_sem_desc_count(missing.hypothesis), missing.penalty);
    mvr_sem_desc_free(missing.hypothesis);
  }

  for (int i = 0; i < 3; ++i) mvr_sem_desc_free(offers[i]);
  mvr_sem_desc_free(request);
  return 0;
}
