// The Reasoner natives under exhausted engine memory: where the C call
// reports it (NULL descriptions, an unclassified reasoner, coherence -1) the
// native throws OutOfMemoryError, returns nothing and leaks nothing; once
// memory is back the same natives answer in full. The natives are called
// through their registration table with a stub environment that keeps Java
// arrays in native memory and records the exception thrown, since a virtual
// machine cannot make the engine's own allocations fail.
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jni/binding.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::FailAllAllocations;
using mvr::test::ReasonerPtr;
using mvr::test::reasoner_of;
using mvr::test::SemDescPtr;
using mvr::test::TestProvider;

struct Stub;
Stub &stub();

// The stub environment: long arrays live here for the whole process (the
// natives cache some of them as global references), classes are their names.
struct Stub {
  JNINativeInterface_ functions{};
  JNIEnv env{};
  std::map<jobject, std::unique_ptr<std::vector<jlong>>> arrays;
  std::vector<std::unique_ptr<std::string>> classes;
  std::string thrown;  // the class of the pending exception, "" when none

  Stub() {
    functions.ExceptionCheck = [](JNIEnv *e) -> jboolean { return !self(e).thrown.empty(); };
    functions.FindClass = [](JNIEnv *e, const char *name) -> jclass {
      auto &c = self(e).classes;
      c.push_back(std::make_unique<std::string>(name));
      return reinterpret_cast<jclass>(c.back().get());
    };
    functions.ThrowNew = [](JNIEnv *e, jclass c, const char *) -> jint {
      self(e).thrown = *reinterpret_cast<std::string *>(c);
      return 0;
    };
    functions.DeleteLocalRef = [](JNIEnv *, jobject) {};
    functions.NewGlobalRef = [](JNIEnv *, jobject o) { return o; };
    functions.NewLongArray = [](JNIEnv *e, jsize n) -> jlongArray {
      auto v = std::make_unique<std::vector<jlong>>(static_cast<size_t>(n));
      auto *key = reinterpret_cast<jlongArray>(v.get());
      self(e).arrays[key] = std::move(v);
      return key;
    };
    functions.GetArrayLength = [](JNIEnv *e, jarray a) { return static_cast<jsize>(self(e).arrays.at(a)->size()); };
    functions.GetPrimitiveArrayCritical = [](JNIEnv *e, jarray a, jboolean *) -> void * {
      return self(e).arrays.at(a)->data();
    };
    functions.ReleasePrimitiveArrayCritical = [](JNIEnv *, jarray, void *, jint) {};
    functions.SetLongArrayRegion = [](JNIEnv *e, jlongArray a, jsize from, jsize n, const jlong *values) {
      std::memcpy(self(e).arrays.at(a)->data() + from, values, sizeof(jlong) * static_cast<size_t>(n));
    };
    env.functions = &functions;
  }
  static Stub &self(JNIEnv *) { return stub(); }

  std::vector<jlong> elements(jlongArray a) const { return a ? *arrays.at(a) : std::vector<jlong>{}; }
};

Stub &stub() {
  static Stub *s = new Stub;  // the natives' array cache outlives every test
  return *s;
}

// The native of Reasoner with that name, as a function of its signature.
template <class F>
F *native(const char *name) {
  const MvrJniNativeTable &t = jni_reasoner_natives;
  for (jint i = 0; i < t.count; ++i)
    if (std::strcmp(t.methods[i].name, name) == 0) return reinterpret_cast<F *>(t.methods[i].fnPtr);
  ADD_FAILURE() << name;
  return nullptr;
}

using Pair = jlongArray(JNIEnv *, jclass, jlong, jlong, jlong);
using One = jlongArray(JNIEnv *, jclass, jlong, jlong);
using DescPair = jlongArray(JNIEnv *, jclass, jlong, jlong);
using Difference = jlong(JNIEnv *, jclass, jlong, jlong, jlong);
using List = jlongArray(JNIEnv *, jclass, jlong, jlong, jboolean);
using Classify = void(JNIEnv *, jclass, jlong);
using Query = jboolean(JNIEnv *, jclass, jlong);
using PairTest = jboolean(JNIEnv *, jclass, jlong, jlong, jlong);
using Penalty = jdouble(JNIEnv *, jclass, jlong, jlong);

