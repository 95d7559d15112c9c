// The packed component table of a description.
//
// A description record is allocated with room for a table entry of every kind
// right behind it. Present components are packed at the front of that room in
// kind order, so creating or dropping one moves the entries above it by one
// slot and never allocates: a description costs one allocation for itself and
// one per non-empty component's storage.
#include <cstring>

#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "description/sem_desc_record.h"

using mvr::DescKind;

namespace mvr {

MvrSemDesc *alloc_desc_record() {
  size_t size = sizeof(MvrSemDesc) + sizeof(MvrSemDescComponent) * kKindCount;
  return static_cast<MvrSemDesc *>(mem_calloc(1, size));
}

}  // namespace mvr

void mvr_sem_desc_insert_component(MvrSemDesc *d, uint32_t slot) {
  uint32_t n = mvr::component_count(d);
  MvrSemDescComponent *table = mvr::inline_table(d);
  if (slot < n) std::memmove(&table[slot + 1], &table[slot], sizeof(MvrSemDescComponent) * (n - slot));
  std::memset(&table[slot], 0, sizeof(MvrSemDescComponent));
  d->components = table;
}

void mvr_sem_desc_remove_component(MvrSemDesc *d, uint32_t slot) {
  uint32_t n = mvr::component_count(d);
  MvrSemDescComponent *table = d->components;
  if (slot + 1 < n) std::memmove(&table[slot], &table[slot + 1], sizeof(MvrSemDescComponent) * (n - slot - 1));
  if (n == 1) d->components = nullptr;
}

MvrSemDescComponent *mvr_sem_desc_ensure_component(MvrSemDesc *d, DescKind kind) {
  if (mvr::has_component(d, kind)) return mvr::component(d, kind);
  uint32_t slot = mvr::component_slot(d, kind);
  mvr_sem_desc_insert_component(d, slot);
  d->header |= mvr::kind_bit(kind);
  return &d->components[slot];
}

void mvr_sem_desc_drop_component(MvrSemDesc *d, DescKind kind) {
  if (!mvr::has_component(d, kind)) return;
  uint32_t slot = mvr::component_slot(d, kind);
  // The three vector records share one layout: capacity, count, storage.
  MvrEntityPtrVector &v = d->components[slot].handles;
  if (v.capacity) mvr::mem_free(v.storage);
  mvr_sem_desc_remove_component(d, slot);
  d->header &= static_cast<uint8_t>(~(mvr::kind_bit(kind) | mvr::kBothMarks));
}

bool mvr_sem_desc_is_normalized(const MvrSemDesc *d) { return (d->header & mvr::kNormalizedMark) != 0; }
bool mvr_sem_desc_is_unfolded(const MvrSemDesc *d) { return (d->header & mvr::kUnfoldedMark) != 0; }

static void set_mark(MvrSemDesc *d, uint8_t mark, bool on) {
  if (on)
    d->header |= mark;
  else
    d->header &= static_cast<uint8_t>(~mark);
}

void mvr_sem_desc_set_normalized(MvrSemDesc *d, bool on) { set_mark(d, mvr::kNormalizedMark, on); }
void mvr_sem_desc_set_unfolded(MvrSemDesc *d, bool on) { set_mark(d, mvr::kUnfoldedMark, on); }
void mvr_sem_desc_set_marks(MvrSemDesc *d, bool on) { set_mark(d, mvr::kBothMarks, on); }
