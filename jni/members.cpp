// The Java classes, fields and methods native code uses, resolved once.
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "jni/binding.h"

// Looks up the Java classes, fields and methods that native code uses and stores them in one
// shared struct, and throws the binding's Java exceptions. Resolution takes one class at a time:
// first a global reference, then the member IDs, which tables of rows write straight into the
// struct. The first failure stops it with the lookup's error pending, and releasing empties the
// struct again. The throw helpers look their exception class up on each call, so they work before
// resolution and after release.
MvrJniMembers jni_members;

namespace {

// A global reference to the named class; NULL with the lookup's error pending.
jclass global_class(JNIEnv *env, const char *name) {
  // FindClass gives a local reference, which dies when the native call returns. Only the global
  // one may be kept, and it also stops the class from being unloaded, which would invalidate its
  // field and method IDs.
  jclass local = env->FindClass(name);
  if (!local) return nullptr;
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (!global) jni_throw_out_of_memory(env, name);
  return global;
}

// Pairs a Java field with the address of the struct member that receives its ID.
struct FieldRow {
  jfieldID *id;
  const char *name;
  const char *signature;
};

struct MethodRow {
  jmethodID *id;
  const char *name;
  const char *signature;
};

// Taking the table by array reference lets N be deduced, so a row added to a table is resolved
// without a count to update.
template <size_t N>
bool resolve_fields(JNIEnv *env, jclass c, const FieldRow (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    *rows[i].id = env->GetFieldID(c, rows[i].name, rows[i].signature);
    // A failed lookup leaves a Java error pending, so no further lookup may run; IDs already
    // stored stay until the caller releases the members.
    if (!*rows[i].id) return false;
  }
  return true;
}

template <size_t N>
bool resolve_methods(JNIEnv *env, jclass c, const MethodRow (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    *rows[i].id = env->GetMethodID(c, rows[i].name, rows[i].signature);
    if (!*rows[i].id) return false;
  }
  return true;
}

}  // namespace

bool jni_resolve_members(JavaVM *vm, JNIEnv *env) {
  MvrJniMembers &m = jni_members;
  m.vm = vm;

  m.axiom_provider = global_class(env, "com/velqor/marvolt/AxiomProvider");
  if (!m.axiom_provider) return false;
  const FieldRow provider_fields[] = {{&m.vocabulary_ptrs, "vocabularyPtrs", "[J"}};
  const MethodRow provider_methods[] = {
      {&m.get_atomic_concept_ptrs, "getAtomicConceptPtrs", "()[J"},
      {&m.get_concept_description, "getConceptDescription", "(J)Lcom/velqor/marvolt/SemDesc;"},
      {&m.get_individual_ptrs, "getIndividualPtrs", "()[J"},
      {&m.get_individual_description, "getIndividualDescription", "(J)Lcom/velqor/marvolt/SemDesc;"},
  };
  if (!resolve_fields(env, m.axiom_provider, provider_fields) ||
      !resolve_methods(env, m.axiom_provider, provider_methods)) {
    jni_release_members(env);
    return false;
  }

  m.sem_desc = global_class(env, "com/velqor/marvolt/SemDesc");
  const FieldRow sem_desc_fields[] = {
      {&m.entity_ptr, "entityPtr", "J"},
      {&m.equivalent_to_expression, "equivalentToExpression", "Z"},
      {&m.named_equivalences, "namedEquivalences", "[J"},
      {&m.told_subsumers, "toldSubsumers", "[J"},
      {&m.atomics, "atomics", "[J"},
      {&m.negated, "negated", "[J"},
      {&m.gt_roles, "gtRoles", "[J"},
      {&m.lt_roles, "ltRoles", "[J"},
      {&m.uv_roles, "uvRoles", "[Lcom/velqor/marvolt/SemDesc;"},
  };
  // The null test must come first: it keeps the field lookups from running on a null class with an
  // error pending.
  if (!m.sem_desc || !resolve_fields(env, m.sem_desc, sem_desc_fields)) {
    jni_release_members(env);
    return false;
  }

  m.string_provider = global_class(env, "com/velqor/marvolt/StringProvider");
  const MethodRow string_methods[] = {
      {&m.get_string, "getString", "(J)Ljava/lang/String;"},
      {&m.get_short_string, "getShortString", "(J)Ljava/lang/String;"},
  };
  if (!m.string_provider || !resolve_methods(env, m.string_provider, string_methods)) {
    jni_release_members(env);
    return false;
  }
  return true;
}

void jni_release_members(JNIEnv *env) {
  MvrJniMembers &m = jni_members;
  for (jclass *c : {&m.axiom_provider, &m.sem_desc, &m.string_provider}) {
    if (*c) env->DeleteGlobalRef(*c);
  }
  // Clearing the references along with the IDs makes a second call a no-op.
  m = MvrJniMembers{};
}

void jni_throw_new(JNIEnv *env, const char *class_name, const char *format, ...) {
  // A longer message is cut to 255 characters plus the terminator.
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  jclass c = env->FindClass(class_name);
  if (!c) return;  // the lookup's own error is pending instead
  env->ThrowNew(c, message);
  env->DeleteLocalRef(c);
}

// NormalFormTooLargeException for the failure, unless an exception is
// pending already.
void jni_throw_too_large(JNIEnv *env, const MvrFailure &f) {
  // An exception already pending wins, and FindClass must not be called while there is one.
  if (env->ExceptionCheck()) return;
  jclass c = env->FindClass("com/velqor/marvolt/NormalFormTooLargeException");
  if (!c) return;  // the lookup's own error is pending instead
  // The constructor takes an int and three longs. NewObject is variadic, so the casts below must
  // match this signature exactly.
  jmethodID init = env->GetMethodID(c, "<init>", "(IJJJ)V");
  jobject e = init ? env->NewObject(c, init, static_cast<jint>(f.subject), static_cast<jlong>(f.entity),
                                    static_cast<jlong>(f.size), static_cast<jlong>(f.limit))
                   : nullptr;
  if (e) env->Throw(static_cast<jthrowable>(e));
  env->DeleteLocalRef(e);
  env->DeleteLocalRef(c);
}

void jni_throw_out_of_memory(JNIEnv *env, const char *what) {
  // NewLongArray throws its own error while NewGlobalRef may just return null; this check lets
  // callers treat both alike.
  if (env->ExceptionCheck()) return;
  jni_throw_new(env, "java/lang/OutOfMemoryError", "no memory for %s", what);
}
