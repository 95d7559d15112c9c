// The Java-backed axiom provider, and the conversion of Java SemDesc records
// and long[] arrays into descriptions and vectors.
//
// A call into Java that throws, or an answer the library cannot use, marks
// the provider failed with the Java exception pending. From then on the
// callbacks make no JNI call and answer with empty lists and empty
// descriptions, so the loading in progress runs to its end without touching
// Java; the native that created the provider then undoes it.
#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "jni/binding.h"

namespace {

// Deeper uvRoles nesting than this is taken for a cycle in the Java objects.
constexpr int kMaxNesting = 1000;

MvrJniProviderContext *context_of(void *context) { return static_cast<MvrJniProviderContext *>(context); }

// Runs read(elements, length) on a copy of the array's elements; read may do
// engine work, so the array itself is not held meanwhile. False with an
// exception pending when the copy cannot be had.
template <class Read>
bool read_elements(JNIEnv *env, jlongArray array, Read read) {
  jsize n = env->GetArrayLength(array);
  if (n == 0) return true;
  MvrJniLongBuffer elements(static_cast<size_t>(n));
  if (!elements.data()) {
    jni_throw_out_of_memory(env, "array elements");
    return false;
  }
  env->GetLongArrayRegion(array, 0, n, elements.data());
  read(static_cast<const jlong *>(elements.data()), n);
  return true;
}

// Reads one long[] field of a SemDesc and passes its elements to read; a null
// field reads nothing.
template <class Read>
bool read_array_field(JNIEnv *env, jobject object, jfieldID field, Read read) {
  auto array = static_cast<jlongArray>(env->GetObjectField(object, field));
  if (!array) return true;
  bool ok = read_elements(env, array, read);
  env->DeleteLocalRef(array);
  return ok;
}

MvrSemDesc *convert(JNIEnv *env, jobject object, int depth);

}  // namespace

// Adding one at a time searches what d holds for every handle, so past a few
// the repeats are found through a set instead and the new handles are
// appended; when the set cannot be had, one at a time it is.

void jni_add_handles(MvrSemDesc *d, mvr::DescKind kind, bool (*add_one)(MvrSemDesc *, MvrEntityPtr),
                     const jlong *e, jsize n) {
  constexpr jsize kSearched = 16;
  MvrEntityTable *seen = n > kSearched ? uhset_alloc_MvrEntityTable() : nullptr;
  if (seen && uhash_resize_MvrEntityTable(seen, static_cast<uint32_t>(n)) != 0) {
    uhash_free_MvrEntityTable(seen);
    seen = nullptr;
  }
  jsize i = 0;
  if (seen) {
    MvrEntityPtrVector *held = &mvr_sem_desc_ensure_component(d, kind)->handles;
    for (; i < n; ++i) {
      int32_t code = uhset_insert_MvrEntityTable(seen, static_cast<MvrEntityPtr>(e[i]), nullptr);
      if (code < 0) break;
      if (code == 1 && mvr::Vector<MvrEntityPtrVector>::push(held, static_cast<MvrEntityPtr>(e[i]))) break;
    }
    mvr::clear_marks(d, mvr::kBothMarks);
    uhash_free_MvrEntityTable(seen);
  }
  for (; i < n; ++i) add_one(d, static_cast<MvrEntityPtr>(e[i]));
}

// A role d does not restrict yet gets the filler as it is, without the copy
// mvr_sem_desc_add_uv makes (one per level would make converting a nest of
// depth n cost n^2 / 2); on a role d restricts already it merges as there.
void jni_add_filler(MvrSemDesc *d, MvrEntityPtr role, MvrSemDesc *filler) {
  const MvrSemDescComponent *c = mvr::component(d, mvr::DescKind::uvs);
  if (mvr_sem_desc_count(filler) > 0 && (!c || mvr::index_of_role(&c->universals, role) == MVR_NOT_FOUND)) {
    MvrUniversalRoleVector *v = &mvr_sem_desc_ensure_component(d, mvr::DescKind::uvs)->universals;
    if (!mvr::Vector<MvrUniversalRoleVector>::push(v, MvrUniversalRole{role, filler})) {
      mvr::clear_marks(d, mvr::kBothMarks);
      return;
    }
  }
  mvr_sem_desc_add_uv(d, role, filler);
  mvr_sem_desc_free(filler);
}

