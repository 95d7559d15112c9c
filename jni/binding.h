// The Java binding's internals: the members of the Java classes native code
// uses, the Java-backed axiom provider, result arrays, and the natives'
// registration tables.
//
// Every call into Java is followed by an exception check; a function that
// leaves an exception pending says so, and its caller returns to Java at once
// without calling further JNI functions (other than releases and deletions).
#pragma once

#include <jni.h>

#include <cstddef>

#include "marvolt.h"

namespace mvr {
enum class DescKind : uint8_t;
}

// Classes, fields and methods of the Java side, resolved once by JNI_OnLoad
// and read-only afterwards.
struct MvrJniMembers {
  JavaVM *vm;
  jclass axiom_provider;
  jfieldID vocabulary_ptrs;
  jmethodID get_atomic_concept_ptrs;
  jmethodID get_concept_description;
  jmethodID get_individual_ptrs;
  jmethodID get_individual_description;
  jclass sem_desc;
  jfieldID entity_ptr;
  jfieldID equivalent_to_expression;
  jfieldID named_equivalences;
  jfieldID told_subsumers;
  jfieldID atomics;
  jfieldID negated;
  jfieldID gt_roles;
  jfieldID lt_roles;
  jfieldID uv_roles;
  jclass string_provider;
  jmethodID get_string;
  jmethodID get_short_string;
};

extern MvrJniMembers jni_members;

// Fills `jni_members`. On a missing class or member returns false with the Java
// error (NoClassDefFoundError, NoSuchFieldError, NoSuchMethodError) pending and
// no global reference left behind.
bool jni_resolve_members(JavaVM *vm, JNIEnv *env);
// Drops the global references jni_resolve_members made; safe with an exception
// pending.
void jni_release_members(JNIEnv *env);

// Throws a new exception of the named class with the message (printf style).
void jni_throw_new(JNIEnv *env, const char *class_name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Makes sure an exception is pending after a JNI allocation returned null.
void jni_throw_out_of_memory(JNIEnv *env, const char *what);
// Throws com.velqor.marvolt.NormalFormTooLargeException for a failure of that
// kind, unless an exception is pending already.
void jni_throw_too_large(JNIEnv *env, const MvrFailure &failure);

// The context of a Java-backed axiom provider. The first four fields are the
// provider's; the rest records a failure and what the provider handed out, so
// that the native that created it can undo the work.
struct MvrJniProviderContext {
  JNIEnv *env;
  jobject provider;  // local reference of the creating native call
  MvrEntityPtr top;
  MvrEntityPtr bottom;
  // Set when a call into Java threw or returned what the library cannot use;
  // the exception stays pending and no further Java call is made.
  bool failed;
  // Individuals whose descriptions were asked for, in order.
  MvrEntityPtrVector *described_individuals;
};

// A new provider backed by the Java AxiomProvider object; its context is a
// MvrJniProviderContext. NULL with an exception pending when the object or its
// vocabulary is unusable, NULL without one when memory runs out.
MvrAxiomProvider *jni_axiom_provider_alloc(JNIEnv *env, jobject provider);
// The context of a provider made by jni_axiom_provider_alloc.
MvrJniProviderContext *jni_provider_context(const MvrAxiomProvider *provider);

// A new provider over a terminology packed into one array (the layout
// PackedTerminology documents on the Java side), which it copies, so the array
// need not outlive the call. The layout is checked whole first: NULL with
// IllegalArgumentException pending when it is malformed (a count past the
// end, a filler nested deeper than 1000, elements left over, top equal to
// bottom), NULL with OutOfMemoryError pending when memory runs out. Its
// callbacks never fail.
MvrAxiomProvider *jni_packed_provider_alloc(JNIEnv *env, jlongArray packed);

// Adds the handles e[0..n) to d, which holds none of that kind yet, once each
// and in order (add_one adds one handle of the kind).
void jni_add_handles(MvrSemDesc *d, mvr::DescKind kind, bool (*add_one)(MvrSemDesc *, MvrEntityPtr),
                     const jlong *e, jsize n);
// Puts the filler under the role in d, which takes the filler over.
void jni_add_filler(MvrSemDesc *d, MvrEntityPtr role, MvrSemDesc *filler);

// A new description converted from a Java SemDesc, or NULL: with an exception
// pending when the object is unusable, without one when memory runs out.
MvrSemDesc *jni_sem_desc_from_object(JNIEnv *env, jobject object);
// A new vector of the array's elements; NULL for a null or empty array, and
// (with *failed set and an exception pending) when the elements cannot be
// read.
MvrEntityPtrVector *jni_long_array_to_vector(JNIEnv *env, jlongArray array, bool *failed);

// The result array of length n: null for 0; for 1 to 32 the one cached array
// of that length, created on first use; a new array above. Null with an
// OutOfMemoryError pending when it cannot be made.
jlongArray jni_result_array(JNIEnv *env, uint32_t n);
// Null for a null or empty vector, else jni_result_array(count) holding its
// elements in order.
jlongArray jni_vector_to_long_array(JNIEnv *env, const MvrEntityPtrVector *v);
// A native buffer of n longs, zeroed: on the stack up to kInline elements,
// from the engine's allocator above. Natives copy Java arrays through one
// (Get/SetLongArrayRegion) instead of holding the array's elements while the
// engine works, which would keep the garbage collector waiting for every
// other Java thread. data() is null when the memory cannot be had.
class MvrJniLongBuffer {
 public:
  explicit MvrJniLongBuffer(size_t n);
  ~MvrJniLongBuffer();
  MvrJniLongBuffer(const MvrJniLongBuffer &) = delete;
  MvrJniLongBuffer &operator=(const MvrJniLongBuffer &) = delete;
  jlong *data() const { return data_; }

 private:
  static constexpr size_t kInline = 64;
  jlong inline_[kInline];
  jlong *data_;
};

// Iteration callbacks: appends the handle to the vector (context); writes the
// pair at the cursor (context, an MvrJniPairCursor).
bool jni_collect_handle(void *vector, MvrEntityPtr handle);
struct MvrJniPairCursor {
  jlong *at;
  jlong *end;
};
bool jni_write_pair(void *cursor, MvrEntityPtr handle, const MvrSemDesc *description);
// The same for the individual walks, which also report the type.
bool jni_write_individual_pair(void *cursor, MvrEntityPtr handle, const MvrSemDesc *description, uint8_t type);

// Reasoner.nRank (natives_ranking.cpp): the ranking of offers for a request
// (a description, an individual or a concept, after `kind` 0, 1 or 2).
jlongArray JNICALL jni_rank(JNIEnv *env, jclass, jlong reasoner, jlong request, jlong kind, jlongArray offers,
                            jlong k, jlong threads, jlong flags);

// Registration tables, in registration order.
struct MvrJniNativeTable {
  const char *class_name;
  const JNINativeMethod *methods;
  jint count;
};
// One row of a registration table.
template <class F>
JNINativeMethod jni_native(const char *name, const char *signature, F *function) {
  return {const_cast<char *>(name), const_cast<char *>(signature), reinterpret_cast<void *>(function)};
}
extern const MvrJniNativeTable jni_reasoner_natives;
extern const MvrJniNativeTable jni_sem_desc_natives;
extern const MvrJniNativeTable jni_metadata_natives;

inline jlong jni_handle(const void *p) { return static_cast<jlong>(reinterpret_cast<uintptr_t>(p)); }
template <class T>
T *jni_pointer(jlong handle) {
  return reinterpret_cast<T *>(static_cast<uintptr_t>(handle));
}
