/* A small host program: builds handle lists through the public interface. */
#include <stdio.h>

#include "marvolt.h"

int main(void) {
  MvrEntityPtrVector *offers = vector_alloc_MvrEntityPtr();
  if (!offers) return 1;
  MvrEntityPtr handles[] = {42, 7, 19, 7, 3};
  vector_append_array_MvrEntityPtr(offers, handles, 5);
  vector_sort_range_MvrEntityPtr(offers, 0, offers->count);
  printf("offers in handle order:");
  for (uint32_t i = 0; i < offers->count; ++i) printf(" %llu", (unsigned long long)offers->storage[i]);
  printf("\nfirst 7 at %u\n", vector_index_of_sorted_MvrEntityPtr(offers, 7));
  vector_free_MvrEntityPtr(offers);
  return 0;
}
