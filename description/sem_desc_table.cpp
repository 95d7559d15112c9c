// The packed component table of a description.
//
// A description record is allocated with room for at least one table entry
// right behind it (its inline table). The first component of a description
// without a table goes there, and a copy puts its whole table there, so that
// neither costs a separate allocation. A table that outgrows the inline room
// moves to a block of its own, reallocated to its exact size.
#include <cstring>

#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "description/sem_desc_record.h"

using mvr::DescKind;

namespace mvr {

MvrSemDesc *alloc_desc_record(uint32_t inline_entries) {
  if (inline_entries == 0) inline_entries = 1;
  size_t size = sizeof(MvrSemDesc) + sizeof(MvrSemDescComponent) * inline_entries;
  return static_cast<MvrSemDesc *>(mem_calloc(1, size));
}

}  // namespace mvr

bool mvr_sem_desc_insert_component(MvrSemDesc *d, uint32_t slot) {
  uint32_t n = mvr::component_count(d);
  MvrSemDescComponent *table = d->components;
  if (n == 0) {
    table = mvr::inline_table(d);
  } else if (table == mvr::inline_table(d)) {
    // The inline room may be no larger than n entries: move out.
    table = static_cast<MvrSemDescComponent *>(mvr::mem_alloc(sizeof(MvrSemDescComponent) * (n + 1)));
    if (!table) return false;
    std::memcpy(table, d->components, sizeof(MvrSemDescComponent) * n);
  } else {
    table = static_cast<MvrSemDescComponent *>(
        mvr::mem_realloc(table, sizeof(MvrSemDescComponent) * (n + 1)));
    if (!table) return false;
  }
  if (slot < n) std::memmove(&table[slot + 1], &table[slot], sizeof(MvrSemDescComponent) * (n - slot));
  std::memset(&table[slot], 0, sizeof(MvrSemDescComponent));
  d->components = table;
  return true;
}

void mvr_sem_desc_remove_component(MvrSemDesc *d, uint32_t slot) {
  uint32_t n = mvr::component_count(d);
  MvrSemDescComponent *table = d->components;
  if (slot + 1 < n) std::memmove(&table[slot], &table[slot + 1], sizeof(MvrSemDescComponent) * (n - slot - 1));
  bool is_inline = table == mvr::inline_table(d);
  if (n == 1) {
    if (!is_inline) mvr::mem_free(table);
    d->components = nullptr;
    return;
  }
  if (is_inline) return;
  // A failed shrink keeps the larger block, which still holds the table.
  void *smaller = mvr::mem_realloc(table, sizeof(MvrSemDescComponent) * (n - 1));
  if (smaller) d->components = static_cast<MvrSemDescComponent *>(smaller);
}

MvrSemDescComponent *mvr_sem_desc_ensure_component(MvrSemDesc *d, DescKind kind) {
  if (mvr::has_component(d, kind)) return mvr::component(d, kind);
  uint32_t slot = mvr::component_slot(d, kind);
  if (!mvr_sem_desc_insert_component(d, slot)) return nullptr;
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
