// Natives of Reasoner: reasoners, individuals, knowledge-base read-back,
// classification, standard services and matchmaking, with results as handles, truth values, penalties and arrays.
#include <cstring>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "jni/binding.h"
#include "kb/kb.h"

namespace {

MvrReasoner *reasoner(jlong handle) { return jni_pointer<MvrReasoner>(handle); }
MvrKb *kb(jlong handle) { return mvr_reasoner_get_kb(reasoner(handle)); }
MvrSemDesc *desc(jlong handle) { return jni_pointer<MvrSemDesc>(handle); }
MvrEntityPtr entity(jlong handle) { return static_cast<MvrEntityPtr>(handle); }
// Only the low 8 bits of a Java type reach the knowledge base.
uint8_t type_bits(jlong type) { return static_cast<uint8_t>(type); }

jlong penalty_bits(double penalty) {
  jlong bits;
  std::memcpy(&bits, &penalty, sizeof bits);
  return bits;
}

// Holds the elements of a result array for writing; null elements (with an
// OutOfMemoryError pending) when they cannot be had.
class Writing {
 public:
  Writing(JNIEnv *env, jlongArray array) : env_(env), array_(array) {
    if (array_) elements_ = static_cast<jlong *>(env_->GetPrimitiveArrayCritical(array_, nullptr));
    if (array_ && !elements_) jni_throw_out_of_memory(env_, "result elements");
  }
  ~Writing() {
    if (elements_) env_->ReleasePrimitiveArrayCritical(array_, elements_, 0);
  }
  Writing(const Writing &) = delete;
  Writing &operator=(const Writing &) = delete;
  jlong *elements() const { return elements_; }

