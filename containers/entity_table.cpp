// The exported entity table families (core, map, set): thin wrappers over the
// generic open-addressing table.
#include "containers/entity_table.h"

#include <cstdint>
#include <cstring>

using mvr::EntityTable;

extern "C" {

// ---- core -------------------------------------------------------------------

uint32_t uhash_get_MvrEntityTable(const MvrEntityTable *t, MvrEntityPtr key) { return EntityTable::find(t, key); }

// Returns 1 when the key went in, 0 when it was already there, -1 when the rebuild it needed
// failed. An insertion can rebuild the table, so bucket indices obtained before the call may no
// longer hold.
int32_t uhash_put_MvrEntityTable(MvrEntityTable *t, MvrEntityPtr key, uint32_t *index) {
  return EntityTable::put(t, key, index);
}

// A result of 0 does not prove a new size. Four buckets have an upper bound of 3 (4 * 0.77 + 0.5,
// truncated), so a table with 3 live keys asked for 4 buckets is left as it was and still reports
// 0.
int32_t uhash_resize_MvrEntityTable(MvrEntityTable *t, uint32_t buckets) { return EntityTable::resize(t, buckets); }

// The index must lie below bucket_count. The occupied count does not fall here, so the mark uses
// up room until an insertion reuses it or a rebuild or clear drops it.
void uhash_delete_MvrEntityTable(MvrEntityTable *t, uint32_t index) { EntityTable::erase(t, index); }

void uhash_clear_MvrEntityTable(MvrEntityTable *t) { EntityTable::clear(t); }

void uhash_free_MvrEntityTable(MvrEntityTable *t) { EntityTable::free(t); }

MvrEntityTable *uhash_copy_MvrEntityTable(const MvrEntityTable *t) { return EntityTable::copy(t, true); }

// The copy's values array stays null, which makes it a keys-only table. Bucket indices of the
// source hold in the copy too.
MvrEntityTable *uhash_copy_as_set_MvrEntityTable(const MvrEntityTable *t) { return EntityTable::copy(t, false); }

// ---- map --------------------------------------------------------------------

MvrEntityTable *uhmap_alloc_MvrEntityTable(void) {
  auto *m = static_cast<MvrEntityTable *>(mvr::mem_calloc(1, sizeof(MvrEntityTable)));
  if (!m) return nullptr;
  // The zeroed record has no values array, so this first resize allocates keys and flags alone.
  // The request of 1 becomes 4 buckets, and values gets as many slots. From then on, a non-null
  // values makes each resize reallocate it along with keys.
  if (EntityTable::resize(m, 1) != 0 ||
      !(m->values = static_cast<void **>(mvr::mem_alloc(sizeof(void *) * m->bucket_count)))) {
    EntityTable::free(m);
    return nullptr;
  }
  return m;
}

int32_t uhmap_add_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, void *value, void **existing) {
  uint32_t i;
  int32_t code = EntityTable::put(m, key, &i);
  // On -1 the index is MVR_NOT_FOUND and must not reach values. On 1 the slot holds no meaningful
  // value until this store.
  if (code == 1)
    m->values[i] = value;
  else if (code == 0 && existing)
    *existing = m->values[i];
  return code;
}

int32_t uhmap_set_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, void *value, void **previous) {
  uint32_t i;
  int32_t code = EntityTable::put(m, key, &i);
  if (code < 0) return code;
  if (code == 0 && previous) *previous = m->values[i];
  m->values[i] = value;
  return code;
}

// A stored null looks the same as a missing key when default_value is null.
void *uhmap_get_MvrEntityTable(const MvrEntityTable *m, MvrEntityPtr key, void *default_value) {
  uint32_t i = EntityTable::find(m, key);
  return i == MVR_NOT_FOUND ? default_value : m->values[i];
}

bool uhmap_remove_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, MvrEntityPtr *stored_key, void **value) {
  uint32_t i = EntityTable::find(m, key);
  if (i == MVR_NOT_FOUND) return false;
  if (stored_key) *stored_key = m->keys[i];
  if (value) *value = m->values[i];
  EntityTable::erase(m, i);
  return true;
}

// Does not insert, so it allocates nothing and bucket indices stay valid.
bool uhmap_replace_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, void *value, void **previous) {
  uint32_t i = EntityTable::find(m, key);
  if (i == MVR_NOT_FOUND) return false;
  if (previous) *previous = m->values[i];
  m->values[i] = value;
  return true;
}

// ---- set --------------------------------------------------------------------

MvrEntityTable *uhset_alloc_MvrEntityTable(void) {
  // The zeroed record has no buckets, and lookups in it report not found. The first insertion sees
  // 0 occupied against a bound of 0, requests 1 bucket and gets 4.
  return static_cast<MvrEntityTable *>(mvr::mem_calloc(1, sizeof(MvrEntityTable)));
}

