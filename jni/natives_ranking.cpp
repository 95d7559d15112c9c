// Reasoner's ranking native: the best k offers for one request in one call.
// The offers come in through a native copy (no Java array is held while the
// engine ranks) and the result goes out as one new long[]:
//
//   [0] n >= 0, the offers returned; or -1 when the request is unknown (an
//       individual not loaded, a concept without an entry), or -2 when an
//       offer is not loaded, with [1] its position in the offers.
//   [1] whether descriptions follow (1) or not (0).
//   then n records of five: offer, status, and the bit patterns of the
//   missing, give-up and bonus penalties;
//   then, when descriptions follow, per offer missing, keep, give_up and bonus.
//
// A description is written as -1 when absent, else as its atoms, negated
// atoms, at-least and at-most restrictions (role, cardinality) and universal
// restrictions (role, filler written the same way), each list preceded by
// its length.
#include <cstring>

#include "containers/entity_table.h"
#include "jni/binding.h"
#include "kb/kb.h"

namespace {

constexpr jlong kRecord = 5;

enum RequestKind : jlong { kDescription = 0, kIndividual = 1, kConcept = 2 };

// The longs a description takes in the result.
size_t encoded_size(const MvrSemDesc *d) {
  if (!d) return 1;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d);
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  size_t n = 5;
  n += atoms ? atoms->count : 0;
  n += negs ? negs->count : 0;
  n += gts ? 2 * size_t{gts->count} : 0;
  n += lts ? 2 * size_t{lts->count} : 0;
  for (uint32_t i = 0; uvs && i < uvs->count; ++i) n += 1 + encoded_size(uvs->storage[i].filler);
  return n;
}

jlong *encode_handles(jlong *at, const MvrEntityPtrVector *v) {
  uint32_t n = v ? v->count : 0;
  *at++ = n;
  for (uint32_t i = 0; i < n; ++i) *at++ = static_cast<jlong>(v->storage[i]);
  return at;
}

jlong *encode_cardinalities(jlong *at, const MvrCardinalityRoleVector *v) {
  uint32_t n = v ? v->count : 0;
  *at++ = n;
  for (uint32_t i = 0; i < n; ++i) {
    *at++ = static_cast<jlong>(v->storage[i].role);
    *at++ = static_cast<jlong>(static_cast<uint64_t>(v->storage[i].cardinality));
  }
  return at;
}

jlong *encode(jlong *at, const MvrSemDesc *d) {
  if (!d) {
    *at++ = -1;
    return at;
  }
  at = encode_handles(at, mvr_sem_desc_get_atoms(d));
  at = encode_handles(at, mvr_sem_desc_get_negs(d));
  at = encode_cardinalities(at, mvr_sem_desc_get_gts(d));
  at = encode_cardinalities(at, mvr_sem_desc_get_lts(d));
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  uint32_t n = uvs ? uvs->count : 0;
  *at++ = n;
  for (uint32_t i = 0; i < n; ++i) {
    *at++ = static_cast<jlong>(uvs->storage[i].role);
    at = encode(at, uvs->storage[i].filler);
  }
  return at;
}

jlong bits(double penalty) {
  jlong b;
  std::memcpy(&b, &penalty, sizeof b);
  return b;
}

jlongArray new_array(JNIEnv *env, const jlong *values, size_t n) {
  jlongArray a = env->NewLongArray(static_cast<jsize>(n));
  if (!a) {
    jni_throw_out_of_memory(env, "a ranking");
    return nullptr;
  }
  env->SetLongArrayRegion(a, 0, static_cast<jsize>(n), values);
  return a;
}

jlongArray refusal(JNIEnv *env, jlong code, jlong position) {
  const jlong values[2] = {code, position};
  return new_array(env, values, 2);
}

// The ranking as the result array; null with an OutOfMemoryError pending
// when it cannot be made.
jlongArray ranking_array(JNIEnv *env, const MvrRanking *ranking, bool descriptions) {
  size_t n = 2 + kRecord * ranking->count;
  for (size_t i = 0; descriptions && i < ranking->count; ++i) {
    const MvrRankedOffer &o = ranking->offers[i];
    n += encoded_size(o.missing) + encoded_size(o.keep) + encoded_size(o.give_up) + encoded_size(o.bonus);
  }
  if (n > 0x7FFFFFFFu) {
    jni_throw_out_of_memory(env, "a ranking");
    return nullptr;
  }
  MvrJniLongBuffer out(n);
  if (!out.data()) {
    jni_throw_out_of_memory(env, "a ranking");
    return nullptr;
  }
  jlong *at = out.data();
  *at++ = static_cast<jlong>(ranking->count);
  *at++ = descriptions ? 1 : 0;
  for (size_t i = 0; i < ranking->count; ++i) {
    const MvrRankedOffer &o = ranking->offers[i];
    *at++ = static_cast<jlong>(o.offer);
    *at++ = o.status;
    *at++ = bits(o.missing_penalty);
    *at++ = bits(o.give_up_penalty);
    *at++ = bits(o.bonus_penalty);
  }
  for (size_t i = 0; descriptions && i < ranking->count; ++i) {
    const MvrRankedOffer &o = ranking->offers[i];
    at = encode(encode(encode(encode(at, o.missing), o.keep), o.give_up), o.bonus);
  }
  return new_array(env, out.data(), n);
}