jlong handle(const void *p) { return static_cast<jlong>(reinterpret_cast<uintptr_t>(p)); }

// 10 is unsatisfiable, so coherence needs a classification run.
TestProvider terminology() {
  return TestProvider({"concept 10 : 11 !12", "concept 11 : 12", "concept 12", "concept 13 : 11",
                       "individual 100 : 11 min 1 5", "individual 101 : !12 13", "individual 102 : 13"});
}

// What a native call gave: the elements of its array (or its handle), and
// the exception class it left pending.
struct Outcome {
  std::vector<jlong> values;
  std::string thrown;
};

// Every native that returns an inference, a truth value or a penalty on
// individuals or concepts, or a taxonomy list, called on the reasoner and two
// descriptions (every answer true or not 0 with memory); frees the
// descriptions it gets back.
std::map<std::string, Outcome> call_all(jlong r, jlong d1, jlong d2) {
  JNIEnv *env = &stub().env;
  std::map<std::string, Outcome> out;
  auto record = [&](const char *name, std::vector<jlong> values, std::vector<int> owned) {
    out[name] = Outcome{values, stub().thrown};
    for (int i : owned)
      if (static_cast<size_t>(i) < values.size()) mvr_sem_desc_free(jni_pointer<MvrSemDesc>(values[i]));
    stub().thrown.clear();
  };
  for (const char *name : {"nIndividualAbduction", "nIndividualBonus"})
    record(name, stub().elements(native<Pair>(name)(env, nullptr, r, 100, 102)), {0});
  record("nIndividualContraction", stub().elements(native<Pair>("nIndividualContraction")(env, nullptr, r, 101, 100)),
         {0, 1});
  record("nIndividualCovering", stub().elements(native<One>("nIndividualCovering")(env, nullptr, r, 100)), {0});
  record("nIndividualDifference", {native<Difference>("nIndividualDifference")(env, nullptr, r, 100, 102)}, {0});
  record("nDescAbduction", stub().elements(native<DescPair>("nDescAbduction")(env, nullptr, d1, d2)), {0});
  record("nDescBonus", stub().elements(native<Pair>("nDescBonus")(env, nullptr, r, d1, d2)), {0});
  record("nDescContraction", stub().elements(native<Pair>("nDescContraction")(env, nullptr, r, d1, d2)), {0, 1});
  record("nDescCovering", stub().elements(native<One>("nDescCovering")(env, nullptr, r, d2)), {0});
  record("nDescDifference", {native<Difference>("nDescDifference")(env, nullptr, r, d1, d2)}, {0});
  record("nIndividualIsCompatible", {native<PairTest>("nIndividualIsCompatible")(env, nullptr, r, 100, 102)}, {});
  using OneTest = jboolean(JNIEnv *, jclass, jlong, jlong);
  record("nClassIsSatisfiable", {native<OneTest>("nClassIsSatisfiable")(env, nullptr, r, 13)}, {});
  record("nClassSubsumes", {native<PairTest>("nClassSubsumes")(env, nullptr, r, 11, 13)}, {});
  record("nIndividualIsConsistent", {native<OneTest>("nIndividualIsConsistent")(env, nullptr, r, 102)}, {});
  record("nIndividualIsInstance", {native<PairTest>("nIndividualIsInstance")(env, nullptr, r, 102, 11)}, {});
  record("nIndividualSubsumes", {native<PairTest>("nIndividualSubsumes")(env, nullptr, r, 102, 101)}, {});
  const double penalty = native<Penalty>("nIndividualMaxPenalty")(env, nullptr, r, 100);
  record("nIndividualMaxPenalty", {std::isnan(penalty) ? 0 : static_cast<jlong>(penalty * 1000)}, {});
  record("nGetSuperClasses", stub().elements(native<List>("nGetSuperClasses")(env, nullptr, r, 13, false)), {});
  record("nGetSubClasses", stub().elements(native<List>("nGetSubClasses")(env, nullptr, r, 11, false)), {});
  record("nEquivalentClasses", stub().elements(native<One>("nEquivalentClasses")(env, nullptr, r, 10)), {});
  return out;
}

