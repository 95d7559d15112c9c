// Ranking of offers for one request: every offer scored with the reasoner's
// matchmaking services (compatibility, abduction, contraction, bonus), sorted
// by the marketplace order, the first k kept with their descriptions when
// asked for.
#include <algorithm>
#include <cmath>

#include "containers/alloc.h"
#include "containers/buffer.h"
#include "reasoner/reasoner.h"

namespace {

using mvr::Buffer;
using mvr::mem_alloc;
using mvr::mem_free;
using mvr::ServiceForm;

// One scored offer: the public record plus its position among the offers,
// which breaks ties.
struct Scored {
  MvrRankedOffer out;
  uint32_t position;
};

void free_descriptions(MvrRankedOffer &o) {
  mvr_sem_desc_free(o.missing);
  mvr_sem_desc_free(o.keep);
  mvr_sem_desc_free(o.give_up);
  mvr_sem_desc_free(o.bonus);
  o.missing = o.keep = o.give_up = o.bonus = nullptr;
}

// Whether a comes before b in the marketplace order.
bool ranks_before(const Scored &a, const Scored &b) {
  if (a.out.status != b.out.status) return a.out.status < b.out.status;
  bool consistent = a.out.status == MVR_RANK_COMPATIBLE || a.out.status == MVR_RANK_INCOMPATIBLE;
  if (consistent) {
    if (a.out.give_up_penalty != b.out.give_up_penalty) return a.out.give_up_penalty < b.out.give_up_penalty;
    if (a.out.missing_penalty != b.out.missing_penalty) return a.out.missing_penalty < b.out.missing_penalty;
    if (a.out.bonus_penalty != b.out.bonus_penalty) return a.out.bonus_penalty > b.out.bonus_penalty;
  }
  return a.position < b.position;
}

// Scores one offer against the request, keeping every description it built.
// False when memory ran out (then nothing is kept).
bool score(MvrReasoner *r, const MvrSemDesc *request, bool request_consistent, MvrEntityPtr offer, Scored &s) {
  const double nan = std::nan("");
  s.out = MvrRankedOffer{offer, MVR_RANK_INCONSISTENT_REQUEST, nan, nan, nan, nullptr, nullptr, nullptr, nullptr};
  if (!request_consistent) return true;
  ServiceForm supply = ServiceForm::of_individual(r->kb, offer);
  if (!supply.form) return false;
  if (!mvr_reasoner_sem_desc_is_satisfiable(r, supply.form)) {
    s.out.status = MVR_RANK_INCONSISTENT_OFFER;
    return true;
  }
  MvrAbductionResult bonus = mvr_sem_desc_bonus(supply.form, request, r);
  if (!bonus.hypothesis) return false;
  s.out.bonus = bonus.hypothesis;
  s.out.bonus_penalty = bonus.penalty;
  if (mvr_reasoner_sem_desc_is_compatible(r, supply.form, request)) {
    s.out.status = MVR_RANK_COMPATIBLE;
    MvrAbductionResult missing = mvr_sem_desc_abduce(supply.form, request);
    s.out.missing = missing.hypothesis;
    s.out.missing_penalty = missing.penalty;
    s.out.keep = mvr_sem_desc_copy(request);
    s.out.give_up = mvr_sem_desc_alloc();
    s.out.give_up_penalty = 0.0;
  } else {
    s.out.status = MVR_RANK_INCOMPATIBLE;
    MvrContractionResult c = mvr_sem_desc_contract(supply.form, request, r);
    s.out.keep = c.keep;
    s.out.give_up = c.give_up;
    s.out.give_up_penalty = c.penalty;
    if (c.keep) {
      MvrAbductionResult missing = mvr_sem_desc_abduce(supply.form, c.keep);
      s.out.missing = missing.hypothesis;
      s.out.missing_penalty = missing.penalty;
    }
  }
  if (s.out.missing && s.out.keep && s.out.give_up) return true;
  free_descriptions(s.out);
  return false;
}

// Collects the offers a ranking runs over: the given list, or the individuals
// matching the mask in bucket order.
bool collect_offers(MvrReasoner *r, const MvrEntityPtr *offers, size_t count, uint8_t mask,
                    Buffer<MvrEntityPtr> &out) {
  if (offers) {
    if (count > 0xFFFFFFFEu || !out.reserve(static_cast<uint32_t>(count))) return false;
    for (size_t i = 0; i < count; ++i) out.push(offers[i]);
    return true;
  }
  struct Context {
    Buffer<MvrEntityPtr> *out;
    bool ok;
  } ctx{&out, true};
  MvrIndividualIterator it{&ctx, [](void *c, MvrEntityPtr individual, uint8_t) {
                             auto *x = static_cast<Context *>(c);
                             x->ok = x->out->push(individual);
                             return x->ok;
                           }};
  mvr_kb_iterate_individual_ptrs_type(r->kb, mask, &it);
  return ctx.ok;
}

// Drops the descriptions the options did not ask for.
void keep_asked(MvrRankedOffer &o, uint32_t flags) {
  if (!(flags & MVR_RANK_EXPLAIN)) {
    mvr_sem_desc_free(o.missing);
    mvr_sem_desc_free(o.keep);
    mvr_sem_desc_free(o.give_up);
    o.missing = o.keep = o.give_up = nullptr;
  }
  if (!(flags & MVR_RANK_BONUS)) {
    mvr_sem_desc_free(o.bonus);
    o.bonus = nullptr;
  }
}

MvrRanking *rank(MvrReasoner *r, const MvrSemDesc *request, const MvrEntityPtr *offers, size_t offer_count,
                 uint8_t type_mask, const MvrRankOptions *options) {
  if (!r || !request) return nullptr;
  MvrRankOptions opt = options ? *options : MvrRankOptions{0, 1, 0};
  Buffer<MvrEntityPtr> handles;
  if (!collect_offers(r, offers, offer_count, type_mask, handles)) return nullptr;
  Buffer<Scored> scored;
  if (!scored.reserve(handles.size())) return nullptr;
  bool request_consistent = mvr_reasoner_sem_desc_is_satisfiable(r, request);
  bool ok = true;
  for (uint32_t i = 0; ok && i < handles.size(); ++i) {
    Scored s;
    s.position = i;
    ok = score(r, request, request_consistent, handles.data()[i], s);
    if (ok) scored.push(s);
  }
  auto *ranking = ok ? static_cast<MvrRanking *>(mem_alloc(sizeof(MvrRanking))) : nullptr;
  uint32_t k = opt.k == 0 || opt.k > scored.size() ? scored.size() : opt.k;
  MvrRankedOffer *out = nullptr;
  if (ranking && k > 0) {
    out = static_cast<MvrRankedOffer *>(mem_alloc(sizeof(MvrRankedOffer) * k));
    if (!out) {
      mem_free(ranking);
      ranking = nullptr;
    }
  }
  if (ranking) {
    std::stable_sort(scored.begin(), scored.end(), ranks_before);
    for (uint32_t i = 0; i < k; ++i) {
      out[i] = scored.data()[i].out;
      keep_asked(out[i], opt.flags);
    }
    ranking->count = k;
    ranking->offers = out;
    for (uint32_t i = k; i < scored.size(); ++i) free_descriptions(scored.data()[i].out);
  } else {
    for (Scored &s : scored) free_descriptions(s.out);
  }
  return ranking;
}

}  // namespace

MvrRanking *mvr_reasoner_rank(MvrReasoner *reasoner, const MvrSemDesc *request, const MvrEntityPtr *offers,
                              size_t offer_count, uint8_t type_mask, const MvrRankOptions *options) {
  return rank(reasoner, request, offers, offer_count, type_mask, options);
}

MvrRanking *mvr_reasoner_individual_rank(MvrReasoner *reasoner, MvrEntityPtr request, const MvrEntityPtr *offers,
                                         size_t offer_count, uint8_t type_mask, const MvrRankOptions *options) {
  if (!reasoner) return nullptr;
  ServiceForm form = ServiceForm::of_individual(reasoner->kb, request);
  if (!form.form) return nullptr;
  return rank(reasoner, form.form, offers, offer_count, type_mask, options);
}

void mvr_ranking_free(MvrRanking *ranking) {
  if (!ranking) return;
  for (size_t i = 0; i < ranking->count; ++i) free_descriptions(ranking->offers[i]);
  mvr::mem_free(ranking->offers);
  mvr::mem_free(ranking);
}