 private:
  JNIEnv *env_;
  jlongArray array_;
  jlong *elements_ = nullptr;
};

// The shared array of length n holding values; null with an exception
// pending when it cannot be had.
jlongArray filled_result(JNIEnv *env, const jlong *values, uint32_t n) {
  jlongArray a = jni_result_array(env, n);
  Writing w(env, a);
  if (!w.elements()) return nullptr;
  std::memcpy(w.elements(), values, n * sizeof(jlong));
  return a;
}

// The result records as arrays. A record with NULL descriptions is the
// engine's report of exhausted memory: OutOfMemoryError. When no array can
// be had, the new descriptions are released, so the failure leaks nothing.
jlongArray abduction_array(JNIEnv *env, MvrAbductionResult r) {
  if (!r.hypothesis) {
    jni_throw_out_of_memory(env, "the hypothesis");
    return nullptr;
  }
  const jlong values[2] = {jni_handle(r.hypothesis), penalty_bits(r.penalty)};
  jlongArray a = filled_result(env, values, 2);
  if (!a) mvr_sem_desc_free(r.hypothesis);
  return a;
}

jlongArray contraction_array(JNIEnv *env, MvrContractionResult r) {
  if (!r.keep || !r.give_up) {
    mvr_sem_desc_free(r.keep);
    mvr_sem_desc_free(r.give_up);
    jni_throw_out_of_memory(env, "the contraction");
    return nullptr;
  }
  const jlong values[3] = {jni_handle(r.keep), jni_handle(r.give_up), penalty_bits(r.penalty)};
  jlongArray a = filled_result(env, values, 3);
  if (!a) {
    mvr_sem_desc_free(r.keep);
    mvr_sem_desc_free(r.give_up);
  }
  return a;
}

jlongArray covering_array(JNIEnv *env, MvrCoverResult r) {
  if (!r.selected || !r.uncovered) {
    uhash_free_MvrEntityTable(r.selected);
    mvr_sem_desc_free(r.uncovered);
    jni_throw_out_of_memory(env, "the covering");
    return nullptr;
  }
  const MvrEntityTable *map = r.selected;
  uint32_t n = map ? map->count : 0;
  jlongArray a = jni_result_array(env, 2 * n + 1);
  {
    Writing w(env, a);
    if (jlong *out = w.elements()) {
      out[0] = jni_handle(r.uncovered);
      uint32_t at = 1;
      for (uint32_t i = 0; map && i < map->bucket_count; ++i) {
        if (!mvr::EntityTable::is_live(map, i)) continue;
        out[at++] = static_cast<jlong>(map->keys[i]);
        out[at++] = jni_handle(map->values[i]);
      }
    } else {
      mvr_sem_desc_free(r.uncovered);
      a = nullptr;
    }
  }
  uhash_free_MvrEntityTable(r.selected);
  return a;
}

// A handle list from a vector filled by fill(vector); the vector is released.
// A list of the taxonomy (`taxonomy`) that lost handles for want of memory,
// the vector's or the classification's that the walk ran first, is not the
// taxonomy's: OutOfMemoryError (the reasoner stays unclassified when it was
// the classification).
template <class Fill>
jlongArray handle_list(JNIEnv *env, Fill fill, bool taxonomy = false) {
  const mvr::MemoryWatch memory;
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  if (v) fill(v);
  if (taxonomy && memory.failed()) {
    vector_free_MvrEntityPtr(v);
    jni_throw_out_of_memory(env, "a taxonomy list");
    return nullptr;
  }
  jlongArray a = jni_vector_to_long_array(env, v);
  vector_free_MvrEntityPtr(v);
  return a;
}

// The description a native returns as a handle; NULL (exhausted memory) is
// OutOfMemoryError.
jlong new_description(JNIEnv *env, MvrSemDesc *d, const char *what) {
  if (!d) jni_throw_out_of_memory(env, what);
  return jni_handle(d);
}

// A pair list: a new array of 2n elements filled by walk(cursor). The walk
// normalizes entries as it goes, so it writes to a native buffer, copied into
// the array at the end; the array is never held while the engine works.
template <class Walk>
jlongArray pair_list(JNIEnv *env, uint32_t n, Walk walk) {
  jlongArray a = env->NewLongArray(static_cast<jsize>(2 * n));
  if (!a) {
    jni_throw_out_of_memory(env, "a pair list");
    return nullptr;
  }
  if (n == 0) return a;
  MvrJniLongBuffer pairs(2 * size_t{n});
  if (!pairs.data()) {
    env->DeleteLocalRef(a);
    jni_throw_out_of_memory(env, "a pair list");
    return nullptr;
  }
  MvrJniPairCursor cursor = {pairs.data(), pairs.data() + 2 * size_t{n}};
  walk(&cursor);
  env->SetLongArrayRegion(a, 0, static_cast<jsize>(2 * n), pairs.data());
  return a;
}

// One native call as one request of the engine: when a normal form passed
// the size limit during it, the call gave its failure result, and
// NormalFormTooLargeException is thrown as it returns.
class Bounded {
 public:
  Bounded(JNIEnv *env, jlong r) : env_(env), kb_(kb(r)), scope_(kb_) {}
  ~Bounded() {
    if (kb_->failure.kind != MVR_FAILURE_NORMAL_FORM_TOO_LARGE) return;
    // The failure result the native already reported as exhausted memory
    // came from the limit: that is the exception to see.
    if (env_->ExceptionCheck()) env_->ExceptionClear();
    jni_throw_too_large(env_, kb_->failure);
  }
  Bounded(const Bounded &) = delete;
  Bounded &operator=(const Bounded &) = delete;

