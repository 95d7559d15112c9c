// Reading the knowledge base back: sizes, handles and normal forms collected
// into the caller's containers, and the visiting walks with their masks, early
// stops and lazy normalization.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "containers/entity_table.h"
#include "description/sem_desc.h"
#include "kb/load_fixture.h"
#include "support/desc_text.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;

// 10 and 11 are told equivalent (one shared entry); 12 names 13. Individuals
// 100..104 with types 1, 2, 3, 0 and 4.
TestProvider terminology() {
  // Four concept lines plus the built-in handles 1 and 2 give six concept handles. 14 and 20 occur
  // only as atoms inside descriptions, so they do not count towards the TBox size.
  return TestProvider({"concept 10 equiv 11 : 20", "concept 11", "concept 12 : 13", "concept 13 : !14",
                       "individual 100 : 12", "individual 101 : 13", "individual 102 : 10",
                       "individual 103 : 12", "individual 104 : 13"});
}

void set_types(MvrKb *kb) {
  // These values replace the type 1 that an individual has after loading. 103 ends with no bit
  // set, and 102 holds both bit 1 and bit 2, so it must turn up under either mask.
  const std::map<MvrEntityPtr, uint8_t> types = {{100, 1}, {101, 2}, {102, 3}, {103, 0}, {104, 4}};
  for (auto [i, t] : types) mvr_kb_tell_individual_type(kb, i, t);
}

// The keys of a map in bucket order.
Handles bucket_order(const MvrEntityTable *map) {
  Handles out;
  // Buckets are scanned by index and empty ones skipped. The order depends on hashing, not on
  // handle values, so the tests compare with this scan instead of a fixed list.
  for (uint32_t i = 0; i < map->bucket_count; ++i)
    if (EntityTable::is_live(map, i)) out.push_back(map->keys[i]);
  return out;
}

bool is_normalized(const MvrSemDesc *d) { return mvr_sem_desc_is_normalized(d); }

// Iterator records over std::function callbacks.
template <class Record, class... Args>
Record record_of(std::function<bool(Args...)> *f) {
  // The lambda captures nothing, so it converts to a plain function pointer, and the callback
  // travels as the context. The record borrows f: the std::function must outlive each walk that
  // uses the record.
  return Record{f, [](void *context, Args... args) { return (*static_cast<std::function<bool(Args...)> *>(context))(args...); }};
}

TEST(KbQueries, SizesAndVocabulary) {
  TestProvider empty({"concepts"});
  LoadedKb e(empty);
  // The provider lists no concepts, yet top and bottom are loaded anyway and counted.
  EXPECT_EQ(mvr_kb_get_tbox_size(e.kb), 2u);
  EXPECT_EQ(mvr_kb_get_abox_size(e.kb), 0u);
  MvrVocabulary v = mvr_kb_get_vocabulary(e.kb);
  EXPECT_EQ(v.top, 1u);
  EXPECT_EQ(v.bottom, 2u);

  TestProvider source = terminology();
  LoadedKb k(source);
  set_types(k.kb);
  EXPECT_EQ(mvr_kb_get_tbox_size(k.kb), 6u);
  EXPECT_EQ(mvr_kb_get_abox_size(k.kb), 5u);
  // A mask selects individuals that share at least one bit with it. Mask 3 finds types 1, 2 and 3
  // (100, 101, 102), while 255 finds four of the five because 103 has type 0.
  const std::pair<uint8_t, uint32_t> counts[] = {{0, 0}, {1, 2}, {2, 2}, {3, 3}, {4, 1}, {8, 0}, {255, 4}};
  for (auto [mask, n] : counts) EXPECT_EQ(mvr_kb_get_individuals_count(k.kb, mask), n) << int(mask);
}

