// Internal pieces of the ranking call shared by its fast scan and the
// offer-by-offer form that scores with the matchmaking services.
#pragma once

#include <cstdint>

#include "containers/buffer.h"
#include "marvolt.h"

namespace mvr {

// One scored offer: the public record plus its position among the offers,
// which breaks ties.
struct Scored {
  MvrRankedOffer out;
  uint32_t position;
};

// Whether a comes before b in the marketplace order (a total order: ties
// are broken by position).
// R is MvrRankedOffer or any record with the same status and penalty fields.
template <class R>
bool ranks_before(const R &a, uint32_t pa, const R &b, uint32_t pb) {
  if (a.status != b.status) return a.status < b.status;
  if (a.status == MVR_RANK_COMPATIBLE || a.status == MVR_RANK_INCOMPATIBLE) {
    if (a.give_up_penalty != b.give_up_penalty) return a.give_up_penalty < b.give_up_penalty;
    if (a.missing_penalty != b.missing_penalty) return a.missing_penalty < b.missing_penalty;
    if (a.bonus_penalty != b.bonus_penalty) return a.bonus_penalty > b.bonus_penalty;
  }
  return pa < pb;
}

void free_descriptions(MvrRankedOffer &o);

// Scores one offer against the request with the matchmaking services,
// building every description. False when memory ran out (then nothing is
// kept).
bool score_by_services(MvrReasoner *r, const MvrSemDesc *request, bool request_consistent, MvrEntityPtr offer,
                       MvrRankedOffer &out);

// The offers a ranking runs over: the given list, or the individuals
// matching the mask in bucket order. False when memory runs out.
bool collect_offers(MvrReasoner *r, const MvrEntityPtr *offers, size_t count, uint8_t mask,
                    Buffer<MvrEntityPtr> &out);

// The ranking as the services define it: every offer scored with them,
// stable-sorted, the first k kept with the descriptions asked for. The fast
// ranking must give the same result; tests compare the two.
MvrRanking *rank_by_services(MvrReasoner *r, const MvrSemDesc *request, const MvrEntityPtr *offers,
                             size_t offer_count, uint8_t type_mask, const MvrRankOptions *options);

// What the calling thread's last ranking did, for benchmarks: offers scored, and how many
// of them the scan left to the services (contraction's repair against the
// terminology, or offers not yet in normal form).
struct RankCounters {
  uint64_t offers;
  uint64_t by_services;
};
RankCounters last_rank_counters();

}  // namespace mvr
