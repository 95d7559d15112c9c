/* A plain C11 host: includes only the public header and uses the library. */
#include <stdio.h>
#include <stdlib.h>

#include "marvolt.h"

/* Pushes handles in descending order, sorts them and searches the sorted range, which shows that
   the header and the vector functions work from plain C. A failed check prints its place and makes
   main return 1. */
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s failed\n", __FILE__, __LINE__, #cond); \
      return 1;                                                  \
    }                                                            \
  } while (0)

int main(void) {
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  CHECK(v != NULL);
  /* Pushing 5 down to 1 gives the sort something to reverse; handle 4 then lies at index 3. */
  for (MvrEntityPtr h = 5; h > 0; --h) CHECK(vector_push_MvrEntityPtr(v, h) == 0);
  vector_sort_range_MvrEntityPtr(v, 0, v->count);
  CHECK(v->storage[0] == 1 && v->storage[4] == 5);
  CHECK(vector_index_of_sorted_MvrEntityPtr(v, 4) == 3);
  CHECK(vector_index_of_sorted_MvrEntityPtr(v, 9) == MVR_NOT_FOUND);
  vector_free_MvrEntityPtr(v);
  puts("c host ok");
  return 0;
}