TEST(KbQueries, HandlesComeInBucketOrderAndAreAppended) {
  TestProvider source = terminology();
  LoadedKb k(source);
  set_types(k.kb);
  MvrEntityPtrVector *concepts = vector_alloc_MvrEntityPtr();
  // A handle already in the vector shows that the query appends and does not clear: 77 must stay
  // first, followed by six concepts, hence room for at least 7.
  vector_push_MvrEntityPtr(concepts, 77);
  mvr_kb_get_concepts(k.kb, concepts);
  Handles expected{77};
  for (MvrEntityPtr c : bucket_order(k.kb->concepts)) expected.push_back(c);
  EXPECT_EQ(handles_of(concepts), expected);
  EXPECT_GE(concepts->capacity, 7u);
  vector_free_MvrEntityPtr(concepts);

  Handles visited;
  std::function<bool(MvrEntityPtr)> collect = [&](MvrEntityPtr c) {
    visited.push_back(c);
    return true;
  };
  MvrEntityIterator it = record_of<MvrEntityIterator>(&collect);
  mvr_kb_iterate_concept_ptrs(k.kb, &it);
  EXPECT_EQ(visited, bucket_order(k.kb->concepts));

  MvrEntityPtrVector *individuals = vector_alloc_MvrEntityPtr();
  mvr_kb_get_individuals(k.kb, individuals);
  EXPECT_EQ(handles_of(individuals), bucket_order(k.kb->individuals));
  vector_free_MvrEntityPtr(individuals);

  MvrEntityPtrVector *type0 = vector_alloc_MvrEntityPtr(), *type1 = vector_alloc_MvrEntityPtr();
  // Bit 1 sends a handle to the first vector and bit 2 to the second, so 100 and 102 land in one
  // and 101 and 102 in the other. 103 and 104 have neither bit and are left out.
  mvr_kb_get_individuals_type(k.kb, type0, type1);
  Handles with0, with1;
  for (MvrEntityPtr i : bucket_order(k.kb->individuals)) {
    uint8_t t = mvr_kb_find_individual(k.kb, i)->type;
    if (t & 1) with0.push_back(i);
    if (t & 2) with1.push_back(i);
  }
  EXPECT_EQ(handles_of(type0), with0);
  EXPECT_EQ(handles_of(type1), with1);
  EXPECT_EQ(with0.size() + with1.size(), 4u);  // 102 in both
  vector_free_MvrEntityPtr(type0);
  vector_free_MvrEntityPtr(type1);
}

TEST(KbQueries, TBoxMapsEveryHandleToItsNormalForm) {
  TestProvider source = terminology();
  LoadedKb k(source);
  MvrEntityTable *tbox = uhmap_alloc_MvrEntityTable();
  uhmap_set_MvrEntityTable(tbox, 10, nullptr, nullptr);  // overwritten
  // The second round fills a table that already has all six keys. Setting a key again replaces its
  // value, so the count stays 6 and the pointers stay the same.
  for (int round = 0; round < 2; ++round) {
    mvr_kb_get_tbox(k.kb, tbox);
    EXPECT_EQ(tbox->count, 6u);
    for (MvrEntityPtr c : bucket_order(k.kb->concepts))
      EXPECT_EQ(uhmap_get_MvrEntityTable(tbox, c, nullptr), mvr_kb_normalized_concept(k.kb, c)) << c;
  }
  // Named equivalents share one description.
  EXPECT_EQ(uhmap_get_MvrEntityTable(tbox, 10, nullptr), uhmap_get_MvrEntityTable(tbox, 11, nullptr));
  // This frees the table but not the descriptions: 10 and 11 map to the same pointer, and the walk
  // below still reads the normal forms from the knowledge base.
  uhash_free_MvrEntityTable(tbox);

  std::map<MvrEntityPtr, const MvrSemDesc *> seen;
  std::function<bool(MvrEntityPtr, const MvrSemDesc *)> collect = [&](MvrEntityPtr c, const MvrSemDesc *d) {
    seen[c] = d;
    return true;
  };
  MvrTBoxIterator it = record_of<MvrTBoxIterator>(&collect);
  mvr_kb_iterate_tbox(k.kb, &it);
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[10], seen[11]);
  // 12 is told 13, gets its own atom, and then unfolding 13 adds !14.
  EXPECT_EQ(describe(seen[12]), "13 12 !14");
}

TEST(KbQueries, AnEarlyStopLeavesLaterEntriesUntouched) {
  // No concept here names another one, so normalizing one cannot normalize a second as a side
  // effect, which would spoil the check for untouched entries.
  TestProvider source({"concept 10 : 20", "concept 11 : 21", "concept 12 : 22", "individual 100 : 10",
                       "individual 101 : 11"});
  LoadedKb k(source);
  int calls = 0;
  MvrEntityPtr first = 0;
  std::function<bool(MvrEntityPtr, const MvrSemDesc *)> stop = [&](MvrEntityPtr c, const MvrSemDesc *d) {
    ++calls;
    first = c;
    EXPECT_TRUE(is_normalized(d));
    return false;
  };
  MvrTBoxIterator it = record_of<MvrTBoxIterator>(&stop);
  mvr_kb_iterate_tbox(k.kb, &it);
  EXPECT_EQ(calls, 1);
  // Hashing decides which handle is met first. It may also be top or bottom, in which case all
  // three concepts must still be unnormalized.
  for (MvrEntityPtr c : {10, 11, 12})
    if (c != first) EXPECT_FALSE(is_normalized(k.entry(c)->description)) << c;

  calls = 0;
  MvrEntityPtr first_individual = 0;
  std::function<bool(MvrEntityPtr, const MvrSemDesc *, uint8_t)> stop_abox = [&](MvrEntityPtr i, const MvrSemDesc *,
                                                                               uint8_t type) {
    ++calls;
    first_individual = i;
    // set_types is not called in this test, so both individuals keep the type given by loading.
    EXPECT_EQ(type, 1);
    return false;
  };
  MvrABoxIterator abox = record_of<MvrABoxIterator>(&stop_abox);
  mvr_kb_iterate_abox(k.kb, &abox);
  EXPECT_EQ(calls, 1);
  MvrEntityPtr other = first_individual == 100 ? 101 : 100;
  EXPECT_FALSE(is_normalized(mvr_kb_find_individual(k.kb, other)->description));
}