 private:
  JNIEnv *env_;
  MvrKb *kb_;
  mvr::RequestScope scope_;
};

// The services whose truth value or penalty cannot say "failed" record
// exhausted memory: OutOfMemoryError (the size limit is Bounded's).
void throw_if_out_of_memory(JNIEnv *env, jlong r, const char *what) {
  if (mvr_reasoner_last_failure(reasoner(r)).kind == MVR_FAILURE_OUT_OF_MEMORY) jni_throw_out_of_memory(env, what);
}

// Reasoner and individuals.

// A reasoner over the provider, which it frees; failed tells whether the
// provider failed while it was read (its exception is pending).
template <class Failed>
jlong alloc_from(JNIEnv *env, MvrAxiomProvider *provider, uint64_t max_normal_form_size, Failed failed) {
  if (!provider) return 0;
  MvrReasonerOptions options{};
  options.max_normal_form_size = max_normal_form_size;
  MvrReasoner *r = mvr_reasoner_alloc_with_options(provider, &options);
  bool provider_failed = failed(provider);
  mvr_axiom_provider_free(provider);
  if (provider_failed) {
    // The provider's exception is pending; what was built goes.
    mvr_reasoner_free(r);
    return 0;
  }
  const MvrFailure f = mvr_reasoner_alloc_failure();
  if (!r && f.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE) jni_throw_too_large(env, f);
  if (!r && f.kind == MVR_FAILURE_OUT_OF_MEMORY) jni_throw_out_of_memory(env, "the reasoner");
  return jni_handle(r);
}

jlong alloc_with(JNIEnv *env, jobject p, uint64_t max_normal_form_size) {
  return alloc_from(env, jni_axiom_provider_alloc(env, p), max_normal_form_size,
                    [](MvrAxiomProvider *provider) { return jni_provider_context(provider)->failed; });
}

jlong JNICALL alloc_packed(JNIEnv *env, jclass, jlongArray packed, jlong max_normal_form_size) {
  return alloc_from(env, jni_packed_provider_alloc(env, packed),
                    max_normal_form_size > 0 ? static_cast<uint64_t>(max_normal_form_size) : 0,
                    [](MvrAxiomProvider *) { return false; });
}

jlong JNICALL alloc(JNIEnv *env, jclass, jobject p) { return alloc_with(env, p, 0); }

jlong JNICALL alloc_bounded(JNIEnv *env, jclass, jobject p, jlong max_normal_form_size) {
  return alloc_with(env, p, max_normal_form_size > 0 ? static_cast<uint64_t>(max_normal_form_size) : 0);
}

void JNICALL free_reasoner(JNIEnv *, jclass, jlong r) { mvr_reasoner_free(reasoner(r)); }

void JNICALL load_individual(JNIEnv *, jclass, jlong r, jlong i, jlong d, jlong t) {
  mvr_kb_load_individual(kb(r), entity(i), desc(d), type_bits(t));
}

void JNICALL load_individuals(JNIEnv *env, jclass, jlong r, jobject p, jlong t) {
  MvrAxiomProvider *provider = jni_axiom_provider_alloc(env, p);
  if (!provider) return;
  mvr_kb_load_individuals(kb(r), provider, type_bits(t));
  MvrJniProviderContext *c = jni_provider_context(provider);
  if (c->failed && c->described_individuals) {
    // The provider's exception is pending; the individuals this call loaded go.
    for (uint32_t i = 0; i < c->described_individuals->count; ++i)
      mvr_kb_unload_individual(kb(r), c->described_individuals->storage[i]);
  }
  mvr_axiom_provider_free(provider);
}

void JNICALL tell_individual_type(JNIEnv *, jclass, jlong r, jlong i, jlong t) {
  mvr_kb_tell_individual_type(kb(r), entity(i), type_bits(t));
}

void JNICALL unload_individual(JNIEnv *, jclass, jlong r, jlong i) { mvr_kb_unload_individual(kb(r), entity(i)); }

// Whole or nothing done: room for the list (the vector's and the Java
// array) is had before anything is unloaded, so OutOfMemoryError means every
// individual is still loaded, and once unloading starts nothing can fail.
// Throwing after the unloading instead would lose which ones went.
jlongArray JNICALL unload_individuals(JNIEnv *env, jclass, jlong r, jlong t) {
  MvrKb *base = kb(r);
  const uint8_t mask = type_bits(t);
  const uint32_t n = mvr_kb_get_individuals_count(base, mask);
  if (n == 0) return nullptr;
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  if (!v || vector_reserve_capacity_MvrEntityPtr(v, n) != 0) {
    vector_free_MvrEntityPtr(v);
    jni_throw_out_of_memory(env, "the list of unloaded individuals");
    return nullptr;
  }
  jlongArray a = jni_result_array(env, n);  // null with OutOfMemoryError pending
  if (a) {
    mvr_kb_unload_individuals(base, mask, v);
    env->SetLongArrayRegion(a, 0, static_cast<jsize>(v->count), reinterpret_cast<const jlong *>(v->storage));
  }
  vector_free_MvrEntityPtr(v);
  return a;
}

jlongArray JNICALL get_tbox(JNIEnv *env, jclass, jlong r) {
  Bounded bounded(env, r);
  return pair_list(env, mvr_kb_get_tbox_size(kb(r)), [&](MvrJniPairCursor *cursor) {
    const MvrTBoxIterator iterator = {cursor, jni_write_pair};
    mvr_kb_iterate_tbox(kb(r), &iterator);
  });
}

jlongArray JNICALL get_abox(JNIEnv *env, jclass, jlong r) {
  Bounded bounded(env, r);
  return pair_list(env, mvr_kb_get_abox_size(kb(r)), [&](MvrJniPairCursor *cursor) {
    const MvrABoxIterator iterator = {cursor, jni_write_individual_pair};
    mvr_kb_iterate_abox(kb(r), &iterator);
  });
}

jlongArray JNICALL get_individuals(JNIEnv *env, jclass, jlong r, jlong t) {
  Bounded bounded(env, r);
  return pair_list(env, mvr_kb_get_individuals_count(kb(r), type_bits(t)), [&](MvrJniPairCursor *cursor) {
    const MvrABoxIterator iterator = {cursor, jni_write_individual_pair};
    mvr_kb_iterate_individuals_type(kb(r), type_bits(t), &iterator);
  });
}

jlong JNICALL class_get_desc(JNIEnv *env, jclass, jlong r, jlong c) {
  Bounded bounded(env, r);
  return jni_handle(mvr_kb_normalized_concept(kb(r), entity(c)));
}

jlong JNICALL individual_get_desc(JNIEnv *env, jclass, jlong r, jlong i) {
  Bounded bounded(env, r);
  return jni_handle(mvr_kb_normalized_individual(kb(r), entity(i)));
}

// Classification.

// An interrupted classification throws CancellationException; one that
// failed otherwise (exhausted memory, or the size limit) leaves the reasoner
// unclassified: OutOfMemoryError.
void JNICALL classify(JNIEnv *env, jclass, jlong r) {
  Bounded bounded(env, r);
  mvr_reasoner_classify(reasoner(r));
  if (mvr_reasoner_last_failure(reasoner(r)).kind == MVR_FAILURE_INTERRUPTED)
    jni_throw_new(env, "java/util/concurrent/CancellationException", "the classification was interrupted");
  else if (!mvr_reasoner_is_classified(reasoner(r)))
    jni_throw_out_of_memory(env, "the classification");
}

// Only sets the reasoner's flag: safe from any thread, without the Java lock.
void JNICALL interrupt(JNIEnv *, jclass, jlong r) { mvr_reasoner_interrupt(reasoner(r)); }

jboolean JNICALL is_classified(JNIEnv *, jclass, jlong r) { return mvr_reasoner_is_classified(reasoner(r)); }

jboolean JNICALL is_coherent(JNIEnv *env, jclass, jlong r) {
  Bounded bounded(env, r);
  int32_t coherence = mvr_reasoner_coherence(reasoner(r));
  if (coherence < 0) jni_throw_out_of_memory(env, "the coherence run");
  return coherence == 1;
}

// Descriptions and concepts.

void JNICALL desc_normalize(JNIEnv *env, jclass, jlong r, jlong d) {
  Bounded bounded(env, r);
  mvr_kb_sem_desc_normalize(kb(r), desc(d));
}

void JNICALL desc_fold(JNIEnv *env, jclass, jlong r, jlong d) {
  Bounded bounded(env, r);
  mvr_kb_sem_desc_fold(kb(r), desc(d));
}

jboolean JNICALL desc_is_satisfiable(JNIEnv *, jclass, jlong r, jlong d) {
  return mvr_reasoner_sem_desc_is_satisfiable(reasoner(r), desc(d));
}

jboolean JNICALL desc_subsumes(JNIEnv *, jclass, jlong r, jlong d1, jlong d2) {
  return mvr_reasoner_sem_desc_subsumes(reasoner(r), desc(d1), desc(d2));
}

jboolean JNICALL class_is_satisfiable(JNIEnv *env, jclass, jlong r, jlong c) {
  Bounded bounded(env, r);
  bool answer = mvr_reasoner_concept_is_satisfiable(reasoner(r), entity(c));
  throw_if_out_of_memory(env, r, "the satisfiability");
  return answer;
}

jboolean JNICALL class_subsumes(JNIEnv *env, jclass, jlong r, jlong c1, jlong c2) {
  Bounded bounded(env, r);
  bool answer = mvr_reasoner_concept_subsumes(reasoner(r), entity(c1), entity(c2));
  throw_if_out_of_memory(env, r, "the subsumption");
  return answer;
}

jlongArray JNICALL get_sub_classes(JNIEnv *env, jclass, jlong r, jlong c, jboolean direct) {
  Bounded bounded(env, r);
  return handle_list(env, [&](MvrEntityPtrVector *v) {
    const MvrEntityIterator iterator = {v, jni_collect_handle};
    mvr_reasoner_iterate_subsumed(reasoner(r), entity(c), !direct, &iterator);
  }, true);
}

jlongArray JNICALL get_super_classes(JNIEnv *env, jclass, jlong r, jlong c, jboolean direct) {
  Bounded bounded(env, r);
  return handle_list(env, [&](MvrEntityPtrVector *v) {
    const MvrEntityIterator iterator = {v, jni_collect_handle};
    mvr_reasoner_iterate_subsumers(reasoner(r), entity(c), !direct, &iterator);
  }, true);
}

jlongArray JNICALL equivalent_classes(JNIEnv *env, jclass, jlong r, jlong c) {
  Bounded bounded(env, r);
  return handle_list(env, [&](MvrEntityPtrVector *v) {
    const MvrEntityIterator iterator = {v, jni_collect_handle};
    mvr_reasoner_iterate_equivalents(reasoner(r), entity(c), &iterator);
  }, true);
}

// Individuals' services.

jboolean JNICALL individual_is_consistent(JNIEnv *env, jclass, jlong r, jlong i) {
  Bounded bounded(env, r);
  bool answer = mvr_reasoner_individual_is_consistent(reasoner(r), entity(i));
  throw_if_out_of_memory(env, r, "the consistency");
  return answer;
}

jboolean JNICALL individual_subsumes(JNIEnv *env, jclass, jlong r, jlong i1, jlong i2) {
  Bounded bounded(env, r);
  bool answer = mvr_reasoner_individual_subsumes(reasoner(r), entity(i1), entity(i2));
  throw_if_out_of_memory(env, r, "the subsumption");
  return answer;
}

jboolean JNICALL individual_is_instance(JNIEnv *env, jclass, jlong r, jlong i, jlong c) {
  Bounded bounded(env, r);
  bool answer = mvr_reasoner_individual_is_instance(reasoner(r), entity(i), entity(c));
  throw_if_out_of_memory(env, r, "the instance check");
  return answer;
}

jboolean JNICALL individual_is_compatible(JNIEnv *env, jclass, jlong r, jlong i1, jlong i2) {
  Bounded bounded(env, r);
  bool compatible = mvr_reasoner_individual_is_compatible(reasoner(r), entity(i1), entity(i2));
  throw_if_out_of_memory(env, r, "the compatibility");
  return compatible;
}

jlongArray JNICALL individual_abduction(JNIEnv *env, jclass, jlong r, jlong i1, jlong i2) {
  Bounded bounded(env, r);
  return abduction_array(env, mvr_reasoner_individual_abduce(reasoner(r), entity(i1), entity(i2)));
}

jlongArray JNICALL individual_bonus(JNIEnv *env, jclass, jlong r, jlong i1, jlong i2) {
  Bounded bounded(env, r);
  return abduction_array(env, mvr_reasoner_individual_bonus(reasoner(r), entity(i1), entity(i2)));
}

jlongArray JNICALL individual_contraction(JNIEnv *env, jclass, jlong r, jlong i1, jlong i2) {
  Bounded bounded(env, r);
  return contraction_array(env, mvr_reasoner_individual_contract(reasoner(r), entity(i1), entity(i2)));
}

jlongArray JNICALL individual_covering(JNIEnv *env, jclass, jlong r, jlong i) {
  Bounded bounded(env, r);
  return covering_array(env, mvr_reasoner_individual_covering(reasoner(r), entity(i)));
}

jlong JNICALL individual_difference(JNIEnv *env, jclass, jlong r, jlong i1, jlong i2) {
  Bounded bounded(env, r);
  return new_description(env, mvr_reasoner_individual_difference(reasoner(r), entity(i1), entity(i2)), "the difference");
}

jdouble JNICALL individual_max_penalty(JNIEnv *env, jclass, jlong r, jlong i) {
  Bounded bounded(env, r);
  double penalty = mvr_reasoner_individual_max_penalty(reasoner(r), entity(i));
  throw_if_out_of_memory(env, r, "the maximum penalty");
  return penalty;
}

// Descriptions' matchmaking.

jboolean JNICALL desc_is_compatible(JNIEnv *, jclass, jlong r, jlong d1, jlong d2) {
  return mvr_reasoner_sem_desc_is_compatible(reasoner(r), desc(d1), desc(d2));
}

jlongArray JNICALL desc_abduction(JNIEnv *env, jclass, jlong d1, jlong d2) {
  return abduction_array(env, mvr_sem_desc_abduce(desc(d1), desc(d2)));
}

jlongArray JNICALL desc_bonus(JNIEnv *env, jclass, jlong r, jlong d1, jlong d2) {
  Bounded bounded(env, r);
  return abduction_array(env, mvr_sem_desc_bonus(desc(d1), desc(d2), reasoner(r)));
}

jlongArray JNICALL desc_contraction(JNIEnv *env, jclass, jlong r, jlong d1, jlong d2) {
  Bounded bounded(env, r);
  return contraction_array(env, mvr_reasoner_sem_desc_contract(reasoner(r), desc(d1), desc(d2)));
}

jlongArray JNICALL desc_covering(JNIEnv *env, jclass, jlong r, jlong d) {
  Bounded bounded(env, r);
  return covering_array(env, mvr_reasoner_sem_desc_covering(reasoner(r), desc(d)));
}

jlong JNICALL desc_difference(JNIEnv *env, jclass, jlong r, jlong d1, jlong d2) {
  Bounded bounded(env, r);
  return new_description(env, mvr_sem_desc_difference(desc(d1), desc(d2), reasoner(r)), "the difference");
}

jdouble JNICALL desc_max_penalty(JNIEnv *, jclass, jlong d) { return mvr_sem_desc_abduction_max_penalty(desc(d)); }

const JNINativeMethod kMethods[] = {
    jni_native("nAlloc", "(Lcom/velqor/marvolt/AxiomProvider;)J", alloc),
    jni_native("nAllocBounded", "(Lcom/velqor/marvolt/AxiomProvider;J)J", alloc_bounded),
    jni_native("nAllocPacked", "([JJ)J", alloc_packed),
    jni_native("nFree", "(J)V", free_reasoner),
    jni_native("nLoadIndividual", "(JJJJ)V", load_individual),
    jni_native("nLoadIndividuals", "(JLcom/velqor/marvolt/AxiomProvider;J)V", load_individuals),
    jni_native("nTellIndividualType", "(JJJ)V", tell_individual_type),
    jni_native("nUnloadIndividual", "(JJ)V", unload_individual),
    jni_native("nUnloadIndividuals", "(JJ)[J", unload_individuals),
    jni_native("nGetTBox", "(J)[J", get_tbox),
    jni_native("nGetABox", "(J)[J", get_abox),
    jni_native("nGetIndividuals", "(JJ)[J", get_individuals),
    jni_native("nClassGetDesc", "(JJ)J", class_get_desc),
    jni_native("nIndividualGetDesc", "(JJ)J", individual_get_desc),
    jni_native("nClassify", "(J)V", classify),
    jni_native("nInterrupt", "(J)V", interrupt),
    jni_native("nIsClassified", "(J)Z", is_classified),
    jni_native("nIsCoherent", "(J)Z", is_coherent),
    jni_native("nDescNormalize", "(JJ)V", desc_normalize),
    jni_native("nDescFold", "(JJ)V", desc_fold),
    jni_native("nDescIsSatisfiable", "(JJ)Z", desc_is_satisfiable),
    jni_native("nDescSubsumes", "(JJJ)Z", desc_subsumes),
    jni_native("nClassIsSatisfiable", "(JJ)Z", class_is_satisfiable),
    jni_native("nClassSubsumes", "(JJJ)Z", class_subsumes),
    jni_native("nGetSubClasses", "(JJZ)[J", get_sub_classes),
    jni_native("nGetSuperClasses", "(JJZ)[J", get_super_classes),
    jni_native("nEquivalentClasses", "(JJ)[J", equivalent_classes),
    jni_native("nIndividualIsConsistent", "(JJ)Z", individual_is_consistent),
    jni_native("nIndividualSubsumes", "(JJJ)Z", individual_subsumes),
    jni_native("nIndividualIsInstance", "(JJJ)Z", individual_is_instance),
    jni_native("nIndividualIsCompatible", "(JJJ)Z", individual_is_compatible),
    jni_native("nIndividualAbduction", "(JJJ)[J", individual_abduction),
    jni_native("nIndividualBonus", "(JJJ)[J", individual_bonus),
    jni_native("nIndividualContraction", "(JJJ)[J", individual_contraction),
    jni_native("nIndividualCovering", "(JJ)[J", individual_covering),
    jni_native("nIndividualDifference", "(JJJ)J", individual_difference),
    jni_native("nIndividualMaxPenalty", "(JJ)D", individual_max_penalty),
    jni_native("nDescIsCompatible", "(JJJ)Z", desc_is_compatible),
    jni_native("nDescAbduction", "(JJ)[J", desc_abduction),
    jni_native("nDescBonus", "(JJJ)[J", desc_bonus),
    jni_native("nDescContraction", "(JJJ)[J", desc_contraction),
    jni_native("nDescCovering", "(JJ)[J", desc_covering),
    jni_native("nDescDifference", "(JJJ)J", desc_difference),
    jni_native("nDescMaxPenalty", "(J)D", desc_max_penalty),
    jni_native("nRank", "(JJJ[JJJJ)[J", jni_rank),
};

}  // namespace

const MvrJniNativeTable jni_reasoner_natives = {"com/velqor/marvolt/Reasoner", kMethods,
                                                sizeof kMethods / sizeof kMethods[0]};
