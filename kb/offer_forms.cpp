// Compact records of the individuals' normal forms (kb/offer_forms.h).
#include "kb/offer_forms.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "description/sem_desc.h"
#include "kb/kb.h"

namespace mvr {

namespace {

// The head keeps each count in a uint8_t, so 255 is the most it can say; a larger limit needs
// wider counts there. It also bounds the record: five kinds of 255 make 4 + 510 + 2 * 765 = 2044
// words, well within the head's 16-bit word count.
constexpr uint32_t kMostPerKind = 255;

uint32_t count_of(const MvrEntityPtrVector *v) { return v ? v->count : 0; }
uint32_t count_of(const MvrCardinalityRoleVector *v) { return v ? v->count : 0; }
uint32_t count_of(const MvrUniversalRoleVector *v) { return v ? v->count : 0; }

// The id of a handle in `table`, given the next free id when new; kNoFormId
// when memory runs out.
uint32_t intern(MvrEntityTable *table, uint32_t &count, MvrEntityPtr h) {
  // The table holds id + 1, because a lookup that finds nothing gives null: the first handle has
  // id 0 and is stored as 1.
  auto id = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(table, h, nullptr));
  if (id) return static_cast<uint32_t>(id - 1);
  // The count moves on only after the handle is stored, so a failed insertion uses up no id and
  // the ids stay dense.
  if (uhmap_set_MvrEntityTable(table, h, reinterpret_cast<void *>(uintptr_t{count} + 1), nullptr) < 0)
    return kNoFormId;
  return count++;
}

// The hash depends on the order of the words, so two fillers with the same elements in a different
// order usually get different keys and then separate records.
uint64_t hash_words(const uint32_t *w, uint32_t n) {
  uint64_t h = 0x9E3779B97F4A7C15u;
  for (uint32_t i = 0; i < n; ++i) h = (h ^ w[i]) * 0x100000001B3u + (h >> 29);
  return h;
}

// `none` means the description cannot have a record, which link treats as success; `no_memory`
// makes the whole refresh return false.
enum class Made { record, none, no_memory };

// Writes the record of d at the end of `out`; `at` is where it starts.
// Fillers are interned first, so that the record can name them.
Made write_record(OfferForms &f, const MvrSemDesc *d, MvrEntityPtr bottom, Buffer<uint32_t> &out, uint32_t &at);

// The id of d as an interned filler.
Made intern_filler(OfferForms &f, const MvrSemDesc *d, MvrEntityPtr bottom, uint32_t &id) {
  uint32_t at = 0;
  // The record is written first and looked up afterwards. Its own fillers are already replaced by
  // ids at that point, so comparing the words compares nested fillers too.
  Made made = write_record(f, d, bottom, f.records, at);
  if (made != Made::record) return made;
  // Taken only after write_record returns, since growing the array can move it.
  const uint32_t *w = f.records.data() + at;
  const uint32_t words = f.records.size() - at;
  const uint64_t key = hash_words(w, words);
  auto known = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(f.interned, key, nullptr));
  if (known) {
    // Compared with the known record's flags, which may say it is shared.
    auto *k = reinterpret_cast<unsigned char *>(f.records.data() + (known - 1));
    auto *copy = reinterpret_cast<unsigned char *>(f.records.data() + at);
    constexpr size_t flags = offsetof(FormHead, flags);
    const unsigned char own = copy[flags];
    // The known record's flags are borrowed for the comparison, because only it may carry
    // kFormShared. The other two flags follow from words that are compared anyway, so no real
    // difference is hidden.
    copy[flags] = k[flags];
    if (form_head(f.records.data() + (known - 1)).words == words && std::memcmp(k, copy, sizeof(uint32_t) * words) == 0) {
      k[flags] |= kFormShared;
      f.records.resize(at);  // the copy just written goes again
      id = static_cast<uint32_t>(known - 1);
      return Made::record;
    }
    // The table goes on naming the first record with this hash. A later filler equal to this one
    // is therefore written again, which costs room but gives no wrong id.
    copy[flags] = own;
    id = at;  // another filler with the same hash: kept apart
    return Made::record;
  }
  if (uhmap_set_MvrEntityTable(f.interned, key, reinterpret_cast<void *>(uintptr_t{at} + 1), nullptr) < 0)
    return Made::no_memory;
  id = at;
  return Made::record;
}

