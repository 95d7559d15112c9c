// An axiom provider over a terminology packed into one long[]: the whole
// terminology crosses into the library in one array, where the Java-backed
// provider makes a call into Java and a dozen field reads per concept.
//
// Layout, every element a long:
//   terminology := top bottom n concept*n m individual*m
//   concept     := handle flags k told*k e equivalent*e description
//                  (flags bit 0: defined by its description)
//   individual  := handle description
//   description := a atom*a b negated*b c (role cardinality)*c
//                  d (role cardinality)*d u (role description)*u
// The layout is checked whole before the provider is made, so its callbacks
// read without checks and never fail.
#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "jni/binding.h"

namespace {

constexpr int kMaxNesting = 1000;

struct Packed {
  jlong *data;
  size_t size;
  MvrEntityPtr top;
  MvrEntityPtr bottom;
  MvrEntityPtrVector *concepts;     // in the array's order
  MvrEntityPtrVector *individuals;  // in the array's order
  MvrEntityTable *offsets;          // concept handle -> 1 + offset of its record
  MvrEntityTable *individual_offsets;
};

Packed *packed_of(void *context) { return static_cast<Packed *>(context); }

// Reads a count at pos that `width` elements per item must fit after it; -1
// when it is negative or runs past the end.
int64_t count_at(const Packed &p, size_t pos, size_t width) {
  if (pos >= p.size) return -1;
  jlong n = p.data[pos];
  if (n < 0 || static_cast<uint64_t>(n) > (p.size - pos - 1) / width) return -1;
  return n;
}

// The position after the description at pos, or 0 when it is malformed
// (no description ends at 0: every one has five counts).
size_t check_description(const Packed &p, size_t pos, int depth) {
  if (depth > kMaxNesting) return 0;
  for (size_t width : {1, 1, 2, 2}) {
    int64_t n = count_at(p, pos, width);
    if (n < 0) return 0;
    pos += 1 + static_cast<size_t>(n) * width;
  }
  int64_t u = count_at(p, pos, 2);
  if (u < 0) return 0;
  pos += 1;
  for (int64_t i = 0; i < u; ++i) {
    if (pos >= p.size) return 0;
    pos = check_description(p, pos + 1, depth + 1);
    if (pos == 0) return 0;
  }
  return pos;
}

// The handle lists of a concept record: k told subsumers, then e named equivalences.
size_t check_list(const Packed &p, size_t pos) {
  int64_t n = count_at(p, pos, 1);
  return n < 0 ? 0 : pos + 1 + static_cast<size_t>(n);
}

bool record(MvrEntityPtrVector *order, MvrEntityTable *offsets, MvrEntityPtr handle, size_t at) {
  return vector_push_MvrEntityPtr(order, handle) == 0 &&
         uhmap_set_MvrEntityTable(offsets, handle, reinterpret_cast<void *>(at + 1), nullptr) >= 0;
}

// Checks the layout and records where each concept and individual starts.
// 1 malformed, 2 out of memory, 0 fine.
int index(Packed &p) {
  if (p.size < 3) return 1;
  p.top = static_cast<MvrEntityPtr>(p.data[0]);
  p.bottom = static_cast<MvrEntityPtr>(p.data[1]);
  if (p.top == p.bottom) return 1;
  size_t pos = 2;
  int64_t n = count_at(p, pos, 1);
  if (n < 0) return 1;
  ++pos;
  for (int64_t i = 0; i < n; ++i) {
    if (pos + 2 > p.size) return 1;
    size_t at = pos;
    pos = check_list(p, pos + 2);
    if (pos == 0 || (pos = check_list(p, pos)) == 0 || (pos = check_description(p, pos, 0)) == 0) return 1;
    if (!record(p.concepts, p.offsets, static_cast<MvrEntityPtr>(p.data[at]), at)) return 2;
  }
  int64_t m = count_at(p, pos, 1);
  if (m < 0) return 1;
  ++pos;
  for (int64_t i = 0; i < m; ++i) {
    if (pos >= p.size) return 1;
    size_t at = pos;
    if ((pos = check_description(p, pos + 1, 0)) == 0) return 1;
    if (!record(p.individuals, p.individual_offsets, static_cast<MvrEntityPtr>(p.data[at]), at)) return 2;
  }
  return pos == p.size ? 0 : 1;
}

// The description at *pos (checked), which moves past it.
MvrSemDesc *read_description(const Packed &p, size_t *pos) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  const jlong *e = p.data;
  size_t at = *pos;
  auto handles = [&](mvr::DescKind kind, bool (*add)(MvrSemDesc *, MvrEntityPtr)) {
    jsize n = static_cast<jsize>(e[at]);
    if (d) jni_add_handles(d, kind, add, e + at + 1, n);
    at += 1 + static_cast<size_t>(n);
  };
  auto pairs = [&](bool (*add)(MvrSemDesc *, MvrEntityPtr, uint32_t)) {
    size_t n = static_cast<size_t>(e[at]);
    for (size_t i = 0; d && i < n; ++i)
      add(d, static_cast<MvrEntityPtr>(e[at + 1 + 2 * i]), static_cast<uint32_t>(e[at + 2 + 2 * i]));
    at += 1 + 2 * n;
  };
  handles(mvr::DescKind::atoms, mvr_sem_desc_add_atom);
  handles(mvr::DescKind::negs, mvr_sem_desc_add_neg);
  pairs(mvr_sem_desc_add_gt);
  pairs(mvr_sem_desc_add_lt);
  size_t u = static_cast<size_t>(e[at++]);
  for (size_t i = 0; i < u; ++i) {
    MvrEntityPtr role = static_cast<MvrEntityPtr>(e[at]);
    ++at;
    MvrSemDesc *filler = read_description(p, &at);
    if (d && filler) {
      jni_add_filler(d, role, filler);
    } else {
      mvr_sem_desc_free(filler);  // no description for want of memory: the restriction is lost
    }
  }
  *pos = at;
  return d;
}

