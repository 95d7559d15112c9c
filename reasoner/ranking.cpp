// The ranking call: every offer scored against the compiled request by the
// scan (rank_scan.h), on one or more threads, the best k kept in bounded
// heaps; offers the scan cannot score are scored with the matchmaking
// services on the calling thread once the others have ended, and the
// descriptions asked for are built for the k returned only.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "containers/alloc.h"
#include "containers/buffer.h"
#include "description/sem_desc.h"
#include "containers/entity_table.h"
#include "kb/kb.h"
#include "kb/offer_forms.h"
#include "kb/walk.h"
#include "reasoner/rank_compact.h"
#include "reasoner/rank_scan.h"
#include "reasoner/ranking.h"
#include "reasoner/reasoner.h"

namespace mvr {

namespace {

// Per thread: rankings of different reasoners may run at once on different
// threads, and each caller reads the counters of its own last call.
thread_local RankCounters last_counters{0, 0};

// The order key of one scored offer.
struct Key {
  MvrRankStatus status;
  double missing_penalty, give_up_penalty, bonus_penalty;
  uint32_t position;
};

bool before(const Key &a, const Key &b) { return ranks_before(a, a.position, b, b.position); }

constexpr uint32_t kChunk = 256;  // offers a thread takes at a time

// What every scanning thread reads, and the slots each writes alone.
struct Scan {
  const scan::Request *request;
  const compact::Query *query;  // null when the offers' compact records are not read
  const uint32_t *records;      // the offers' compact records
  const MvrKb *kb;
  const MvrSemDesc *empty;  // what a handle that is not loaded stands for
  bool bottom_stays;        // a stored bottom form stays one when normalized again
  // The offers: a list, by position (a null entry: not loaded), or the
  // individuals of `table` matching `mask`, by bucket (which is then the
  // position, in the same order as a list of them).
  const MvrEntityPtr *handles;
  const MvrIndividualEntry *const *entries;
  const MvrEntityTable *table;
  const FormSlot *slots;  // per bucket of `table`: its record and type
  uint8_t mask;
  uint32_t count;  // positions
  uint32_t k;                     // heap capacity; every offer is kept when `all` is set
  Key *all;                       // by position, when every offer is kept
  uint32_t *deferred;             // per chunk c, from c * kChunk: offers left to the services
  uint32_t *deferred_count;       // per chunk
  std::atomic<uint32_t> next{0};  // the next chunk to take
  uint32_t chunks;
  MvrReasoner *reasoner;  // whose interrupt flag stops the scan between chunks
};

// One per thread, side by side: a thread writes here once per chunk, and
// when its heap takes an offer, so that the threads seldom write to a
// cache line another one reads.
struct Worker {
  Scan *scan;
  scan::Cuts *cuts;
  compact::Memo *memo;
  Key *heap;
  uint32_t size;
  uint32_t offers;  // scored or left to the services
};

void keep(Worker &w, const Key &key) {
  Scan &s = *w.scan;
  if (s.all) {
    s.all[key.position] = key;
  } else if (w.size < s.k) {
    w.heap[w.size++] = key;
    std::push_heap(w.heap, w.heap + w.size, before);
  } else if (before(key, w.heap[0])) {
    std::pop_heap(w.heap, w.heap + w.size, before);
    w.heap[w.size - 1] = key;
    std::push_heap(w.heap, w.heap + w.size, before);
  }
}

// Scores one offer; false when the services must.
bool score_one(const Scan &s, Worker &w, uint32_t position, uint32_t form, const MvrIndividualEntry *entry,
               Key &key) {
  if (form) {
    // Compatible offers are scored from the record alone; the others go on
    // to contraction, which reads the description.
    double missing, bonus;
    if (compact::score(*s.query, *w.memo, s.records + (form - 1), missing, bonus)) {
      key = Key{MVR_RANK_COMPATIBLE, missing, 0.0, bonus, position};
      return true;
    }
  }
  // Walking the table, every offer is an entry of it.
  if (!entry && s.slots) entry = static_cast<const MvrIndividualEntry *>(s.table->values[position]);
  scan::Cuts &cuts = *w.cuts;
  const MvrSemDesc *d = entry ? entry->description : s.empty;
  // Only a stored normal form is read here: anything else would be written
  // by normalization. A bottom form has lost its unfolded mark; it is read
  // when normalizing it again is known to give it back.
  bool normal = entry ? mvr_sem_desc_is_normalized(d) : true;
  bool bottom = normal && mvr_sem_desc_is_bottom(d, s.kb->vocabulary.bottom);
  if (entry && (entry->too_large || !(normal && (mvr_sem_desc_is_unfolded(d) || (bottom && s.bottom_stays)))))
    return false;
  key.position = position;
  if (bottom) {
    const double nan = std::nan("");
    key.status = MVR_RANK_INCONSISTENT_OFFER;
    key.missing_penalty = key.give_up_penalty = key.bonus_penalty = nan;
    return true;
  }
  scan::Penalties p;
  // An offer its record found incompatible is contracted at once.
  if (!scan::score(*s.request, cuts, d, p, form != 0)) return false;
  key.status = p.status;
  key.missing_penalty = p.missing;
  key.give_up_penalty = p.give_up;
  key.bonus_penalty = p.bonus;
  return true;
}

// One offer of the scan: its entry (null when not loaded) and its record
// (offset + 1; 0 when the scan reads its description).
struct Offer {
  bool is_offer;  // false for a bucket without an individual of the mask
  uint32_t form;
  const MvrIndividualEntry *entry;
};

// The offer at a position. Walking the table, the entry is read only when
// the offer has no record (or the records are not read).
inline Offer offer_at(const Scan &s, uint32_t i) {
  const bool records = s.query != nullptr;
  if (s.slots) {
    const FormSlot slot = s.slots[i];
    if (!(slot.type & s.mask) || !EntityTable::is_live(s.table, i)) return Offer{false, 0, nullptr};
    if (records && slot.form) return Offer{true, slot.form, nullptr};
    return Offer{true, 0, static_cast<const MvrIndividualEntry *>(s.table->values[i])};
  }
  const MvrIndividualEntry *entry = s.entries[i];
  return Offer{true, records && entry ? entry->form : 0, entry};
}

MvrEntityPtr handle_at(const Scan &s, uint32_t position) {
  return s.table ? s.table->keys[position] : s.handles[position];
}

void prefetch_description(const MvrSemDesc *d) {
  __builtin_prefetch(d);
  __builtin_prefetch(reinterpret_cast<const char *>(d) + 64);
}

void prefetch_components(const MvrSemDesc *d) {
  const uint32_t n = component_count(d);
  for (uint32_t c = 0; c < n; ++c) {
    const void *storage = d->components[c].handles.storage;  // every kind's vector starts alike
    __builtin_prefetch(storage);
  }
}

void prefetch_record(const uint32_t *record) {
  __builtin_prefetch(record);
  __builtin_prefetch(record + 16);
}


void prefetch_fillers(const MvrSemDesc *d) {
  const MvrSemDescComponent *c = component(d, DescKind::uvs);
  if (!c) return;
  for (uint32_t i = 0; i < c->universals.count && i < 4; ++i) {
    prefetch_description(c->universals.storage[i].filler);
  }
}

void run(Worker &w) {
  Scan &s = *w.scan;
  for (;;) {
    if (mvr::interrupt_pending(s.reasoner)) return;
    uint32_t c = s.next.fetch_add(1, std::memory_order_relaxed);
    if (c >= s.chunks) return;
    uint32_t begin = c * kChunk, end = std::min(s.count, begin + kChunk);
    uint32_t deferred = 0, offers = 0;
    // Entries, descriptions and (for a list) records lie anywhere in memory,
    // so they are fetched ahead while earlier offers are scored: 16 places
    // on the entry (for a list, or an offer without a record), 8 on the
    // record or the description, 4 on the record's fillers and their memo
    // slots or the description's component storage, 1 on the description's
    // fillers.
    constexpr uint32_t kAhead = 16, kRing = 16;
    Offer ahead[kRing];
    auto at = [&](uint32_t i, uint32_t distance) -> const Offer * {
      if (i + distance >= end) return nullptr;
      const Offer *o = &ahead[(i + distance) % kRing];
      return o->is_offer && (o->form || o->entry) ? o : nullptr;
    };
    auto fetch = [&](uint32_t i) {
      Offer o = offer_at(s, i);
      if (o.entry) __builtin_prefetch(o.entry);
      ahead[i % kRing] = o;
    };
    for (uint32_t i = begin; i < end && i < begin + kAhead; ++i) fetch(i);
    for (uint32_t i = begin; i < end; ++i) {
      const Offer offer = ahead[i % kRing];
      if (i + kAhead < end) fetch(i + kAhead);
      if (const Offer *o = at(i, 8)) {
        if (o->form)
          prefetch_record(s.records + (o->form - 1));
        else
          prefetch_description(o->entry->description);
      }
      if (const Offer *o = at(i, 4)) {
        if (o->form)
          compact::prefetch(*s.query, *w.memo, s.records + (o->form - 1));
        else
          prefetch_components(o->entry->description);
      }
      if (const Offer *o = at(i, 1))
        if (!o->form) prefetch_fillers(o->entry->description);
      if (!offer.is_offer) continue;
      ++offers;
      Key key;
      if (score_one(s, w, i, offer.form, offer.entry, key))
        keep(w, key);
      else
        s.deferred[begin + deferred++] = i;
    }
    s.deferred_count[c] = deferred;
    w.offers += offers;
  }
}

// Scores one offer with the services, as score_by_services does, but with
// one contraction and without building hypotheses. False when memory ran out
// or a normal form passed the size limit.
bool score_with_services(MvrReasoner *r, const MvrSemDesc *request, uint32_t position, MvrEntityPtr offer,
                         Key &key) {
  const double nan = std::nan("");
  key = Key{MVR_RANK_INCONSISTENT_OFFER, nan, nan, nan, position};
  ServiceForm supply = ServiceForm::of_individual(r->kb, offer);
  if (!supply.form) return false;
  if (!mvr_reasoner_sem_desc_is_satisfiable(r, supply.form)) return true;
  if (mvr_reasoner_sem_desc_is_compatible(r, supply.form, request)) {
    key.status = MVR_RANK_COMPATIBLE;
    key.give_up_penalty = 0.0;
    key.missing_penalty = scan::abduction_penalty(supply.form, request);
    key.bonus_penalty = scan::abduction_penalty(request, supply.form);
    return true;
  }
  MvrContractionResult c = mvr_sem_desc_contract(supply.form, request, r);
  if (c.keep && c.give_up) {
    key.status = MVR_RANK_INCOMPATIBLE;
    key.give_up_penalty = c.penalty;
    key.missing_penalty = scan::abduction_penalty(supply.form, c.keep);
    key.bonus_penalty = scan::abduction_penalty(c.keep, supply.form);
  }
  mvr_sem_desc_free(c.keep);
  mvr_sem_desc_free(c.give_up);
  return key.status == MVR_RANK_INCOMPATIBLE;
}

void *run_thread(void *worker) {
  run(*static_cast<Worker *>(worker));
  return nullptr;
}

uint32_t thread_count(uint32_t asked, uint32_t chunks) {
  uint32_t t = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
  return std::max(1u, std::min(t, chunks));
}

// Everything one ranking call owns until it returns.
struct Call {
  scan::Request *request = nullptr;
  compact::Query *query = nullptr;
  MvrSemDesc *empty = nullptr;
  Buffer<Worker> workers;
  Buffer<Key> all, heaps, candidates;
  Buffer<uint32_t> deferred, deferred_count;
  ~Call() {
    for (Worker &w : workers) {
      scan::cuts_free(w.cuts);
      compact::memo_free(w.memo);
    }
    compact::release(query);
    scan::release(request);
    mvr_sem_desc_free(empty);
  }
};

// Scores every offer into `best`, the first k of the marketplace order, in
// order. False when memory runs out.
// The offers are `handles` with their `entries`, or, when `table` is set,
// the individuals of that table matching `mask`.
bool scan_offers(MvrReasoner *r, const MvrSemDesc *request, const Buffer<MvrEntityPtr> &handles,
                 const Buffer<const MvrIndividualEntry *> &entries, const MvrEntityTable *table, uint8_t mask,
                 uint32_t k, uint32_t threads_asked, Buffer<Key> &best) {
  Call call;
  const uint32_t n = table ? table->bucket_count : handles.size();
  call.request = scan::compile(r, request);
  call.empty = mvr_sem_desc_alloc();
  if (!call.request || !call.empty) return false;
  // The compact records are complete for these offers: the query may take
  // their ids.
  const OfferForms *forms = r->kb->offer_forms;
  if (forms && forms->linked) {
    call.query = compact::compile(*forms, request, r->kb->vocabulary.bottom);
    if (!call.query) return false;
    if (!compact::usable(*call.query)) {
      compact::release(call.query);
      call.query = nullptr;
    }
  }
  Scan s;
  s.request = call.request;
  s.query = call.query;
  s.records = forms ? forms->records.data() : nullptr;
  s.kb = r->kb;
  s.reasoner = r;
  s.empty = call.empty;
  // A stored bottom form: the bottom handle alone, normalized, not unfolded.
  MvrSemDesc *bottom_form = mvr_sem_desc_alloc();
  if (!bottom_form) return false;
  mvr_sem_desc_add_atom(bottom_form, r->kb->vocabulary.bottom);
  mvr_sem_desc_normalize(bottom_form, r->kb->vocabulary.bottom);
  mvr_kb_sem_desc_normalize(r->kb, bottom_form);
  s.bottom_stays = mvr_sem_desc_is_bottom(bottom_form, r->kb->vocabulary.bottom);
  mvr_sem_desc_free(bottom_form);
  s.handles = handles.data();
  s.entries = entries.data();
  s.table = table;
  s.slots = table ? forms->slots.data() : nullptr;
  s.mask = mask;
  s.count = n;
  s.chunks = (n + kChunk - 1) / kChunk;
  const uint32_t threads = thread_count(threads_asked, s.chunks);
  const bool keep_all = !table && (k == n || static_cast<uint64_t>(k) * threads > n);
  s.k = keep_all ? 0 : k;
  if (!call.deferred.resize(n) || !call.deferred_count.resize(s.chunks) || !call.workers.reserve(threads))
    return false;
  if (keep_all ? !call.all.resize(n) : !call.heaps.resize(k * threads)) return false;
  s.all = keep_all ? call.all.data() : nullptr;
  s.deferred = call.deferred.data();
  s.deferred_count = call.deferred_count.data();
  for (uint32_t t = 0; t < threads; ++t) {
    scan::Cuts *cuts = scan::cuts_alloc(call.request);
    compact::Memo *memo = call.query ? compact::memo_alloc() : nullptr;
    if (!cuts || (call.query && !memo)) {
      scan::cuts_free(cuts);
      compact::memo_free(memo);
      return false;
    }
    call.workers.push(
        Worker{&s, cuts, memo, keep_all ? nullptr : call.heaps.data() + static_cast<size_t>(t) * k, 0, 0});
  }
  // The caller's thread scans too; a thread that cannot be started leaves
  // its chunks to the others.
  Buffer<pthread_t> started;
  if (!started.reserve(threads)) return false;
  for (uint32_t t = 1; t < threads; ++t) {
    pthread_t id;
    if (pthread_create(&id, nullptr, run_thread, &call.workers[t]) == 0) started.push(id);
  }
  run(call.workers[0]);
  for (pthread_t id : started) pthread_join(id, nullptr);
  // An interrupt may have left chunks unscanned.
  if (mvr::interrupt_pending(r)) return false;

  // The offers the scan left, with the services, in the order given.
  uint64_t by_services = 0;
  Worker &main = call.workers[0];
  for (uint32_t c = 0; c < s.chunks; ++c)
    for (uint32_t j = 0; j < s.deferred_count[c]; ++j) {
      uint32_t position = s.deferred[c * kChunk + j];
      if (mvr::interrupt_pending(r)) return false;
      Key key;
      if (!score_with_services(r, request, position, handle_at(s, position), key)) return false;
      keep(main, key);
      ++by_services;
    }
  uint32_t offers = 0;
  for (const Worker &w : call.workers) offers += w.offers;
  last_counters = RankCounters{offers, by_services};

  if (keep_all) {
    std::sort(call.all.begin(), call.all.end(), before);
    if (!best.reserve(k)) return false;
    for (uint32_t i = 0; i < k; ++i) best.push(call.all[i]);
    return true;
  }
  for (Worker &w : call.workers)
    for (uint32_t i = 0; i < w.size; ++i)
      if (!call.candidates.push(w.heap[i])) return false;
  uint32_t m = std::min(k, call.candidates.size());
  std::partial_sort(call.candidates.begin(), call.candidates.begin() + m, call.candidates.end(), before);
  if (!best.reserve(m)) return false;
  for (uint32_t i = 0; i < m; ++i) best.push(call.candidates[i]);
  return true;
}

// The individuals matching the mask, in bucket order, with their entries.
bool collect_by_mask(const MvrKb *kb, uint8_t mask, Buffer<MvrEntityPtr> &handles,
                     Buffer<const MvrIndividualEntry *> &entries) {
  const MvrEntityTable *t = kb->individuals;
  for (uint32_t i = 0; i < t->bucket_count; ++i) {
    if (!EntityTable::is_live(t, i) || !type_matches(t->values[i], mask)) continue;
    if (!handles.push(t->keys[i]) || !entries.push(static_cast<const MvrIndividualEntry *>(t->values[i])))
      return false;
  }
  return true;
}

// The entries of a list of offers (null for a handle that is not loaded).
bool collect_entries(const MvrKb *kb, const Buffer<MvrEntityPtr> &handles,
                     Buffer<const MvrIndividualEntry *> &entries) {
  if (!entries.reserve(handles.size())) return false;
  for (MvrEntityPtr h : handles) entries.push(mvr_kb_find_individual(kb, h));
  return true;
}

MvrRanking *rank(MvrReasoner *r, const MvrSemDesc *request, const MvrEntityPtr *offers, size_t offer_count,
                 uint8_t type_mask, const MvrRankOptions *options) {
  if (!r || !request) return nullptr;
  // The services drop what they cannot allocate (a hypothesis without the
  // constituent that found no room); any allocation failing during the call
  // makes the ranking fail as a whole.
  const MemoryWatch watch;
  MvrRankOptions opt = options ? *options : MvrRankOptions{0, 1, 0};
  // The offers' compact records, for those loaded or normalized since the
  // last ranking.
  if (!offer_forms_refresh(r->kb)) return nullptr;
  const bool consistent = mvr_reasoner_sem_desc_is_satisfiable(r, request);
  // The best few of a mask are taken by walking the individuals' table in the
  // threads, each offer's place in it standing for its position; otherwise
  // the offers are listed first.
  const MvrEntityTable *table = r->kb->individuals;
  const OfferForms *forms = r->kb->offer_forms;
  const bool walk = !offers && consistent && opt.k != 0 && forms->slots.size() == table->bucket_count &&
                    uint64_t{opt.k} * thread_count(opt.threads, table->bucket_count / kChunk + 1) <= table->count;
  Buffer<MvrEntityPtr> handles;
  Buffer<const MvrIndividualEntry *> entries;
  if (!walk && (offers ? !collect_offers(r, offers, offer_count, type_mask, handles) ||
                             !collect_entries(r->kb, handles, entries)
                       : !collect_by_mask(r->kb, type_mask, handles, entries)))
    return nullptr;
  if (mvr::interrupt_pending(r)) return nullptr;
  const uint32_t n = handles.size();
  const double nan = std::nan("");
  Buffer<Key> best;
  if (!consistent) {
    // Every offer ties: the first k in the order given.
    const uint32_t k = opt.k == 0 || opt.k > n ? n : opt.k;
    if (!best.reserve(k)) return nullptr;
    for (uint32_t i = 0; i < k; ++i) best.push(Key{MVR_RANK_INCONSISTENT_REQUEST, nan, nan, nan, i});
    last_counters = RankCounters{n, 0};
  } else if (!scan_offers(r, request, handles, entries, walk ? table : nullptr, type_mask,
                          walk ? opt.k : opt.k == 0 || opt.k > n ? n : opt.k, opt.threads, best)) {
    return nullptr;
  }
  const uint32_t k = best.size();

  auto *ranking = static_cast<MvrRanking *>(mem_alloc(sizeof(MvrRanking)));
  auto *out = k ? static_cast<MvrRankedOffer *>(mem_alloc(sizeof(MvrRankedOffer) * k)) : nullptr;
  if (!ranking || (k && !out)) {
    mem_free(ranking);
    mem_free(out);
    return nullptr;
  }
  ranking->count = 0;
  ranking->offers = out;
  const bool build_explain = opt.flags & MVR_RANK_EXPLAIN, build_bonus = opt.flags & MVR_RANK_BONUS;
  for (uint32_t i = 0; i < k; ++i) {
    const Key &key = best[i];
    MvrRankedOffer o{walk ? table->keys[key.position] : handles[key.position], key.status, key.missing_penalty, key.give_up_penalty,
                     key.bonus_penalty, nullptr, nullptr, nullptr, nullptr};
    bool consistent_offer = key.status == MVR_RANK_COMPATIBLE || key.status == MVR_RANK_INCOMPATIBLE;
    if (consistent_offer && (build_explain || build_bonus)) {
      MvrRankedOffer built;
      if (!score_by_services(r, request, true, o.offer, built)) {
        mvr_ranking_free(ranking);
        return nullptr;
      }
      if (build_explain) {
        o.missing = built.missing;
        o.keep = built.keep;
        o.give_up = built.give_up;
        built.missing = built.keep = built.give_up = nullptr;
      }
      if (build_bonus) {
        o.bonus = built.bonus;
        built.bonus = nullptr;
      }
      free_descriptions(built);
    }
    out[ranking->count++] = o;
  }
  if (watch.failed()) {
    mvr_ranking_free(ranking);
    return nullptr;
  }
  return ranking;
}

// Ranking stops on an interrupt before its next offer and answers NULL.
MvrRanking *interruptible_rank(MvrReasoner *r, const MvrSemDesc *request, const MvrEntityPtr *offers,
                               size_t offer_count, uint8_t type_mask, const MvrRankOptions *options) {
  RequestScope call(r->kb);  // the call's failure, an interrupt among them, starts clear
  MvrRanking *ranking = rank(r, request, offers, offer_count, type_mask, options);
  mvr::end_interruptible(r, !ranking && mvr::interrupt_pending(r));
  return ranking;
}

}  // namespace

RankCounters last_rank_counters() { return last_counters; }

}  // namespace mvr

MvrRanking *mvr_reasoner_rank(MvrReasoner *reasoner, const MvrSemDesc *request, const MvrEntityPtr *offers,
                              size_t offer_count, uint8_t type_mask, const MvrRankOptions *options) {
  if (!reasoner) return nullptr;
  return mvr::interruptible_rank(reasoner, request, offers, offer_count, type_mask, options);
}

MvrRanking *mvr_reasoner_individual_rank(MvrReasoner *reasoner, MvrEntityPtr request, const MvrEntityPtr *offers,
                                         size_t offer_count, uint8_t type_mask, const MvrRankOptions *options) {
  if (!reasoner) return nullptr;
  mvr::ServiceForm form = mvr::ServiceForm::of_individual(reasoner->kb, request);
  if (!form.form) return nullptr;
  return mvr::interruptible_rank(reasoner, form.form, offers, offer_count, type_mask, options);
}

void mvr_ranking_free(MvrRanking *ranking) {
  if (!ranking) return;
  for (size_t i = 0; i < ranking->count; ++i) mvr::free_descriptions(ranking->offers[i]);
  mvr::mem_free(ranking->offers);
  mvr::mem_free(ranking);
}