TEST(KbQueries, MasksSelectIndividualsAndOnlyThoseAreNormalized) {
  TestProvider source = terminology();
  LoadedKb k(source);
  set_types(k.kb);
  Handles typed;
  std::function<bool(MvrEntityPtr, uint8_t)> collect = [&](MvrEntityPtr i, uint8_t type) {
    EXPECT_EQ(type, mvr_kb_find_individual(k.kb, i)->type);
    typed.push_back(i);
    return true;
  };
  MvrIndividualIterator it = record_of<MvrIndividualIterator>(&collect);
  mvr_kb_iterate_individual_ptrs(k.kb, &it);
  EXPECT_EQ(typed, bucket_order(k.kb->individuals));
  typed.clear();
  mvr_kb_iterate_individual_ptrs_type(k.kb, 2, &it);
  Handles with_bit1;
  for (MvrEntityPtr i : bucket_order(k.kb->individuals))
    if (mvr_kb_find_individual(k.kb, i)->type & 2) with_bit1.push_back(i);
  EXPECT_EQ(typed, with_bit1);
  typed.clear();
  // Mask 0 shares no bit with any type, so it selects nothing, not even 103, whose type is 0.
  mvr_kb_iterate_individual_ptrs_type(k.kb, 0, &it);
  EXPECT_TRUE(typed.empty());

  std::map<MvrEntityPtr, std::string> described;
  std::function<bool(MvrEntityPtr, const MvrSemDesc *, uint8_t)> describe_all =
      [&](MvrEntityPtr i, const MvrSemDesc *d, uint8_t) {
        described[i] = describe(d);
        return true;
      };
  MvrABoxIterator abox = record_of<MvrABoxIterator>(&describe_all);
  mvr_kb_iterate_individuals_type(k.kb, 4, &abox);
  // An individual's normal form unfolds the concepts it names but gets no atom for its own handle,
  // so 104 yields 13 and the !14 that comes from 13.
  EXPECT_EQ(described, (std::map<MvrEntityPtr, std::string>{{104, "13 !14"}}));
  // The earlier walks passed only handles and types, so nothing but 104 has been normalized yet.
  // This check has to come before the ABox queries below, which normalize every individual.
  for (MvrEntityPtr i : {100, 101, 102, 103})
    EXPECT_FALSE(is_normalized(mvr_kb_find_individual(k.kb, i)->description)) << i;

  MvrEntityTable *abox0 = uhmap_alloc_MvrEntityTable(), *abox1 = uhmap_alloc_MvrEntityTable();
  mvr_kb_get_abox_type(k.kb, abox0, abox1);
  EXPECT_EQ(bucket_order(abox0).size(), 2u);
  EXPECT_EQ(bucket_order(abox1).size(), 2u);
  EXPECT_EQ(uhmap_get_MvrEntityTable(abox0, 102, nullptr), uhmap_get_MvrEntityTable(abox1, 102, nullptr));
  // Every individual is normalized, also 103, whose type has neither bit.
  EXPECT_TRUE(is_normalized(mvr_kb_find_individual(k.kb, 103)->description));
  MvrEntityTable *all = uhmap_alloc_MvrEntityTable();
  mvr_kb_get_abox(k.kb, all);
  EXPECT_EQ(all->count, 5u);
  EXPECT_EQ(uhmap_get_MvrEntityTable(all, 102, nullptr), mvr_kb_normalized_individual(k.kb, 102));
  // 102 has one description that all three tables point to, so freeing a table must leave its
  // values alone; the knowledge base keeps them.
  for (MvrEntityTable *m : {abox0, abox1, all}) uhash_free_MvrEntityTable(m);
}

}  // namespace
}  // namespace mvr::test