// The k handles after the count at *pos as a vector (NULL for none), moving past them.
MvrEntityPtrVector *read_list(const Packed &p, size_t *pos) {
  size_t n = static_cast<size_t>(p.data[*pos]);
  const jlong *first = p.data + *pos + 1;
  *pos += 1 + n;
  if (n == 0) return nullptr;
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  static_assert(sizeof(jlong) == sizeof(MvrEntityPtr));
  if (v && vector_append_array_MvrEntityPtr(v, reinterpret_cast<const MvrEntityPtr *>(first),
                                            static_cast<uint32_t>(n)) != 0) {
    vector_free_MvrEntityPtr(v);
    return nullptr;
  }
  return v;
}

MvrVocabulary get_vocabulary(void *context) { return {packed_of(context)->top, packed_of(context)->bottom}; }

MvrEntityPtrVector *copy_of(const MvrEntityPtrVector *v) {
  MvrEntityPtrVector *out = vector_alloc_MvrEntityPtr();
  if (out && vector_append_array_MvrEntityPtr(out, v->storage, v->count) != 0) {
    vector_free_MvrEntityPtr(out);
    return nullptr;
  }
  return out;
}

MvrEntityPtrVector *get_concepts(void *context) { return copy_of(packed_of(context)->concepts); }

MvrEntityPtrVector *get_individuals(void *context) { return copy_of(packed_of(context)->individuals); }

// As the Java-backed provider answers: a concept the array does not list has
// the empty description (the bottom concept its own handle).
MvrSemDesc *get_concept_description(void *context, MvrEntityPtr concept_ptr, MvrSubsumers *subsumers) {
  const Packed &p = *packed_of(context);
  auto at = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(p.offsets, concept_ptr, nullptr));
  if (at == 0) {
    MvrSemDesc *d = mvr_sem_desc_alloc();
    if (d && concept_ptr == p.bottom) mvr_sem_desc_add_atom(d, p.bottom);
    return d;
  }
  size_t pos = at;  // the record starts at at - 1 with the handle; its flags follow
  bool defined = (p.data[pos++] & 1) != 0;
  MvrEntityPtrVector *told = read_list(p, &pos);
  MvrEntityPtrVector *named = read_list(p, &pos);
  mvr_subsumers_populate(subsumers, told, named, defined);
  return read_description(p, &pos);
}

MvrSemDesc *get_individual_description(void *context, MvrEntityPtr individual) {
  const Packed &p = *packed_of(context);
  auto at = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(p.individual_offsets, individual, nullptr));
  if (at == 0) return mvr_sem_desc_alloc();
  size_t pos = at;  // past the handle
  return read_description(p, &pos);
}

void free_packed(void *context) {
  Packed *p = packed_of(context);
  mvr::mem_free(p->data);
  vector_free_MvrEntityPtr(p->concepts);
  vector_free_MvrEntityPtr(p->individuals);
  uhash_free_MvrEntityTable(p->offsets);
  uhash_free_MvrEntityTable(p->individual_offsets);
  mvr::mem_free(p);
}

}  // namespace

MvrAxiomProvider *jni_packed_provider_alloc(JNIEnv *env, jlongArray array) {
  if (!array) {
    jni_throw_new(env, "java/lang/NullPointerException", "the packed terminology is null");
    return nullptr;
  }
  auto *p = static_cast<Packed *>(mvr::mem_alloc(sizeof(Packed)));
  if (!p) {
    jni_throw_out_of_memory(env, "a packed terminology");
    return nullptr;
  }
  size_t n = static_cast<size_t>(env->GetArrayLength(array));
  *p = {static_cast<jlong *>(mvr::mem_alloc(n * sizeof(jlong) + 1)), n, 0, 0, vector_alloc_MvrEntityPtr(),
        vector_alloc_MvrEntityPtr(), uhmap_alloc_MvrEntityTable(), uhmap_alloc_MvrEntityTable()};
  int status = 2;
  if (p->data && p->concepts && p->individuals && p->offsets && p->individual_offsets) {
    env->GetLongArrayRegion(array, 0, static_cast<jsize>(n), p->data);
    status = index(*p);
  }
  MvrAxiomProvider *provider = nullptr;
  if (status == 0) {
    provider = mvr_axiom_provider_alloc(p, get_vocabulary, get_concepts, get_concept_description, get_individuals,
                                        get_individual_description, free_packed);
    if (!provider) status = 2;
  }
  if (!provider) {
    free_packed(p);
    if (status == 1) {
      jni_throw_new(env, "java/lang/IllegalArgumentException", "the packed terminology is malformed");
    } else {
      jni_throw_out_of_memory(env, "a packed terminology");
    }
  }
  return provider;
}
