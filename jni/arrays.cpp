// Result arrays: one cached long[] per length 1 to 32, shared by every native
// result of that length, and the helpers that fill them.
#include "containers/alloc.h"
#include "jni/binding.h"

namespace {

constexpr uint32_t kCachedLengths = 32;

// Slot n holds the global reference of the cached array of length n.
jlongArray cache[kCachedLengths + 1];

jlongArray new_long_array(JNIEnv *env, uint32_t n) {
  jlongArray a = env->NewLongArray(static_cast<jsize>(n));
  if (!a) jni_throw_out_of_memory(env, "a result array");
  return a;
}

}  // namespace

jlongArray jni_result_array(JNIEnv *env, uint32_t n) {
  if (n == 0) return nullptr;
  if (n > kCachedLengths) return new_long_array(env, n);
  if (cache[n]) return cache[n];
  jlongArray local = new_long_array(env, n);
  if (!local) return nullptr;
  jlongArray global = static_cast<jlongArray>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (!global) {
    jni_throw_out_of_memory(env, "a result array");
    return nullptr;
  }
  cache[n] = global;
  return global;
}

MvrJniLongBuffer::MvrJniLongBuffer(size_t n) : inline_{}, data_(inline_) {
  if (n > kInline) data_ = static_cast<jlong *>(mvr::mem_calloc(n, sizeof(jlong)));
}

MvrJniLongBuffer::~MvrJniLongBuffer() {
  if (data_ != inline_) mvr::mem_free(data_);
}

jlongArray jni_vector_to_long_array(JNIEnv *env, const MvrEntityPtrVector *v) {
  if (!v || v->count == 0) return nullptr;
  jlongArray a = jni_result_array(env, v->count);
  if (!a) return nullptr;
  auto *elements = static_cast<jlong *>(env->GetPrimitiveArrayCritical(a, nullptr));
  if (!elements) {
    jni_throw_out_of_memory(env, "result elements");
    return nullptr;
  }
  for (uint32_t i = 0; i < v->count; ++i) elements[i] = static_cast<jlong>(v->storage[i]);
  env->ReleasePrimitiveArrayCritical(a, elements, 0);
  return a;
}

bool jni_collect_handle(void *vector, MvrEntityPtr handle) {
  vector_push_MvrEntityPtr(static_cast<MvrEntityPtrVector *>(vector), handle);
  return true;
}

bool jni_write_pair(void *cursor, MvrEntityPtr handle, const MvrSemDesc *description) {
  auto *c = static_cast<MvrJniPairCursor *>(cursor);
  // The array was sized from the entry count; never write past it.
  if (c->end - c->at < 2) return false;
  c->at[0] = static_cast<jlong>(handle);
  c->at[1] = jni_handle(description);
  c->at += 2;
  return true;
}

bool jni_write_individual_pair(void *cursor, MvrEntityPtr handle, const MvrSemDesc *description, uint8_t) {
  return jni_write_pair(cursor, handle, description);
}