Made write_record(OfferForms &f, const MvrSemDesc *d, MvrEntityPtr bottom, Buffer<uint32_t> &out, uint32_t &at) {
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  const uint32_t n[5] = {count_of(atoms), count_of(negs), count_of(gts), count_of(lts), count_of(uvs)};
  // Atoms and negations take one word each, the other kinds two: 2 atoms, 1 at-least and 1
  // universal make 4 + 2 + 2 * 2 = 10 words.
  uint32_t words = kFormHeadWords + n[0] + n[1] + 2 * (n[2] + n[3] + n[4]);
  for (uint32_t k = 0; k < 5; ++k)
    if (n[k] > kMostPerKind) return Made::none;
  if (words > 0xFFFFu || !mvr_sem_desc_each_once(d)) return Made::none;
  // This takes 1020 bytes of stack at each level of nested fillers, as intern_filler calls back
  // into this function.
  uint32_t filler_ids[kMostPerKind];
  for (uint32_t i = 0; i < n[4]; ++i) {
    Made made = intern_filler(f, uvs->storage[i].filler, bottom, filler_ids[i]);
    // One filler without a record leaves the whole description without one. Fillers interned
    // before it stay in the array and can be found again.
    if (made != Made::record) return made;
  }
  FormHead head{};
  for (uint32_t k = 0; k < 5; ++k) head.n[k] = static_cast<uint8_t>(n[k]);
  head.words = static_cast<uint16_t>(words);
  const double max_penalty = mvr_sem_desc_abduction_max_penalty(d);
  std::memcpy(head.max_penalty_bits, &max_penalty, sizeof max_penalty);
  if (n[0] && atoms->storage[0] == bottom) head.flags |= kFormBottom;
  for (uint32_t i = 0; i < n[3]; ++i)
    if (lts->storage[i].cardinality == 0) head.flags |= kFormZeroAtMost;
  // `out` is the same array the fillers were just written to, so the start is known only once they
  // are all in place.
  at = out.size();
  if (!out.resize(at + words)) return Made::no_memory;
  // The pointer holds to the end of the function: interning names and roles changes their tables,
  // not this array.
  uint32_t *w = out.data() + at;
  std::memcpy(w, &head, sizeof head);
  w += kFormHeadWords;
  // The order of the loops from here on is the layout form_array relies on. Names and roles are
  // numbered separately, so id 0 may stand for one of each.
  for (const MvrEntityPtrVector *v : {atoms, negs})
    for (uint32_t i = 0; i < count_of(v); ++i)
      if ((*w++ = intern(f.names, f.name_count, v->storage[i])) == kNoFormId) return Made::no_memory;
  for (const MvrCardinalityRoleVector *v : {gts, lts})
    for (uint32_t i = 0; i < count_of(v); ++i) {
      if ((*w++ = intern(f.roles, f.role_count, v->storage[i].role)) == kNoFormId) return Made::no_memory;
      *w++ = v->storage[i].cardinality;
    }
  for (uint32_t i = 0; i < n[4]; ++i) {
    if ((*w++ = intern(f.roles, f.role_count, uvs->storage[i].role)) == kNoFormId) return Made::no_memory;
    *w++ = filler_ids[i];
  }
  return Made::record;
}

}  // namespace

OfferForms *offer_forms_of(MvrKb *kb) {
  if (kb->offer_forms) return kb->offer_forms;
  void *room = mem_alloc(sizeof(OfferForms));
  if (!room) return nullptr;
  auto *f = new (room) OfferForms();
  f->names = uhmap_alloc_MvrEntityTable();
  f->roles = uhmap_alloc_MvrEntityTable();
  f->interned = uhmap_alloc_MvrEntityTable();
  // The knowledge base gets the forms only when all three tables exist, so after a failure the
  // next call starts afresh.
  if (!f->names || !f->roles || !f->interned) {
    offer_forms_free(f);
    return nullptr;
  }
  return kb->offer_forms = f;
}

// Clears neither kb->offer_forms nor the entries' links, which are offsets into the freed array;
// compact resets both around its call.
void offer_forms_free(OfferForms *f) {
  if (!f) return;
  uhash_free_MvrEntityTable(f->names);
  uhash_free_MvrEntityTable(f->roles);
  uhash_free_MvrEntityTable(f->interned);
  f->~OfferForms();
  mem_free(f);
}