namespace {

bool add_universals(JNIEnv *env, MvrSemDesc *d, jobject object, int depth) {
  auto array = static_cast<jobjectArray>(env->GetObjectField(object, jni_members.uv_roles));
  if (!array) return true;
  bool ok = true;
  jsize n = env->GetArrayLength(array);
  for (jsize i = 0; ok && i < n; ++i) {
    // Each element converts in a frame of its own, so nesting does not pile
    // up local references.
    if (env->PushLocalFrame(8) < 0) {
      ok = false;
      break;
    }
    jobject element = env->GetObjectArrayElement(array, i);
    if (env->ExceptionCheck()) {
      ok = false;
    } else if (!element) {
      jni_throw_new(env, "java/lang/NullPointerException", "SemDesc.uvRoles[%d] is null", static_cast<int>(i));
      ok = false;
    } else {
      MvrEntityPtr role = static_cast<MvrEntityPtr>(env->GetLongField(element, jni_members.entity_ptr));
      if (MvrSemDesc *filler = convert(env, element, depth + 1)) {
        jni_add_filler(d, role, filler);
      } else {
        ok = !env->ExceptionCheck();  // no filler for want of memory: the restriction is lost
      }
    }
    env->PopLocalFrame(nullptr);
  }
  env->DeleteLocalRef(array);
  return ok;
}

MvrSemDesc *convert(JNIEnv *env, jobject object, int depth) {
  if (depth > kMaxNesting) {
    jni_throw_new(env, "java/lang/IllegalArgumentException",
                  "SemDesc.uvRoles nested deeper than %d (a cycle?)", kMaxNesting);
    return nullptr;
  }
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (!d) return nullptr;
  auto each = [d](mvr::DescKind kind, bool (*add)(MvrSemDesc *, MvrEntityPtr)) {
    return [d, kind, add](const jlong *e, jsize n) { jni_add_handles(d, kind, add, e, n); };
  };
  auto pairs = [d](bool (*add)(MvrSemDesc *, MvrEntityPtr, uint32_t)) {
    return [d, add](const jlong *e, jsize n) {
      for (jsize i = 0; i + 1 < n; i += 2) add(d, static_cast<MvrEntityPtr>(e[i]), static_cast<uint32_t>(e[i + 1]));
    };
  };
  bool ok = read_array_field(env, object, jni_members.atomics, each(mvr::DescKind::atoms, mvr_sem_desc_add_atom)) &&
            read_array_field(env, object, jni_members.negated, each(mvr::DescKind::negs, mvr_sem_desc_add_neg)) &&
            read_array_field(env, object, jni_members.gt_roles, pairs(mvr_sem_desc_add_gt)) &&
            read_array_field(env, object, jni_members.lt_roles, pairs(mvr_sem_desc_add_lt)) &&
            add_universals(env, d, object, depth);
  if (!ok) {
    mvr_sem_desc_free(d);
    return nullptr;
  }
  return d;
}

// Marks the provider failed when a Java exception is pending; true when it
// has failed (now or before).
bool failed(MvrJniProviderContext *c) {
  if (!c->failed && c->env->ExceptionCheck()) c->failed = true;
  return c->failed;
}

MvrVocabulary get_vocabulary(void *context) { return {context_of(context)->top, context_of(context)->bottom}; }

MvrEntityPtrVector *list_from(MvrJniProviderContext *c, jmethodID method) {
  if (c->failed) return nullptr;
  auto array = static_cast<jlongArray>(c->env->CallObjectMethod(c->provider, method));
  if (failed(c)) return nullptr;
  bool read_failed = false;
  MvrEntityPtrVector *v = jni_long_array_to_vector(c->env, array, &read_failed);
  c->env->DeleteLocalRef(array);
  if (read_failed) c->failed = true;
  return v;
}

MvrEntityPtrVector *get_concepts(void *context) {
  return list_from(context_of(context), jni_members.get_atomic_concept_ptrs);
}

MvrEntityPtrVector *get_individuals(void *context) {
  return list_from(context_of(context), jni_members.get_individual_ptrs);
}

// The SemDesc the method returns for the handle, or null (provider failed)
// when it throws or returns null.
jobject description_object(MvrJniProviderContext *c, jmethodID method, MvrEntityPtr handle, const char *what) {
  if (c->failed) return nullptr;
  jobject object = c->env->CallObjectMethod(c->provider, method, static_cast<jlong>(handle));
  if (failed(c)) return nullptr;
  if (!object) {
    jni_throw_new(c->env, "java/lang/NullPointerException", "AxiomProvider.%s(%lld) returned null", what,
                  static_cast<long long>(handle));
    c->failed = true;
  }
  return object;
}

// The converted description, or after a failure an empty one, so the loading
// in progress keeps a valid description.
MvrSemDesc *description_from(MvrJniProviderContext *c, jobject object) {
  MvrSemDesc *d = nullptr;
  if (object) {
    d = jni_sem_desc_from_object(c->env, object);
    c->env->DeleteLocalRef(object);
    failed(c);
  }
  if (!d && c->failed) d = mvr_sem_desc_alloc();
  return d;
}

MvrSemDesc *get_concept_description(void *context, MvrEntityPtr concept_ptr, MvrSubsumers *subsumers) {
  MvrJniProviderContext *c = context_of(context);
  JNIEnv *env = c->env;
  jobject object = description_object(c, jni_members.get_concept_description, concept_ptr, "getConceptDescription");
  if (object) {
    bool equivalent = env->GetBooleanField(object, jni_members.equivalent_to_expression);
    bool read_failed = false;
    auto equivalences = static_cast<jlongArray>(env->GetObjectField(object, jni_members.named_equivalences));
    MvrEntityPtrVector *named = jni_long_array_to_vector(env, equivalences, &read_failed);
    env->DeleteLocalRef(equivalences);
    MvrEntityPtrVector *told = nullptr;
    if (!read_failed) {
      auto subsumer_array = static_cast<jlongArray>(env->GetObjectField(object, jni_members.told_subsumers));
      told = jni_long_array_to_vector(env, subsumer_array, &read_failed);
      env->DeleteLocalRef(subsumer_array);
    }
    mvr_subsumers_populate(subsumers, told, named, equivalent);
    if (read_failed) {
      c->failed = true;
      env->DeleteLocalRef(object);
      object = nullptr;
    }
  }
  return description_from(c, object);
}

MvrSemDesc *get_individual_description(void *context, MvrEntityPtr individual) {
  MvrJniProviderContext *c = context_of(context);
  if (c->described_individuals) vector_push_MvrEntityPtr(c->described_individuals, individual);
  return description_from(
      c, description_object(c, jni_members.get_individual_description, individual, "getIndividualDescription"));
}

void free_context(void *context) {
  MvrJniProviderContext *c = context_of(context);
  vector_free_MvrEntityPtr(c->described_individuals);
  mvr::mem_free(c);
}

}  // namespace

