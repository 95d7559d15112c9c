// Ranking of offers for one request, offer by offer with the reasoner's
// matchmaking services (compatibility, abduction, contraction, bonus), sorted
// by the marketplace order, the first k kept with their descriptions when
// asked for. The ranking call's scan must agree with it bit for bit.
#include <algorithm>
#include <cmath>

#include "containers/alloc.h"
#include "containers/buffer.h"
#include "reasoner/ranking.h"
#include "reasoner/reasoner.h"

namespace mvr {

// Works in full records first and trims last: handles are gathered, each offer is scored with its
// descriptions, the records are sorted, and only then are the first k moved to the result. A
// record owns its descriptions through plain pointers, so copying one hands them over and just one
// holder may release them. That is why releasing also nulls the pointers, and why scoring leaves
// nothing behind when it fails.
void free_descriptions(MvrRankedOffer &o) {
  mvr_sem_desc_free(o.missing);
  mvr_sem_desc_free(o.keep);
  mvr_sem_desc_free(o.give_up);
  mvr_sem_desc_free(o.bonus);
  o.missing = o.keep = o.give_up = o.bonus = nullptr;
}

bool score_by_services(MvrReasoner *r, const MvrSemDesc *request, bool request_consistent, MvrEntityPtr offer,
                       MvrRankedOffer &out) {
  const double nan = std::nan("");
  // The NaN penalties remain for the two inconsistent statuses. ranks_before skips penalties
  // there, which matters because NaN differs even from itself and would upset the order.
  out = MvrRankedOffer{offer, MVR_RANK_INCONSISTENT_REQUEST, nan, nan, nan, nullptr, nullptr, nullptr, nullptr};
  if (!request_consistent) return true;
  ServiceForm supply = ServiceForm::of_individual(r->kb, offer);
  if (!supply.form) return false;
  if (!mvr_reasoner_sem_desc_is_satisfiable(r, supply.form)) {
    out.status = MVR_RANK_INCONSISTENT_OFFER;
    return true;
  }
  // Computed before the compatibility test because both outcomes report a bonus.
  MvrAbductionResult bonus = mvr_sem_desc_bonus(supply.form, request, r);
  if (!bonus.hypothesis) return false;
  out.bonus = bonus.hypothesis;
  out.bonus_penalty = bonus.penalty;
  if (mvr_reasoner_sem_desc_is_compatible(r, supply.form, request)) {
    out.status = MVR_RANK_COMPATIBLE;
    MvrAbductionResult missing = mvr_sem_desc_abduce(supply.form, request);
    out.missing = missing.hypothesis;
    out.missing_penalty = missing.penalty;
    // A compatible offer costs the request nothing: all of it is kept, and an allocated empty
    // description stands for what is given up, so null can mean failure below.
    out.keep = mvr_sem_desc_copy(request);
    out.give_up = mvr_sem_desc_alloc();
    out.give_up_penalty = 0.0;
  } else {
    out.status = MVR_RANK_INCOMPATIBLE;
    MvrContractionResult c = mvr_sem_desc_contract(supply.form, request, r);
    out.keep = c.keep;
    out.give_up = c.give_up;
    out.give_up_penalty = c.penalty;
    // Without a kept part, missing stays null and the final check turns the whole score into a
    // failure.
    if (c.keep) {
      MvrAbductionResult missing = mvr_sem_desc_abduce(supply.form, c.keep);
      out.missing = missing.hypothesis;
      out.missing_penalty = missing.penalty;
    }
  }
  if (out.missing && out.keep && out.give_up) return true;
  free_descriptions(out);
  return false;
}

bool collect_offers(MvrReasoner *r, const MvrEntityPtr *offers, size_t count, uint8_t mask,
                    Buffer<MvrEntityPtr> &out) {
  if (offers) {
    // The size is checked before the cast to 32 bits, which would cut 0x100000001 to 1. Reserving
    // first is what lets the pushes go unchecked.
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

namespace {

// Drops the descriptions the options did not ask for.
void keep_asked(MvrRankedOffer &o, uint32_t flags) {
  // Only descriptions go; the penalties stay in the record whatever the flags.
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

}  // namespace

MvrRanking *rank_by_services(MvrReasoner *r, const MvrSemDesc *request, const MvrEntityPtr *offers,
                             size_t offer_count, uint8_t type_mask, const MvrRankOptions *options) {
  if (!r || !request) return nullptr;
  MvrRankOptions opt = options ? *options : MvrRankOptions{0, 1, 0};
  Buffer<MvrEntityPtr> handles;
  if (!collect_offers(r, offers, offer_count, type_mask, handles)) return nullptr;
  Buffer<Scored> scored;
  if (!scored.reserve(handles.size())) return nullptr;
  // Tested once, since the answer is the same for every offer. When false, all offers get the same
  // status and keep their input order.
  bool request_consistent = mvr_reasoner_sem_desc_is_satisfiable(r, request);
  bool ok = true;
  for (uint32_t i = 0; ok && i < handles.size(); ++i) {
    Scored s;
    s.position = i;
    ok = score_by_services(r, request, request_consistent, handles.data()[i], s.out);
    if (ok) scored.push(s);
  }
  auto *ranking = ok ? static_cast<MvrRanking *>(mem_alloc(sizeof(MvrRanking))) : nullptr;
  // With 5 offers, k of 0 or 9 gives 5 and k of 2 gives 2.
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
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
      return ranks_before(a.out, a.position, b.out, b.position);
    });
    for (uint32_t i = 0; i < k; ++i) {
      out[i] = scored.data()[i].out;
      keep_asked(out[i], opt.flags);
    }
    ranking->count = k;
    ranking->offers = out;
    // The first k records now belong to the result, so only the tail is released.
    for (uint32_t i = k; i < scored.size(); ++i) free_descriptions(scored.data()[i].out);
  } else {
    // A failed score was not pushed and holds nothing, so this covers every description made.
    for (Scored &s : scored) free_descriptions(s.out);
  }
  return ranking;
}

}  // namespace mvr