TEST(NativesMemory, ExhaustedMemoryThrowsOutOfMemoryErrorAndALaterCallAnswers) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  SemDescPtr d1(mvr::test::parse_description("!12 13 max 1 5")), d2(mvr::test::parse_description("12 13 min 2 5"));
  JNIEnv *env = &stub().env;
  const jlong rh = handle(r.get());
  {
    FailAllAllocations none;
    native<Classify>("nClassify")(env, nullptr, rh);
    EXPECT_EQ(stub().thrown, "java/lang/OutOfMemoryError");
    stub().thrown.clear();
    EXPECT_FALSE(native<Query>("nIsClassified")(env, nullptr, rh));
    EXPECT_FALSE(native<Query>("nIsCoherent")(env, nullptr, rh));
    EXPECT_EQ(stub().thrown, "java/lang/OutOfMemoryError");
    stub().thrown.clear();
    for (const auto &[name, outcome] : call_all(rh, handle(d1.get()), handle(d2.get()))) {
      EXPECT_EQ(outcome.thrown, "java/lang/OutOfMemoryError") << name;
      EXPECT_TRUE(outcome.values.empty() || outcome.values == std::vector<jlong>{0}) << name;
    }
    EXPECT_FALSE(native<Query>("nIsClassified")(env, nullptr, rh));
  }
  // Memory is back: every native answers, without an exception.
  EXPECT_FALSE(native<Query>("nIsCoherent")(env, nullptr, rh));
  native<Classify>("nClassify")(env, nullptr, rh);
  EXPECT_TRUE(native<Query>("nIsClassified")(env, nullptr, rh));
  EXPECT_EQ(stub().thrown, "");
  for (const auto &[name, outcome] : call_all(rh, handle(d1.get()), handle(d2.get()))) {
    EXPECT_EQ(outcome.thrown, "") << name;
    ASSERT_FALSE(outcome.values.empty()) << name;
    EXPECT_NE(outcome.values[0], 0) << name;
  }
}

// Unloading by type under every failing allocation: OutOfMemoryError with
// every individual still loaded, or the whole list of what went; never the
// unloading done with part of the list lost.
TEST(NativesMemory, UnloadingIndividualsIsWholeOrNothingDone) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  std::vector<jlong> loaded;
  for (MvrEntityPtr i = 200; i < 240; ++i) {  // more than the cached result arrays hold
    mvr_kb_load_individual(r->kb, i, mvr::test::parse_description("13"), 2);
    loaded.push_back(static_cast<jlong>(i));
  }
  using Unload = jlongArray(JNIEnv *, jclass, jlong, jlong);
  JNIEnv *env = &stub().env;
  int refused = 0;
  mvr::test::for_each_allocation_failure([&](auto) {
    std::vector<jlong> got = stub().elements(native<Unload>("nUnloadIndividuals")(env, nullptr, handle(r.get()), 2));
    if (stub().thrown.empty()) {
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, loaded);
      EXPECT_EQ(mvr_kb_get_individuals_count(r->kb, 2), 0u);
    } else {
      EXPECT_EQ(stub().thrown, "java/lang/OutOfMemoryError");
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(mvr_kb_get_individuals_count(r->kb, 2), loaded.size());
      ++refused;
    }
    stub().thrown.clear();
  });
  EXPECT_GT(refused, 0);
  EXPECT_EQ(mvr_kb_get_abox_size(r->kb), 3u);
}

}  // namespace
