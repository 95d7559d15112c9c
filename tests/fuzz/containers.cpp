// Fuzz target: the handle vector, the entity table (as sets and as a map) and
// the strings, each against a plain model, with sources that are the
// container's own storage or the container itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/hash.h"
#include "containers/open_table.h"
#include "fuzz_support.h"

namespace {

using fuzz::Input;
using Model = std::vector<MvrEntityPtr>;

// Handles from a small range, so that searches hit and keys collide.
MvrEntityPtr small_handle(Input &in) {
  // Bytes from 0xF0 up give one of the four highest handles, the others a handle from 0 to 23. So
  // 0xF2 becomes the maximum minus 2 and 0x30 (48) becomes 0.
  uint8_t b = in.byte();
  return b >= 0xF0 ? ~MvrEntityPtr{0} - (b & 3) : b % 24;
}

// ---- vectors -------------------------------------------------------------

void check_vector(const MvrEntityPtrVector *v, const Model &m) {
  // The count has to be compared before the contents, because std::equal takes its length from the
  // model and would read past the vector's elements if the model were longer.
  FUZZ_CHECK(v->count == m.size(), "count");
  FUZZ_CHECK(v->count <= v->capacity, "capacity");
  FUZZ_CHECK(v->capacity == 0 || (v->capacity & (v->capacity - 1)) == 0, "power of two");
  FUZZ_CHECK(m.empty() || std::equal(m.begin(), m.end(), v->storage), "contents");
}

// Applies one operation to a vector and to its model, then compares the two. The handle x is read
// before the case is chosen, even for cases that ignore it.
void vector_step(Input &in, MvrEntityPtrVector **vs, Model *models) {
  int which = static_cast<int>(in.below(2));
  MvrEntityPtrVector *v = vs[which];
  Model &m = models[which];
  MvrEntityPtr x = small_handle(in);
  // The count before the operation bounds the indexes below. It equals m.size(), since the
  // previous step ended with check_vector.
  const uint32_t count = v->count;
  switch (in.below(16)) {
    case 0: FUZZ_CHECK(vector_push_MvrEntityPtr(v, x) == 0, "push"); m.push_back(x); break;
    case 1: {
      // The index may equal count, which inserts at the end. With 3 elements it is 0 to 3; in a
      // vector of 256 or more it stays within the first 256 positions.
      uint32_t i = in.below(count + 1 > 256 ? 256 : count + 1);
      FUZZ_CHECK(vector_insert_at_MvrEntityPtr(v, i, x) == 0, "insert");
      m.insert(m.begin() + i, x);
      break;
    }
    case 2:
      if (count) {
        // The call sits inside the check and changes the vector, so FUZZ_CHECK must evaluate its
        // condition exactly once. The model keeps its last element until the returned handle has
        // been compared with it.
        FUZZ_CHECK(vector_pop_MvrEntityPtr(v) == m.back(), "pop");
        m.pop_back();
      }
      break;
    case 3:
      if (count) {
        uint32_t i = in.below(count > 256 ? 256 : count);
        FUZZ_CHECK(vector_remove_at_MvrEntityPtr(v, i) == m[i], "remove at");
        m.erase(m.begin() + i);
      }
      break;
    case 4: {
      auto it = std::find(m.begin(), m.end(), x);
      // Just the first occurrence goes, so removing 5 from [5, 7, 5] must leave [7, 5].
      FUZZ_CHECK(vector_remove_MvrEntityPtr(v, x) == (it != m.end()), "remove");
      if (it != m.end()) m.erase(it);
      break;
    }
    case 5: vector_remove_all_MvrEntityPtr(v); m.clear(); break;
    case 6: {
      uint32_t n = in.below(64);
      FUZZ_CHECK(vector_reserve_capacity_MvrEntityPtr(v, n) == 0, "reserve");
      FUZZ_CHECK(v->capacity >= n, "reserved");
      break;
    }
    case 7:
      FUZZ_CHECK(vector_shrink_MvrEntityPtr(v) == 0, "shrink");
      FUZZ_CHECK(v->capacity == (m.empty() ? 0 : mvr::next_pow2(static_cast<uint32_t>(m.size()))), "shrunk");
      break;
    case 8: vector_reverse_MvrEntityPtr(v); std::reverse(m.begin(), m.end()); break;
    case 9: {
      auto first = std::find(m.begin(), m.end(), x);
      auto last = std::find(m.rbegin(), m.rend(), x);
      // The signed distances from the model are compared with MVR_NOT_FOUND when x is absent. For
      // the reverse search, m.rend() - last - 1 turns a reverse iterator into a forward index: in
      // [4, 9, 4] the last 4 gives 3 - 0 - 1 = 2.
      FUZZ_CHECK(vector_index_of_MvrEntityPtr(v, x) == (first == m.end() ? MVR_NOT_FOUND : first - m.begin()), "index");
      FUZZ_CHECK(vector_index_of_reverse_MvrEntityPtr(v, x) ==
                     (last == m.rend() ? MVR_NOT_FOUND : m.rend() - last - 1), "reverse index");
      // Both algorithms return the first of equal elements, so ties must resolve to the lowest
      // index: [7, 2, 7, 2] has its minimum at 1 and its maximum at 0.
      auto mn = std::min_element(m.begin(), m.end()), mx = std::max_element(m.begin(), m.end());
      FUZZ_CHECK(vector_index_of_min_MvrEntityPtr(v) == (m.empty() ? MVR_NOT_FOUND : mn - m.begin()), "min");
      FUZZ_CHECK(vector_index_of_max_MvrEntityPtr(v) == (m.empty() ? MVR_NOT_FOUND : mx - m.begin()), "max");
      break;
    }
    case 10: {
      // Another vector, or this one itself, as the second argument.
      int other = static_cast<int>(in.below(2));
      const Model &o = models[other];
      auto in_m = [&](MvrEntityPtr h) { return std::find(m.begin(), m.end(), h) != m.end(); };
      bool all = std::all_of(o.begin(), o.end(), in_m), any = std::any_of(o.begin(), o.end(), in_m);
      FUZZ_CHECK(vector_contains_all_MvrEntityPtr(v, vs[other]) == all, "contains all");
      // A vector compared with itself must report true even when it is empty, where any_of finds
      // nothing; hence the extra identity test. Two distinct empty vectors give false.
      FUZZ_CHECK(vector_contains_any_MvrEntityPtr(v, vs[other]) == (any || v == vs[other]), "contains any");
      FUZZ_CHECK(vector_equals_MvrEntityPtr(v, vs[other]) == (m == o), "equals");
      break;
    }
    case 11: {
      // Appends a slice of either vector, this one's own storage included.
      int other = static_cast<int>(in.below(2));
      // A copy, not a reference: when both indexes name the same vector, m.insert would otherwise
      // read from the range it is growing.
      const Model o = models[other];
      uint32_t start = o.empty() ? 0 : in.below(static_cast<uint32_t>(std::min<size_t>(o.size(), 256)));
      // The slice stays inside the source and may be empty or reach its end. With 10 elements and
      // start 4, n is 0 to 6.
      uint32_t n = o.empty() ? 0 : in.below(static_cast<uint32_t>(std::min<size_t>(o.size() - start, 255)) + 1);
      const MvrEntityPtr *from = vs[other]->storage ? vs[other]->storage + start : nullptr;
      FUZZ_CHECK(vector_append_array_MvrEntityPtr(v, from, n) == 0, "append");
      m.insert(m.end(), o.begin() + start, o.begin() + start + n);
      break;
    }
    case 12: {
      // Copies out into a buffer, or over the vector's own storage when it
      // has room behind the elements.
      uint32_t shift = in.below(3);
      // The shifted copy needs count + shift slots: 5 elements shifted by 2 fit a capacity of 8,
      // while 7 shifted by 2 do not and take the buffer branch.
      if (count && v->capacity >= count + shift) {
        vector_copy_to_array_MvrEntityPtr(v, v->storage + shift);
        Model moved(v->storage + shift, v->storage + shift + count);
        FUZZ_CHECK(moved == m, "copy over own storage");
        // The shifted copy has overwritten part of the live elements: [a, b, c] with shift 1
        // leaves [a, a, b, c]. Moving them back restores what the final check expects, and memmove
        // is needed because the ranges overlap.
        std::memmove(v->storage, v->storage + shift, sizeof(MvrEntityPtr) * count);
      } else {
        // The spare element keeps the buffer from being empty, so data() is a usable pointer even
        // for an empty vector. It is dropped before the comparison.
        Model out(count + 1, 0);
        vector_copy_to_array_MvrEntityPtr(v, out.data());
        out.pop_back();
        FUZZ_CHECK(out == m, "copy to array");
      }
      break;
    }
    case 13: {
      MvrEntityPtrVector *c = vector_copy_MvrEntityPtr(v);
      check_vector(c, m);
      vector_free_MvrEntityPtr(c);
      break;
    }
    case 14: {
      uint32_t start = count ? in.below(count > 256 ? 256 : count) : 0;
      uint32_t n = count ? in.below(std::min(count - start, 255u) + 1) : 0;
      vector_sort_range_MvrEntityPtr(v, start, n);
      std::sort(m.begin() + start, m.begin() + start + n);
      break;
    }
    default: {
      // The sorted searches need ascending elements, so the sorted model is written straight into
      // the storage. The number of elements stays the same, so count needs no update.
      Model sorted = m;
      std::sort(sorted.begin(), sorted.end());
      std::copy(sorted.begin(), sorted.end(), v->storage);
      m = sorted;
      // The insertion index lies before any equal elements: in [2, 5, 5, 9], 5 gives 1 and is
      // found there, while 6 gives 3 and is not found.
      auto lower = std::lower_bound(m.begin(), m.end(), x);
      FUZZ_CHECK(vector_insertion_index_sorted_MvrEntityPtr(v, x) == static_cast<uint32_t>(lower - m.begin()), "sorted");
      bool found = lower != m.end() && *lower == x;
      FUZZ_CHECK(vector_index_of_sorted_MvrEntityPtr(v, x) == (found ? lower - m.begin() : MVR_NOT_FOUND), "sorted find");
    }
  }
  check_vector(v, m);
}

// ---- entity tables -----------------------------------------------------------

using KeyModel = std::set<MvrEntityPtr>;
using MapModel = std::map<MvrEntityPtr, uintptr_t>;

void check_table(const MvrEntityTable *t, const KeyModel &keys) {
  FUZZ_CHECK(t->count == keys.size(), "table count");
  // Without buckets there is no array to walk, and the count has already been compared.
  if (t->bucket_count == 0) return;
  FUZZ_CHECK((t->bucket_count & (t->bucket_count - 1)) == 0, "bucket count");
  FUZZ_CHECK(t->occupied <= mvr::table_upper_bound(t->bucket_count), "occupied");
  uint32_t live = 0, marks = 0;
  uint32_t hash = 0;
  for (uint32_t i = 0; i < t->bucket_count; ++i) {
    uint32_t state = mvr::BucketFlags::state(t->flags, i);
    FUZZ_CHECK(state != 3, "bucket state");
    if (state == mvr::BucketFlags::kDeleted) ++marks;
    if (state != mvr::BucketFlags::kLive) continue;
    ++live;
    FUZZ_CHECK(keys.count(t->keys[i]), "key not in the model");
    // A lookup must lead back to the same bucket, so a key stored twice fails at one of its
    // copies. Together with the membership test and the live count below, this proves that table
    // and model hold the same set.
    FUZZ_CHECK(uhash_get_MvrEntityTable(t, t->keys[i]) == i, "key not found in its bucket");
  }
  // XOR ignores order, so the expected hash depends on the keys alone, not on their buckets or the
  // order of insertion. An empty set gives 0.
  for (MvrEntityPtr k : keys) hash ^= mvr::handle_hash(k);
  // Deleted buckets still count as occupied, so 5 live keys and 2 deleted marks require occupied
  // to be 7.
  FUZZ_CHECK(live == keys.size() && t->occupied == live + marks, "counters");
  FUZZ_CHECK(uhset_hash_MvrEntityTable(t) == hash, "set hash");
}

void set_step(Input &in, MvrEntityTable **sets, KeyModel *models) {
  // The two indexes may be equal, which makes a set the operand of its own union, intersection or
  // superset test.
  int which = static_cast<int>(in.below(2)), other = static_cast<int>(in.below(2));
  MvrEntityTable *s = sets[which];
  KeyModel &m = models[which];
  MvrEntityPtr x = small_handle(in);
  switch (in.below(10)) {
    case 0: {
      MvrEntityPtr stored = 0;
      int32_t code = uhset_insert_MvrEntityTable(s, x, &stored);
      // The expected code depends on the model before the insertion, so m.insert has to follow the
      // checks. The stored key is compared just when x was already present.
      FUZZ_CHECK(code == (m.count(x) ? 0 : 1), "insert");
      FUZZ_CHECK(code == 1 || stored == x, "stored key");
      m.insert(x);
      break;
    }
    // m.erase updates the model within the comparison and returns 1 if x was there.
    case 1: FUZZ_CHECK(uhset_remove_MvrEntityTable(s, x, nullptr) == (m.erase(x) == 1), "remove"); break;
    case 2: FUZZ_CHECK(uhset_replace_MvrEntityTable(s, x, nullptr) == (m.count(x) == 1), "replace"); break;
    case 3: {
      // Keys from the input, or a slice of either set's own key array.
      std::vector<MvrEntityPtr> keys;
      const MvrEntityPtr *from;
      uint32_t n;
      if (in.flag() && sets[other]->bucket_count) {
        uint32_t start = in.below(std::min(sets[other]->bucket_count, 256u));
        n = in.below(std::min(sets[other]->bucket_count - start, 255u) + 1);
        from = sets[other]->keys + start;
        // Slots are copied whatever the state of their buckets. The copy is made before the
        // insertion, which may rearrange the very array that from points into.
        keys.assign(from, from + n);
      } else {
        for (uint32_t i = in.below(12); i > 0; --i) keys.push_back(small_handle(in));
        from = keys.data();
        n = static_cast<uint32_t>(keys.size());
      }
      size_t before = m.size();
      int32_t code = uhset_insert_all_MvrEntityTable(s, n ? from : keys.data(), n);
      m.insert(keys.begin(), keys.end());
      // The code tells whether at least one key was new, not how many: adding {3, 3, 5} to {3}
      // gives 1, adding {3, 3} gives 0.
      FUZZ_CHECK(code == (m.size() > before ? 1 : 0), "insert all");
      break;
    }
    case 4: {
      FUZZ_CHECK(uhset_union_MvrEntityTable(s, sets[other]) == 0, "union");
      m.insert(models[other].begin(), models[other].end());
      break;
    }
    case 5: {
      uhset_intersect_MvrEntityTable(s, sets[other]);
      // The result is built apart from m, because models[other] may be m itself.
      KeyModel kept;
      for (MvrEntityPtr k : m)
        if (models[other].count(k)) kept.insert(k);
      m = kept;
      break;
    }
    case 6:
      FUZZ_CHECK(uhset_is_superset_MvrEntityTable(s, sets[other]) ==
                     std::includes(m.begin(), m.end(), models[other].begin(), models[other].end()),
                 "superset");
      break;
    case 7: {
      // The request may be smaller than the number of keys; the call must still return 0 and, by
      // the check at the end, lose none of them.
      uint32_t request = in.below(64);
      int32_t code = uhash_resize_MvrEntityTable(s, request);
      FUZZ_CHECK(code == 0, "resize");
      break;
    }
    case 8: {
      MvrEntityTable *c = in.flag() ? uhash_copy_as_set_MvrEntityTable(s) : uhash_copy_MvrEntityTable(s);
      check_table(c, m);
      uhash_free_MvrEntityTable(c);
      // small_handle never yields 12345, so this default stands apart from the handles it makes.
      MvrEntityPtr any = uhset_get_any_MvrEntityTable(s, 12345);
      FUZZ_CHECK(m.empty() ? any == 12345 : m.count(any) == 1, "get any");
      break;
    }
    default: uhash_clear_MvrEntityTable(s); m.clear();
  }
  check_table(s, m);
  // The operand is checked too, since an operation on s must leave a different set unchanged.
  check_table(sets[other], models[other]);
}

void map_step(Input &in, MvrEntityTable *map, MapModel &m) {
  MvrEntityPtr x = small_handle(in);
  // Adding 1 gives values from 1 to 256, never null, so a null from uhmap_get means that the key
  // is absent.
  auto value = reinterpret_cast<void *>(static_cast<uintptr_t>(in.byte()) + 1);
  void *out = nullptr;
  auto found = m.find(x);
  const bool present = found != m.end();
  const uintptr_t old = present ? found->second : 0;
  switch (in.below(5)) {
    case 0:
      FUZZ_CHECK(uhmap_add_MvrEntityTable(map, x, value, &out) == (present ? 0 : 1), "map add");
      // On a key already present, add reports the old value and keeps it, while set in the next
      // case reports it and overwrites it.
      FUZZ_CHECK(!present || reinterpret_cast<uintptr_t>(out) == old, "map add keeps");
      if (!present) m[x] = reinterpret_cast<uintptr_t>(value);
      break;
    case 1:
      FUZZ_CHECK(uhmap_set_MvrEntityTable(map, x, value, &out) == (present ? 0 : 1), "map set");
      FUZZ_CHECK(!present || reinterpret_cast<uintptr_t>(out) == old, "map set reports");
      m[x] = reinterpret_cast<uintptr_t>(value);
      break;
    case 2:
      FUZZ_CHECK(reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(map, x, nullptr)) == old, "map get");
      break;
    case 3: {
      MvrEntityPtr stored = 0;
      FUZZ_CHECK(uhmap_remove_MvrEntityTable(map, x, &stored, &out) == present, "map remove");
      FUZZ_CHECK(!present || (stored == x && reinterpret_cast<uintptr_t>(out) == old), "map removed");
      m.erase(x);
      break;
    }
    default:
      // Replacing an absent key must not insert it; the key check below would find the extra
      // entry.
      FUZZ_CHECK(uhmap_replace_MvrEntityTable(map, x, value, &out) == present, "map replace");
      if (present) m[x] = reinterpret_cast<uintptr_t>(value);
  }
  KeyModel keys;
  for (const auto &[k, v] : m) {
    keys.insert(k);
    FUZZ_CHECK(reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(map, k, nullptr)) == v, "map value");
  }
  check_table(map, keys);
}

