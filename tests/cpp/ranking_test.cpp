// The ranking through the C++ layer: an owning, move-only range of ranked
// offers, built from any container of handles or a type mask, that agrees
// with the C call offer for offer.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <ranges>
#include <type_traits>
#include <vector>

#include "cpp_fixtures.h"
#include "support/test_provider.h"

namespace {

using cpp_test::text;
using marvolt::entity;
using marvolt::rank_status;
using mvr::test::TestProvider;

// Ranks individuals of a small marketplace against individual 600 and checks the order, the
// penalties and the descriptions, partly against the C call. Each test makes a TestProvider from
// text lines, builds a reasoner from it and then ranks a container of handles or a type mask. A
// ranking owns the C result and frees it once. Compatible offers come first, then those that
// clash, then inconsistent ones.
static_assert(std::ranges::random_access_range<marvolt::ranking>);
static_assert(std::ranges::sized_range<marvolt::ranking>);
static_assert(!std::is_copy_constructible_v<marvolt::ranking>);
static_assert(std::is_nothrow_move_constructible_v<marvolt::ranking>);

// Request 2 and 3 (2 below 1): 500 has both, 501 lacks 3, 502 clashes on 1,
// 503 is unsatisfiable, 504 adds 4.
TestProvider marketplace() {
  // Individuals 500 to 504 and 600 make six under type mask 1, so a ranking by that mask also has
  // 600 among the offers for its own request.
  return TestProvider({"vocabulary 1000 11564811", "concept 1", "concept 2 : 1", "concept 3", "concept 4",
                       "individual 500 : 2 3", "individual 501 : 2", "individual 502 : !1 3",
                       "individual 503 : 3 !3", "individual 504 : 2 3 4", "individual 600 : 2 3"});
}

marvolt::reasoner reasoner_of(TestProvider &source) {
  MvrAxiomProvider *provider = source.provider();
  marvolt::reasoner r(*provider);
  // The provider is freed once the reasoner is built, so the reasoner must have taken what it
  // needs during construction.
  mvr_axiom_provider_free(provider);
  return r;
}

std::vector<entity> order(const marvolt::ranking &r) {
  std::vector<entity> out;
  for (marvolt::ranked_offer o : r) out.push_back(o.offer());
  return out;
}

// Compares bytes instead of values: 0.0 and -0.0 differ here although == calls them equal, and
// identical NaNs match.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CppRanking, AgreesWithTheCCallOnEveryContainerAndMask) {
  TestProvider source = marketplace();
  marvolt::reasoner r = reasoner_of(source);
  // The handles are given out of rank order, so the expected order can come only from the ranking.
  const std::vector<entity> offers = {502, 503, 501, 500, 504};
  // The fields are k, threads and flags in that order, and with k at 0 all five offers are kept.
  const marvolt::rank_options all{0, 1, MVR_RANK_EXPLAIN | MVR_RANK_BONUS};

