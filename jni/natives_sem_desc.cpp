// Natives of SemanticDescription: create, copy, read and extend descriptions.
#include "jni/binding.h"

namespace {

// Java keeps a description as a plain jlong, and this is the reverse of the jni_handle conversion
// in alloc and copy. The cast cannot tell what the number points to, so the caller must pass the
// handle of a MvrSemDesc.
MvrSemDesc *desc(jlong handle) { return jni_pointer<MvrSemDesc>(handle); }

// A new long[] of exactly n elements filled by fill(elements); null for n = 0.
template <class Fill>
jlongArray component_list(JNIEnv *env, uint32_t n, Fill fill) {
  // Null also comes back when an allocation fails, but then with an OutOfMemoryError pending,
  // which is how Java tells failure from an empty list.
  if (n == 0) return nullptr;
  jlongArray a = env->NewLongArray(static_cast<jsize>(n));
  if (!a) {
    jni_throw_out_of_memory(env, "a component list");
    return nullptr;
  }
  // Until the release below, the thread is in a critical region where it must not call other JNI
  // functions or block, so fill may only copy numbers.
  auto *elements = static_cast<jlong *>(env->GetPrimitiveArrayCritical(a, nullptr));
  if (!elements) {
    jni_throw_out_of_memory(env, "component list elements");
    return nullptr;
  }
  fill(elements);
  // Mode 0 writes the elements back if the virtual machine handed out a copy; JNI_ABORT would drop
  // them.
  env->ReleasePrimitiveArrayCritical(a, elements, 0);
  return a;
}

jlongArray handles(JNIEnv *env, const MvrEntityPtrVector *v) {
  uint32_t n = v ? v->count : 0;
  return component_list(env, n, [v, n](jlong *out) {
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<jlong>(v->storage[i]);
  });
}

// Flattens the entries into role, cardinality, role, cardinality. Entries (7, 3) and (9, 1) give 2
// * 2 = 4 elements: 7, 3, 9, 1.
jlongArray cardinality_pairs(JNIEnv *env, const MvrCardinalityRoleVector *v) {
  uint32_t n = v ? v->count : 0;
  return component_list(env, 2 * n, [v, n](jlong *out) {
    for (uint32_t i = 0; i < n; ++i) {
      out[2 * i] = static_cast<jlong>(v->storage[i].role);
      out[2 * i + 1] = static_cast<jlong>(static_cast<uint64_t>(v->storage[i].cardinality));
    }
  });
}

// The garbage collector does not follow a jlong, so a description made here or by copy lives until
// it is explicitly freed.
jlong JNICALL alloc(JNIEnv *, jclass) { return jni_handle(mvr_sem_desc_alloc()); }

void JNICALL free_desc(JNIEnv *, jclass, jlong d) { mvr_sem_desc_free(desc(d)); }

jlong JNICALL copy(JNIEnv *, jclass, jlong d) { return jni_handle(mvr_sem_desc_copy(desc(d))); }

jlongArray JNICALL get_atomics(JNIEnv *env, jclass, jlong d) { return handles(env, mvr_sem_desc_get_atoms(desc(d))); }

jlongArray JNICALL get_negated(JNIEnv *env, jclass, jlong d) { return handles(env, mvr_sem_desc_get_negs(desc(d))); }

jlongArray JNICALL get_gt_roles(JNIEnv *env, jclass, jlong d) {
  return cardinality_pairs(env, mvr_sem_desc_get_gts(desc(d)));
}

jlongArray JNICALL get_lt_roles(JNIEnv *env, jclass, jlong d) {
  return cardinality_pairs(env, mvr_sem_desc_get_lts(desc(d)));
}

// Same pair layout as cardinality_pairs, but the second element is the handle of the filler stored
// in the vector, not of a copy.
jlongArray JNICALL get_uv_roles(JNIEnv *env, jclass, jlong d) {
  const MvrUniversalRoleVector *v = mvr_sem_desc_get_uvs(desc(d));
  uint32_t n = v ? v->count : 0;
  return component_list(env, 2 * n, [v, n](jlong *out) {
    for (uint32_t i = 0; i < n; ++i) {
      out[2 * i] = static_cast<jlong>(v->storage[i].role);
      out[2 * i + 1] = jni_handle(v->storage[i].filler);
    }
  });
}

void JNICALL add_atomic(JNIEnv *, jclass, jlong d, jlong c) { mvr_sem_desc_add_atom(desc(d), static_cast<MvrEntityPtr>(c)); }

void JNICALL add_negated(JNIEnv *, jclass, jlong d, jlong c) { mvr_sem_desc_add_neg(desc(d), static_cast<MvrEntityPtr>(c)); }

// The count travels as a long because Java has no unsigned 32-bit type; 0 to 4294967295 pass
// unchanged.
void JNICALL add_gt_role(JNIEnv *, jclass, jlong d, jlong role, jlong n) {
  mvr_sem_desc_add_gt(desc(d), static_cast<MvrEntityPtr>(role), static_cast<uint32_t>(n));
}

void JNICALL add_lt_role(JNIEnv *, jclass, jlong d, jlong role, jlong n) {
  mvr_sem_desc_add_lt(desc(d), static_cast<MvrEntityPtr>(role), static_cast<uint32_t>(n));
}

// Role is an entity, while filler is a description handle. Both are jlong, so the compiler cannot
// catch swapped arguments.
void JNICALL add_uv_role(JNIEnv *, jclass, jlong d, jlong role, jlong filler) {
  mvr_sem_desc_add_uv(desc(d), static_cast<MvrEntityPtr>(role), desc(filler));
}

void JNICALL intersect(JNIEnv *, jclass, jlong d1, jlong d2) { mvr_sem_desc_add(desc(d1), desc(d2)); }

// Each signature lists the parameters after JNIEnv and jclass: "(JJJ)V" is d, role, n with no
// result. A name or signature the Java class does not declare as native makes RegisterNatives
// fail, and JNI_OnLoad with it.
const JNINativeMethod kMethods[] = {
    jni_native("nAlloc", "()J", alloc),
    jni_native("nFree", "(J)V", free_desc),
    jni_native("nCopy", "(J)J", copy),
    jni_native("nGetAtomics", "(J)[J", get_atomics),
    jni_native("nGetNegated", "(J)[J", get_negated),
    jni_native("nGetGtRoles", "(J)[J", get_gt_roles),
    jni_native("nGetLtRoles", "(J)[J", get_lt_roles),
    jni_native("nGetUvRoles", "(J)[J", get_uv_roles),
    jni_native("nAddAtomic", "(JJ)V", add_atomic),
    jni_native("nAddNegated", "(JJ)V", add_negated),
    jni_native("nAddGtRole", "(JJJ)V", add_gt_role),
    jni_native("nAddLtRole", "(JJJ)V", add_lt_role),
    jni_native("nAddUvRole", "(JJJ)V", add_uv_role),
    jni_native("nIntersect", "(JJ)V", intersect),
};

}  // namespace

// JNI_OnLoad looks the class up by this name and registers count methods; the count follows
// kMethods by itself.
const MvrJniNativeTable jni_sem_desc_natives = {"com/velqor/marvolt/SemanticDescription", kMethods,
                                                sizeof kMethods / sizeof kMethods[0]};