// ---- strings ---------------------------------------------------------------

const char *name_callback(void *context, MvrEntityPtr entity, bool *owned, uint64_t *length) {
  // Handles divisible by 3, 0 included, have no name here, which drives the provider to its
  // fallback text.
  if (entity % 3 == 0) return nullptr;
  auto *text = static_cast<std::string *>(context);
  if (owned) *owned = false;
  if (length) *length = text->size();
  return text->c_str();
}

void strings_step(Input &in) {
  std::string a, b;
  // Setting the lowest bit keeps every byte nonzero (0x00 becomes 0x01), so c_str() never ends
  // early and the lengths agree.
  for (uint32_t n = in.below(12); n > 0; --n) a.push_back(static_cast<char>(in.byte() | 1));
  for (uint32_t n = in.below(12); n > 0; --n) b.push_back(static_cast<char>(in.byte() | 1));
  // With a as a prefix of b, the comparison has to be decided by length, or come out equal if b
  // was empty.
  if (in.flag()) b = a + b;  // a prefix of b now and then
  // sa owns a duplicate, while sb points into b's own buffer. So b must not change while sb is in
  // use, and sb is left out of the release loop below.
  MvrString sa = mvr_string_dup(a.c_str()), sb = mvr_string_init(b.c_str());
  FUZZ_CHECK(sa.length == a.size() && std::string(sa.cstr) == a, "dup");
  FUZZ_CHECK(sb.cstr == b.c_str() && sb.length == b.size(), "init");
  int expected = a.compare(b);
  int32_t got = mvr_string_cmp(sa, sb);
  // Just the sign is compared, as the two functions may return different magnitudes.
  FUZZ_CHECK((got < 0) == (expected < 0) && (got == 0) == (expected == 0), "cmp");
  FUZZ_CHECK(mvr_string_compare(sa, sb) == (expected < 0), "compare");
  FUZZ_CHECK(mvr_string_equals(sa, sb) == (a == b), "equals");
  MvrString copy = mvr_string_copy(sa);
  // One byte more than the length is compared, to cover the terminator.
  FUZZ_CHECK(copy.length == a.size() && std::memcmp(copy.cstr, a.c_str(), a.size() + 1) == 0, "copy");
  uint32_t times = in.below(5);
  MvrString rep = mvr_string_repeating(a.c_str(), times);
  std::string expected_rep;
  for (uint32_t i = 0; i < times; ++i) expected_rep += a;
  FUZZ_CHECK(rep.length == expected_rep.size() && std::string(rep.cstr) == expected_rep, "repeating");
  uint32_t number = in.u32();
  MvrString formatted = mvr_string_with_format("%s|%u|%s", a.c_str(), number, b.c_str());
  std::string expected_format = a + "|" + std::to_string(number) + "|" + b;
  FUZZ_CHECK(formatted.length == expected_format.size() && std::string(formatted.cstr) == expected_format, "format");
  for (MvrString s : {sa, copy, rep, formatted}) mvr_string_deinit(s);

  std::string name = a;
  // Half of the choices leave the provider null, so both getters and the final free are also
  // called with null. The same callback serves long and short names, so one expectation fits
  // either getter.
  MvrStringProvider *p = in.flag() ? mvr_string_provider_alloc(&name, name_callback, name_callback, nullptr) : nullptr;
  MvrEntityPtr entity = small_handle(in);
  bool owned = false;
  uint64_t length = 0;
  const char *text = in.flag() ? mvr_string_provider_get_string(p, entity, &owned, &length)
                               : mvr_string_provider_get_short_string(p, entity, &owned, &length);
  if (p && entity % 3 != 0) {
    FUZZ_CHECK(text == name.c_str() && !owned && length == name.size(), "provider name");
  } else {
    // With no provider or no name, the text is the handle in brackets, such as "[9]" with length
    // 3. It is owned by the caller and released with std::free, while a name from the callback
    // stays with its std::string.
    std::string fallback = "[" + std::to_string(entity) + "]";
    FUZZ_CHECK(owned && length == fallback.size() && fallback == text, "provider fallback");
    std::free(const_cast<char *>(text));
  }
  mvr_string_provider_free(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  // All containers and models start empty for each input, so a run depends on its bytes alone and
  // can be repeated.
  MvrEntityPtrVector *vectors[2] = {vector_alloc_MvrEntityPtr(), vector_alloc_MvrEntityPtr()};
  Model vector_models[2];
  MvrEntityTable *sets[2] = {uhset_alloc_MvrEntityTable(), uhset_alloc_MvrEntityTable()};
  KeyModel set_models[2];
  MvrEntityTable *map = uhmap_alloc_MvrEntityTable();
  MapModel map_model;
  // A run ends after 256 steps or when the input is used up, which bounds the time that a long
  // input takes.
  for (int step = 0; step < 256 && !in.empty(); ++step) {
    // Vectors, sets and the map each get two of the seven choices and strings one. The containers
    // keep their contents from step to step, while a strings step starts afresh and frees what it
    // made.
    switch (in.below(7)) {
      case 0:
      case 1: vector_step(in, vectors, vector_models); break;
      case 2:
      case 3: set_step(in, sets, set_models); break;
      case 4:
      case 5: map_step(in, map, map_model); break;
      default: strings_step(in);
    }
  }
  for (MvrEntityPtrVector *v : vectors) vector_free_MvrEntityPtr(v);
  for (MvrEntityTable *s : sets) uhash_free_MvrEntityTable(s);
  uhash_free_MvrEntityTable(map);
  return 0;
}
