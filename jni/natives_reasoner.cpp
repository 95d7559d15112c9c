// Natives of Reasoner: reasoners, individuals, taxonomy queries and
// matchmaking, with results as handles, truth values, penalties and arrays.
#include <cstring>

#include "jni/binding.h"

namespace {

MvrSemDesc *desc(jlong handle) { return jni_pointer<MvrSemDesc>(handle); }

jlong penalty_bits(double penalty) {
  jlong bits;
  std::memcpy(&bits, &penalty, sizeof bits);
  return bits;
}

// The shared array of length n filled with the values; null with an
// exception pending when it cannot be had.
jlongArray filled_result(JNIEnv *env, const jlong *values, uint32_t n) {
  jlongArray a = jni_result_array(env, n);
  if (!a) return nullptr;
  auto *elements = static_cast<jlong *>(env->GetPrimitiveArrayCritical(a, nullptr));
  if (!elements) {
    jni_throw_out_of_memory(env, "result elements");
    return nullptr;
  }
  std::memcpy(elements, values, n * sizeof(jlong));
  env->ReleasePrimitiveArrayCritical(a, elements, 0);
  return a;
}

jlongArray abduction_array(JNIEnv *env, MvrAbductionResult r) {
  const jlong values[2] = {jni_handle(r.hypothesis), penalty_bits(r.penalty)};
  return filled_result(env, values, 2);
}

jlongArray JNICALL desc_abduction(JNIEnv *env, jclass, jlong d1, jlong d2) {
  return abduction_array(env, mvr_sem_desc_abduce(desc(d1), desc(d2)));
}

jdouble JNICALL desc_max_penalty(JNIEnv *, jclass, jlong d) { return mvr_sem_desc_abduction_max_penalty(desc(d)); }

const JNINativeMethod kMethods[] = {
    jni_native("nDescAbduction", "(JJ)[J", desc_abduction),
    jni_native("nDescMaxPenalty", "(J)D", desc_max_penalty),
};

}  // namespace

const MvrJniNativeTable jni_reasoner_natives = {"com/velqor/marvolt/Reasoner", kMethods,
                                                sizeof kMethods / sizeof kMethods[0]};