MvrSemDesc *jni_sem_desc_from_object(JNIEnv *env, jobject object) { return convert(env, object, 0); }

MvrEntityPtrVector *jni_long_array_to_vector(JNIEnv *env, jlongArray array, bool *failed) {
  if (!array || env->GetArrayLength(array) == 0) return nullptr;
  // A list that cannot be held is a failure, not an empty list: the caller
  // would otherwise build a terminology without it.
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  bool appended = false;
  bool ok = v && read_elements(env, array, [v, &appended](const jlong *e, jsize count) {
              static_assert(sizeof(jlong) == sizeof(MvrEntityPtr));
              appended = vector_append_array_MvrEntityPtr(v, reinterpret_cast<const MvrEntityPtr *>(e),
                                                          static_cast<uint32_t>(count)) == 0;
            });
  if (ok && appended) return v;
  vector_free_MvrEntityPtr(v);
  if (!env->ExceptionCheck()) jni_throw_out_of_memory(env, "a handle list");
  *failed = true;
  return nullptr;
}

MvrAxiomProvider *jni_axiom_provider_alloc(JNIEnv *env, jobject provider) {
  if (!provider) {
    jni_throw_new(env, "java/lang/NullPointerException", "the AxiomProvider is null");
    return nullptr;
  }
  auto vocabulary = static_cast<jlongArray>(env->GetObjectField(provider, jni_members.vocabulary_ptrs));
  if (!vocabulary) {
    jni_throw_new(env, "java/lang/NullPointerException", "AxiomProvider.vocabularyPtrs is null");
    return nullptr;
  }
  jsize n = env->GetArrayLength(vocabulary);
  if (n < 2) {
    env->DeleteLocalRef(vocabulary);
    jni_throw_new(env, "java/lang/IllegalArgumentException",
                  "AxiomProvider.vocabularyPtrs has %d elements; it needs the top and bottom handles",
                  static_cast<int>(n));
    return nullptr;
  }
  MvrEntityPtr top = 0, bottom = 0;
  bool ok = read_elements(env, vocabulary, [&](const jlong *e, jsize) {
    top = static_cast<MvrEntityPtr>(e[0]);
    bottom = static_cast<MvrEntityPtr>(e[1]);
  });
  env->DeleteLocalRef(vocabulary);
  if (!ok) return nullptr;
  if (top == bottom) {
    jni_throw_new(env, "java/lang/IllegalArgumentException",
                  "AxiomProvider.vocabularyPtrs gives %lld as both top and bottom", static_cast<long long>(top));
    return nullptr;
  }

  auto *c = static_cast<MvrJniProviderContext *>(mvr::mem_alloc(sizeof(MvrJniProviderContext)));
  if (!c) return nullptr;
  *c = {env, provider, top, bottom, false, vector_alloc_MvrEntityPtr()};
  MvrAxiomProvider *p = mvr_axiom_provider_alloc(c, get_vocabulary, get_concepts, get_concept_description,
                                                 get_individuals, get_individual_description, free_context);
  if (!p) free_context(c);
  return p;
}

MvrJniProviderContext *jni_provider_context(const MvrAxiomProvider *provider) {
  return static_cast<MvrJniProviderContext *>(provider->context);
}