namespace {

// Links the entry to a record of its stored normal form; false when memory
// ran out.
bool link(MvrKb *kb, OfferForms *f, MvrIndividualEntry *entry) {
  const MvrSemDesc *d = entry->description;
  // True here means that nothing failed, not that the entry is linked. Passing over entries that
  // have a record is what lets a refresh add only the missing ones.
  if (entry->form || entry->too_large || !mvr_sem_desc_is_normalized(d) || !mvr_sem_desc_is_unfolded(d) ||
      mvr_sem_desc_is_bottom(d, kb->vocabulary.bottom))
    return true;
  // What a failed record left written stays, unused (fillers it interned
  // may be named by later records); it counts as dead.
  const uint32_t before = f->records.size();
  uint32_t at = 0;
  Made made = write_record(*f, entry->description, kb->vocabulary.bottom, f->records, at);
  if (made != Made::record) {
    f->dead += f->records.size() - before;
    return made == Made::none;
  }
  entry->form = at + 1;
  // Only the individual's own words count as live. If a new 6-word filler goes in at 100 and the
  // 10-word record at 106, form becomes 107 and live grows by 10; the filler counts as neither
  // live nor dead.
  f->live += f->records.size() - at;
  ++f->linked;
  return true;
}

// When most of the records are no longer linked: every link is dropped and
// the forms start again.
void compact(MvrKb *kb) {
  OfferForms *f = kb->offer_forms;
  // Equal amounts do not start it: with 1000 live words, 1000 dead ones stay and 1001 bring a
  // restart.
  if (!f || f->dead <= f->live) return;
  MvrEntityTable *t = kb->individuals;
  for (uint32_t i = 0; i < t->bucket_count; ++i)
    if (EntityTable::is_live(t, i)) static_cast<MvrIndividualEntry *>(t->values[i])->form = 0;
  offer_forms_free(f);
  kb->offer_forms = nullptr;
}

}  // namespace

bool offer_forms_refresh(MvrKb *kb) {
  if (kb->offer_forms && !kb->offer_forms->stale) return true;
  // Goes before offer_forms_of, since it may drop the forms that call then makes anew.
  compact(kb);
  OfferForms *f = offer_forms_of(kb);
  if (!f) return false;
  MvrEntityTable *t = kb->individuals;
  if (!f->slots.resize(t->bucket_count)) return false;
  for (uint32_t i = 0; i < t->bucket_count; ++i) {
    f->slots[i] = FormSlot{0, 0};
    if (!EntityTable::is_live(t, i)) continue;
    auto *entry = static_cast<MvrIndividualEntry *>(t->values[i]);
    // The forms remain stale on this path, and entries linked so far keep their records, so the
    // next call goes on from there.
    if (!link(kb, f, entry)) return false;
    f->slots[i] = FormSlot{entry->form, entry->type};
  }
  f->stale = false;
  return true;
}

void offer_forms_touch(MvrKb *kb) {
  if (kb->offer_forms) kb->offer_forms->stale = true;
}

// The size comes from the record's head, not from the description. The words stay in the array
// until compact drops it, and the forms become stale because the entry's slot still holds the old
// offset.
void offer_forms_unlink(MvrKb *kb, MvrIndividualEntry *entry) {
  if (!entry->form) return;
  OfferForms *f = kb->offer_forms;
  const uint32_t words = form_head(f->records.data() + (entry->form - 1)).words;
  f->dead += words;
  f->live -= words;
  --f->linked;
  f->stale = true;
  entry->form = 0;
}

uint32_t offer_forms_name_id(const OfferForms &f, MvrEntityPtr name) {
  auto id = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(f.names, name, nullptr));
  return id ? static_cast<uint32_t>(id - 1) : kNoFormId;
}

uint32_t offer_forms_role_id(const OfferForms &f, MvrEntityPtr role) {
  auto id = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(f.roles, role, nullptr));
  return id ? static_cast<uint32_t>(id - 1) : kNoFormId;
}

double offer_forms_bytes_per_offer(const MvrKb *kb) {
  const OfferForms *f = kb->offer_forms;
  if (!f || !f->linked) return 0.0;
  // Counts the whole array, with fillers and dead words: 3000 words for 100 linked entries give
  // 120 bytes each, and unlinking raises the figure until the records start again.
  return 4.0 * static_cast<double>(f->records.size()) / static_cast<double>(f->linked);
}

}  // namespace mvr