int32_t uhset_insert_MvrEntityTable(MvrEntityTable *s, MvrEntityPtr key, MvrEntityPtr *existing) {
  uint32_t i;
  int32_t code = EntityTable::put(s, key, &i);
  if (code == 0 && existing) *existing = s->keys[i];
  return code;
}

// Returns 1 if at least one key was new, 0 if all were present, -1 on failure. Keys inserted
// before a failure stay in the set.
int32_t uhset_insert_all_MvrEntityTable(MvrEntityTable *s, const MvrEntityPtr *keys, uint32_t n) {
  // Keys taken from s's own key array would move with the rebuild: they are
  // copied out first.
  const auto at = reinterpret_cast<uintptr_t>(keys), base = reinterpret_cast<uintptr_t>(s->keys);
  MvrEntityPtr *own = nullptr;
  if (n && at >= base && at < base + sizeof(MvrEntityPtr) * s->bucket_count) [[unlikely]] {
    own = static_cast<MvrEntityPtr *>(mvr::mem_alloc(sizeof(MvrEntityPtr) * n));
    if (!own) return -1;
    std::memcpy(own, keys, sizeof(MvrEntityPtr) * n);
    keys = own;
  }
  // Sizing by n ignores the load bound, so put may still grow the table: four new keys in an empty
  // set start with 4 buckets, and the fourth finds 3 occupied and moves to 8. A small n can also
  // shrink a sparse table.
  int32_t result = EntityTable::resize(s, n) != 0 ? -1 : 0;
  for (uint32_t k = 0; result >= 0 && k < n; ++k) {
    int32_t code = EntityTable::put(s, keys[k], nullptr);
    result = code < 0 ? -1 : result | code;
  }
  mvr::mem_free(own);
  return result;
}

bool uhset_remove_MvrEntityTable(MvrEntityTable *s, MvrEntityPtr key, MvrEntityPtr *stored_key) {
  uint32_t i = EntityTable::find(s, key);
  if (i == MVR_NOT_FOUND) return false;
  if (stored_key) *stored_key = s->keys[i];
  EntityTable::erase(s, i);
  return true;
}

bool uhset_replace_MvrEntityTable(MvrEntityTable *s, MvrEntityPtr key, MvrEntityPtr *stored_key) {
  uint32_t i = EntityTable::find(s, key);
  if (i == MVR_NOT_FOUND) return false;
  if (stored_key) *stored_key = s->keys[i];
  s->keys[i] = key;
  return true;
}

MvrEntityPtr uhset_get_any_MvrEntityTable(const MvrEntityTable *s, MvrEntityPtr default_key) {
  // Scans from bucket 0, so taking and removing keys one by one walks over the emptied buckets
  // each time.
  for (uint32_t i = 0; i < s->bucket_count; ++i)
    if (EntityTable::is_live(s, i)) return s->keys[i];
  return default_key;
}

// XOR ignores order, so sets with equal keys hash alike whatever their bucket layout or insertion
// history. The empty set gives 0.
uint32_t uhset_hash_MvrEntityTable(const MvrEntityTable *s) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < s->bucket_count; ++i)
    if (EntityTable::is_live(s, i)) h ^= mvr::handle_hash(s->keys[i]);
  return h;
}

bool uhset_is_superset_MvrEntityTable(const MvrEntityTable *a, const MvrEntityTable *b) {
  for (uint32_t i = 0; i < b->bucket_count; ++i)
    if (EntityTable::is_live(b, i) && EntityTable::find(a, b->keys[i]) == MVR_NOT_FOUND) return false;
  return true;
}

// b's fields are read afresh on every step: b may be a itself, which an
// insertion can rebuild (its keys are then all present already, so the walk
// of the rebuilt table inserts nothing).
int32_t uhset_union_MvrEntityTable(MvrEntityTable *a, const MvrEntityTable *b) {
  for (uint32_t i = 0; i < b->bucket_count; ++i)
    if (EntityTable::is_live(b, i) && EntityTable::put(a, b->keys[i], nullptr) < 0) return -1;
  return 0;
}

void uhset_intersect_MvrEntityTable(MvrEntityTable *a, const MvrEntityTable *b) {
  // Erasing changes flag bits without moving any key, so the walk over a stays valid while it
  // removes.
  for (uint32_t i = 0; i < a->bucket_count; ++i)
    if (EntityTable::is_live(a, i) && EntityTable::find(b, a->keys[i]) == MVR_NOT_FOUND) EntityTable::erase(a, i);
}

}  // extern "C"