// The position of the first offer that is not a loaded individual, or -1.
// A marketplace's table of individuals does not fit in cache, so each lookup
// prefetches the home bucket of the one kAhead places on.
jlong first_unloaded(const MvrKb *kb, const MvrEntityPtr *offers, jsize n) {
  constexpr jsize kAhead = 16;
  const MvrEntityTable *t = kb->individuals;
  const uint32_t mask = t->bucket_count - 1;
  for (jsize i = 0; i < n; ++i) {
    if (i + kAhead < n && t->bucket_count > 0) {
      uint32_t b = mvr::handle_hash(offers[i + kAhead]) & mask;
      __builtin_prefetch(&t->keys[b]);
      __builtin_prefetch(&t->flags[b / 16]);
    }
    if (mvr::EntityTable::find(t, offers[i]) == MVR_NOT_FOUND) return i;
  }
  return -1;
}

}  // namespace

jlongArray JNICALL jni_rank(JNIEnv *env, jclass, jlong r, jlong request, jlong kind, jlongArray offers, jlong k,
                            jlong threads, jlong flags) {
  auto *reasoner = jni_pointer<MvrReasoner>(r);
  MvrKb *kb = mvr_reasoner_get_kb(reasoner);
  // The request's or an offer's normal form past the size limit fails the
  // ranking with NormalFormTooLargeException.
  mvr::RequestScope scope(kb);
  const jsize count = offers ? env->GetArrayLength(offers) : 0;
  MvrJniLongBuffer handles(static_cast<size_t>(count));
  if (!handles.data()) {
    jni_throw_out_of_memory(env, "the offers of a ranking");
    return nullptr;
  }
  if (count > 0) env->GetLongArrayRegion(offers, 0, count, handles.data());
  // jlong and MvrEntityPtr are the signed and unsigned 64-bit types, which
  // may alias each other.
  const auto *list = reinterpret_cast<const MvrEntityPtr *>(handles.data());

  const MvrSemDesc *form = nullptr;
  if (kind == kConcept) {
    form = mvr_kb_normalized_concept(kb, static_cast<MvrEntityPtr>(request));
    if (!form && kb->failure.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE) {
      jni_throw_too_large(env, kb->failure);
      return nullptr;
    }
    if (!form) return refusal(env, -1, 0);
  } else if (kind == kIndividual) {
    if (!mvr_kb_find_individual(kb, static_cast<MvrEntityPtr>(request))) return refusal(env, -1, 0);
  } else {
    form = jni_pointer<MvrSemDesc>(request);
  }
  if (jlong unloaded = first_unloaded(kb, list, count); unloaded >= 0) return refusal(env, -2, unloaded);

  const MvrRankOptions options{static_cast<uint32_t>(k), static_cast<uint32_t>(threads),
                               static_cast<uint32_t>(flags)};
  // A list of no offers is still a list: an empty buffer's data is never NULL.
  MvrRanking *ranking =
      kind == kIndividual
          ? mvr_reasoner_individual_rank(reasoner, static_cast<MvrEntityPtr>(request), list, count, 0, &options)
          : mvr_reasoner_rank(reasoner, form, list, count, 0, &options);
  if (!ranking && kb->failure.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE) {
    jni_throw_too_large(env, kb->failure);
    return nullptr;
  }
  if (!ranking) {
    if (mvr_reasoner_last_failure(reasoner).kind == MVR_FAILURE_INTERRUPTED)
      jni_throw_new(env, "java/util/concurrent/CancellationException", "the ranking was interrupted");
    else
      jni_throw_out_of_memory(env, "a ranking");
    return nullptr;
  }
  jlongArray a = ranking_array(env, ranking, options.flags & (MVR_RANK_EXPLAIN | MVR_RANK_BONUS));
  mvr_ranking_free(ranking);
  return a;
}