  MvrRankOptions c_all{0, 1, MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  MvrRanking *c = mvr_reasoner_individual_rank(r.get(), 600, offers.data(), offers.size(), 0, &c_all);
  // An ASSERT and not an EXPECT, because c is dereferenced right below.
  ASSERT_NE(c, nullptr);
  marvolt::ranking from_vector = r.individual_rank(600, offers, all);
  ASSERT_EQ(from_vector.size(), c->count);
  for (size_t i = 0; i < c->count; ++i) {
    const MvrRankedOffer &want = c->offers[i];
    marvolt::ranked_offer got = from_vector[i];
    EXPECT_EQ(got.offer(), want.offer);
    EXPECT_EQ(static_cast<int>(got.status()), static_cast<int>(want.status));
    EXPECT_TRUE(same_bits(got.missing_penalty(), want.missing_penalty)) << i;
    EXPECT_TRUE(same_bits(got.give_up_penalty(), want.give_up_penalty)) << i;
    EXPECT_TRUE(same_bits(got.bonus_penalty(), want.bonus_penalty)) << i;
    EXPECT_EQ(text(got.missing()), mvr::test::describe(want.missing)) << i;
    EXPECT_EQ(text(got.give_up()), mvr::test::describe(want.give_up)) << i;
  }
  mvr_ranking_free(c);
  // 504 and 500 both meet the request, and 504 leads because it adds 4. 501 lacks 3, 502 clashes
  // through !1, and 503 contradicts itself and comes last.
  EXPECT_EQ(order(from_vector), (std::vector<entity>{504, 500, 501, 502, 503}));

  // A container without contiguous storage (copied) and one of another
  // integer type rank the same list; the description request agrees too.
  const std::list<entity> linked(offers.begin(), offers.end());
  const std::vector<int> narrow(offers.begin(), offers.end());
  EXPECT_EQ(order(r.individual_rank(600, linked)), order(from_vector));
  // The request is borrowed from the knowledge base, so r has to outlive it.
  marvolt::desc_view request = r.kb().normalized_individual(600);
  EXPECT_EQ(order(r.rank(request, narrow, all)), order(from_vector));

  // A type mask ranks every matching individual; an empty list none.
  EXPECT_EQ(r.rank(request, marvolt::type_mask{1}).size(), 6u);
  EXPECT_TRUE(r.rank(request, marvolt::type_mask{2}).empty());
  EXPECT_TRUE(r.rank(request, std::vector<entity>{}).empty());
}

TEST(CppRanking, FirstKWithDescriptionsOnlyWhenAsked) {
  TestProvider source = marketplace();
  marvolt::reasoner r = reasoner_of(source);
  const entity offers[] = {502, 503, 501, 500, 504};

  marvolt::ranking plain = r.individual_rank(600, offers, {.k = 3, .threads = 0});
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(order(plain), (std::vector<entity>{504, 500, 501}));
  EXPECT_EQ(plain.front().status(), rank_status::compatible);
  // Without MVR_RANK_EXPLAIN the description is left out, although 501 does lack 3.
  EXPECT_FALSE(plain[2].missing());  // not asked for
  EXPECT_FALSE(plain[0].bonus());
  // The bonus penalties are filled in even without flags: 504 adds 4 and 500 adds nothing.
  EXPECT_GT(plain[0].bonus_penalty(), plain[1].bonus_penalty());

  marvolt::ranking explained = r.individual_rank(600, offers, {.flags = MVR_RANK_EXPLAIN});
  ASSERT_EQ(explained.size(), 5u);
  EXPECT_EQ(text(explained[2].missing()), "3");
  EXPECT_EQ(explained[3].status(), rank_status::incompatible);
  // 502 holds !1, and 2 lies below 1, so keeping 2 would bring the clash back. Both are given up
  // and 3 stays.
  EXPECT_EQ(text(explained[3].give_up()), "1 2");
  EXPECT_FALSE(explained[3].bonus());
  EXPECT_EQ(explained[4].status(), rank_status::inconsistent_offer);
  EXPECT_FALSE(explained[4].is_consistent());
  EXPECT_FALSE(explained[4].keep());
}

TEST(CppRanking, OwnsItsResultAndMoves) {
  TestProvider source = marketplace();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::ranking first = r.individual_rank(600, marvolt::type_mask{1}, {.flags = MVR_RANK_EXPLAIN});
  const MvrRanking *raw = first.get();
  marvolt::ranking moved = std::move(first);
  EXPECT_EQ(moved.get(), raw);
  EXPECT_TRUE(first.empty());  // NOLINT: a moved-from ranking is empty
  // Equal iterators mean that a loop over a moved-from ranking runs zero times instead of reading
  // a null result.
  EXPECT_EQ(first.begin(), first.end());
  moved = r.individual_rank(600, std::vector<entity>{500});  // frees the first
  EXPECT_EQ(order(moved), (std::vector<entity>{500}));
  // From here the caller owns the result and has to pass it to mvr_ranking_free.
  MvrRanking *released = moved.release();
  EXPECT_TRUE(moved.empty());
  mvr_ranking_free(released);
  EXPECT_THROW(marvolt::ranking::adopt(nullptr), std::bad_alloc);
}

}  // namespace
