/*
 * marvolt.h: the public interface of the Marvolt reasoning engine.
 *
 * Marvolt reasons over semantic descriptions built on opaque 64-bit entity
 * handles chosen by the host. This header is valid C11 and C++; it is the only
 * header a host needs.
 *
 * Conventions, kept by every function below:
 *   - Booleans are C `bool` (one byte). Statuses and insertion result codes are
 *     int32_t. Counts, indexes and cardinalities are uint32_t; an index of
 *     MVR_NOT_FOUND (0xFFFFFFFF) means "not found".
 *   - Container statuses: 0 success, 1 memory not available (the container is
 *     then unchanged). Table insertions: -1 failure, 0 already present,
 *     1 inserted.
 *   - Pointer arguments must not be NULL unless the contract says otherwise.
 *     Optional out arguments may be NULL.
 *   - Memory the host frees, or hands to the engine, comes from malloc/free.
 *   - No function throws or logs, and none keeps global state apart from the
 *     per-thread reason of a failed reasoner construction
 *     (mvr_reasoner_alloc_failure); objects are used by one thread at a time.
 *   - The inferences (abduction, contraction, bonus, difference, covering)
 *     and classification never give part of a result for want of memory:
 *     each function states how it reports exhausted memory (NULL
 *     descriptions, the classified mark, -1), and then leaks nothing.
 */
#ifndef MARVOLT_H
#define MARVOLT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define MVR_API __attribute__((visibility("default")))
#else
#define MVR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An entity handle: a concept, role or individual chosen by the host. The
 * engine compares and hashes handles and never dereferences them; 0 is an
 * ordinary handle. */
typedef uint64_t MvrEntityPtr;

#define MVR_NOT_FOUND ((uint32_t)0xFFFFFFFFu)
/* The at-most cardinality that stands for "no upper bound". */
#define MVR_UNBOUNDED ((uint32_t)0xFFFFFFFFu)

typedef struct MvrSemDesc MvrSemDesc;

/* ==== Role records ==== */

/* A number restriction (>= n R or <= n R). */
typedef struct MvrCardinalityRole {
  MvrEntityPtr role;
  uint32_t cardinality;
} MvrCardinalityRole;

/* A universal restriction (forall R.C). The record owns its filler. */
typedef struct MvrUniversalRole {
  MvrEntityPtr role;
  MvrSemDesc *filler;
} MvrUniversalRole;

/* ==== Vectors ====
 *
 * Growable arrays, one family per element type. The operations are documented
 * once, on the MvrEntityPtr family; the two role families behave the same way
 * (they have no sorted, min or max operations). A vector owns its storage and
 * nothing else: no operation frees or copies a universal role's filler, except
 * deep_copy through its callback. Capacity is always 0 or a power of two; a
 * vector holds at most 2^31 elements. */

typedef struct MvrEntityPtrVector {
  uint32_t capacity;
  uint32_t count;
  MvrEntityPtr *storage;
} MvrEntityPtrVector;

typedef struct MvrCardinalityRoleVector {
  uint32_t capacity;
  uint32_t count;
  MvrCardinalityRole *storage;
} MvrCardinalityRoleVector;

typedef struct MvrUniversalRoleVector {
  uint32_t capacity;
  uint32_t count;
  MvrUniversalRole *storage;
} MvrUniversalRoleVector;

/* A new empty vector (capacity 0, no storage); NULL when memory is exhausted. */
MVR_API MvrEntityPtrVector *vector_alloc_MvrEntityPtr(void);
/* Frees the storage and the record. NULL is ignored. */
MVR_API void vector_free_MvrEntityPtr(MvrEntityPtrVector *v);
/* A new vector with the same elements; capacity is the smallest power of two
 * not below the count. NULL on exhausted memory, with nothing leaked. */
MVR_API MvrEntityPtrVector *vector_copy_MvrEntityPtr(const MvrEntityPtrVector *v);
/* A new vector whose element i is copy(element i), called in order. NULL on
 * exhausted memory. */
MVR_API MvrEntityPtrVector *vector_deep_copy_MvrEntityPtr(const MvrEntityPtrVector *v,
                                                         MvrEntityPtr (*copy)(MvrEntityPtr));
/* Copies the count elements into `array`, which must have room for them and
 * may overlap the vector's own storage. */
MVR_API void vector_copy_to_array_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr *array);
/* Appends n elements of `array`, which may lie in v's own storage (the
 * elements are read as they were before the call). n == 0 or a NULL array: 0,
 * nothing changes. Returns 1 (vector unchanged) when memory is not
 * available. */
MVR_API int32_t vector_append_array_MvrEntityPtr(MvrEntityPtrVector *v, const MvrEntityPtr *array,
                                                 uint32_t n);
/* Appends x, doubling the capacity when full (0 becomes 2). Status. */
MVR_API int32_t vector_push_MvrEntityPtr(MvrEntityPtrVector *v, MvrEntityPtr x);
/* Inserts x at i (i <= count), moving later elements up. Status. */
MVR_API int32_t vector_insert_at_MvrEntityPtr(MvrEntityPtrVector *v, uint32_t i, MvrEntityPtr x);
/* Removes and returns the last element; count must be at least 1. */
MVR_API MvrEntityPtr vector_pop_MvrEntityPtr(MvrEntityPtrVector *v);
/* Removes and returns the element at i (i < count), moving later ones down. */
MVR_API MvrEntityPtr vector_remove_at_MvrEntityPtr(MvrEntityPtrVector *v, uint32_t i);
/* Removes the first element equal to x; false when there is none. */
MVR_API bool vector_remove_MvrEntityPtr(MvrEntityPtrVector *v, MvrEntityPtr x);
/* Sets count to 0; capacity and storage stay. */
MVR_API void vector_remove_all_MvrEntityPtr(MvrEntityPtrVector *v);
/* Makes capacity at least n (rounded up to a power of two). Returns 1 when
 * memory is not available or n is above 2^31. */
MVR_API int32_t vector_reserve_capacity_MvrEntityPtr(MvrEntityPtrVector *v, uint32_t n);
/* Gives back capacity beyond the smallest power of two not below count; an
 * empty vector releases its storage. Status. */
MVR_API int32_t vector_shrink_MvrEntityPtr(MvrEntityPtrVector *v);
/* Reverses the elements in place. */
MVR_API void vector_reverse_MvrEntityPtr(MvrEntityPtrVector *v);
/* Index of the first (or last) element equal to x, or MVR_NOT_FOUND. */
MVR_API uint32_t vector_index_of_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr x);
MVR_API uint32_t vector_index_of_reverse_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr x);
/* Every element of w occurs in v (true when w is empty or w == v). */
MVR_API bool vector_contains_all_MvrEntityPtr(const MvrEntityPtrVector *v, const MvrEntityPtrVector *w);
/* Some element of w occurs in v (false when w is empty, true when w == v). */
MVR_API bool vector_contains_any_MvrEntityPtr(const MvrEntityPtrVector *v, const MvrEntityPtrVector *w);
/* Same elements in the same order. */
MVR_API bool vector_equals_MvrEntityPtr(const MvrEntityPtrVector *v, const MvrEntityPtrVector *w);
/* Index of the smallest (largest) handle, earliest on ties; MVR_NOT_FOUND when
 * empty. */
MVR_API uint32_t vector_index_of_min_MvrEntityPtr(const MvrEntityPtrVector *v);
MVR_API uint32_t vector_index_of_max_MvrEntityPtr(const MvrEntityPtrVector *v);
/* Sorts the n elements from position `start` ascending (start + n <= count);
 * no recursion, no allocation, deterministic. */
MVR_API void vector_sort_range_MvrEntityPtr(MvrEntityPtrVector *v, uint32_t start, uint32_t n);
/* On a sorted vector: the first position whose element is not below x. */
MVR_API uint32_t vector_insertion_index_sorted_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr x);
/* On a sorted vector: the first position holding x, or MVR_NOT_FOUND. */
MVR_API uint32_t vector_index_of_sorted_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr x);

/* Cardinality roles: elements are equal when role and cardinality are. */
MVR_API MvrCardinalityRoleVector *vector_alloc_MvrCardinalityRole(void);
MVR_API void vector_free_MvrCardinalityRole(MvrCardinalityRoleVector *v);
MVR_API MvrCardinalityRoleVector *vector_copy_MvrCardinalityRole(const MvrCardinalityRoleVector *v);
MVR_API MvrCardinalityRoleVector *vector_deep_copy_MvrCardinalityRole(
    const MvrCardinalityRoleVector *v, MvrCardinalityRole (*copy)(MvrCardinalityRole));
MVR_API void vector_copy_to_array_MvrCardinalityRole(const MvrCardinalityRoleVector *v,
                                                     MvrCardinalityRole *array);
MVR_API int32_t vector_append_array_MvrCardinalityRole(MvrCardinalityRoleVector *v,
                                                       const MvrCardinalityRole *array, uint32_t n);
MVR_API int32_t vector_push_MvrCardinalityRole(MvrCardinalityRoleVector *v, MvrCardinalityRole x);
MVR_API int32_t vector_insert_at_MvrCardinalityRole(MvrCardinalityRoleVector *v, uint32_t i,
                                                    MvrCardinalityRole x);
MVR_API MvrCardinalityRole vector_pop_MvrCardinalityRole(MvrCardinalityRoleVector *v);
MVR_API MvrCardinalityRole vector_remove_at_MvrCardinalityRole(MvrCardinalityRoleVector *v, uint32_t i);
MVR_API bool vector_remove_MvrCardinalityRole(MvrCardinalityRoleVector *v, MvrCardinalityRole x);
MVR_API void vector_remove_all_MvrCardinalityRole(MvrCardinalityRoleVector *v);
MVR_API int32_t vector_reserve_capacity_MvrCardinalityRole(MvrCardinalityRoleVector *v, uint32_t n);
MVR_API int32_t vector_shrink_MvrCardinalityRole(MvrCardinalityRoleVector *v);
MVR_API void vector_reverse_MvrCardinalityRole(MvrCardinalityRoleVector *v);
MVR_API uint32_t vector_index_of_MvrCardinalityRole(const MvrCardinalityRoleVector *v, MvrCardinalityRole x);
MVR_API uint32_t vector_index_of_reverse_MvrCardinalityRole(const MvrCardinalityRoleVector *v,
                                                            MvrCardinalityRole x);
MVR_API bool vector_contains_all_MvrCardinalityRole(const MvrCardinalityRoleVector *v,
                                                   const MvrCardinalityRoleVector *w);
MVR_API bool vector_contains_any_MvrCardinalityRole(const MvrCardinalityRoleVector *v,
                                                   const MvrCardinalityRoleVector *w);
MVR_API bool vector_equals_MvrCardinalityRole(const MvrCardinalityRoleVector *v,
                                             const MvrCardinalityRoleVector *w);

/* Universal roles: elements are equal when the roles are equal and the fillers
 * are equal by mvr_sem_desc_equals. Plain copies share filler pointers; removing,
 * popping, clearing or freeing never frees a filler. mvr_uv_role_copy is the
 * deep-copy callback that copies fillers. */
MVR_API MvrUniversalRoleVector *vector_alloc_MvrUniversalRole(void);
MVR_API void vector_free_MvrUniversalRole(MvrUniversalRoleVector *v);
MVR_API MvrUniversalRoleVector *vector_copy_MvrUniversalRole(const MvrUniversalRoleVector *v);
MVR_API MvrUniversalRoleVector *vector_deep_copy_MvrUniversalRole(const MvrUniversalRoleVector *v,
                                                                 MvrUniversalRole (*copy)(MvrUniversalRole));
MVR_API void vector_copy_to_array_MvrUniversalRole(const MvrUniversalRoleVector *v, MvrUniversalRole *array);
MVR_API int32_t vector_append_array_MvrUniversalRole(MvrUniversalRoleVector *v, const MvrUniversalRole *array,
                                                     uint32_t n);
MVR_API int32_t vector_push_MvrUniversalRole(MvrUniversalRoleVector *v, MvrUniversalRole x);
MVR_API int32_t vector_insert_at_MvrUniversalRole(MvrUniversalRoleVector *v, uint32_t i, MvrUniversalRole x);
MVR_API MvrUniversalRole vector_pop_MvrUniversalRole(MvrUniversalRoleVector *v);
MVR_API MvrUniversalRole vector_remove_at_MvrUniversalRole(MvrUniversalRoleVector *v, uint32_t i);
MVR_API bool vector_remove_MvrUniversalRole(MvrUniversalRoleVector *v, MvrUniversalRole x);
MVR_API void vector_remove_all_MvrUniversalRole(MvrUniversalRoleVector *v);
MVR_API int32_t vector_reserve_capacity_MvrUniversalRole(MvrUniversalRoleVector *v, uint32_t n);
MVR_API int32_t vector_shrink_MvrUniversalRole(MvrUniversalRoleVector *v);
MVR_API void vector_reverse_MvrUniversalRole(MvrUniversalRoleVector *v);
MVR_API uint32_t vector_index_of_MvrUniversalRole(const MvrUniversalRoleVector *v, MvrUniversalRole x);
MVR_API uint32_t vector_index_of_reverse_MvrUniversalRole(const MvrUniversalRoleVector *v, MvrUniversalRole x);
MVR_API bool vector_contains_all_MvrUniversalRole(const MvrUniversalRoleVector *v,
                                                 const MvrUniversalRoleVector *w);
MVR_API bool vector_contains_any_MvrUniversalRole(const MvrUniversalRoleVector *v,
                                                 const MvrUniversalRoleVector *w);
MVR_API bool vector_equals_MvrUniversalRole(const MvrUniversalRoleVector *v, const MvrUniversalRoleVector *w);

/* ==== Entity tables ====
 *
 * An open-addressing hash table of entity handles, used as a set (values NULL)
 * or as a map from handles to pointer-sized values. bucket_count is 0 for a
 * table never sized, else a power of two of at least 4. Bucket i has two bits
 * in flags[i / 16] at bit 2 * (i % 16): the deleted bit (1) and the empty bit
 * (2); both clear means live, and keys[i] (values[i]) hold its entry. occupied
 * counts live buckets plus deletion marks, count the live keys. A table is
 * walked by visiting buckets 0 .. bucket_count - 1 and taking the live ones;
 * during a walk the visited key may be removed, but nothing may be inserted.
 * Bucket indexes stay valid until the next insertion, rebuild or clear. The
 * table owns its arrays, never what keys or values point to. Core (uhash_)
 * and set (uhset_) operations work on maps too. */

typedef struct MvrEntityTable {
  uint32_t bucket_count;
  uint32_t occupied;
  uint32_t count;
  uint32_t *flags;
  MvrEntityPtr *keys;
  void **values;
} MvrEntityTable;

/* Bucket of key, or MVR_NOT_FOUND (also for a table without buckets). */
MVR_API uint32_t uhash_get_MvrEntityTable(const MvrEntityTable *t, MvrEntityPtr key);
/* Inserts key: 1 inserted, 0 already present (stored key kept), -1 out of
 * memory (nothing inserted, contents intact). May rebuild the table first, even
 * when key is present. *index (if not NULL) receives the key's bucket, or
 * MVR_NOT_FOUND on failure. A new map bucket's value is not set. */
MVR_API int32_t uhash_put_MvrEntityTable(MvrEntityTable *t, MvrEntityPtr key, uint32_t *index);
/* Rebuilds with the smallest power of two not below buckets (at least 4),
 * dropping deletion marks; may shrink. 0 on success, or with nothing changed
 * when the live keys would not fit; -1 (table unchanged) when memory runs out
 * or buckets is above 2^31. */
MVR_API int32_t uhash_resize_MvrEntityTable(MvrEntityTable *t, uint32_t buckets);
/* Turns bucket index (< bucket_count; not MVR_NOT_FOUND) into a deletion mark if
 * it is live. Releases nothing. */
MVR_API void uhash_delete_MvrEntityTable(MvrEntityTable *t, uint32_t index);
/* Empties every bucket; bucket_count and the arrays stay. NULL is ignored. */
MVR_API void uhash_clear_MvrEntityTable(MvrEntityTable *t);
/* Frees the arrays and the record, not what they point to. NULL is ignored. */
MVR_API void uhash_free_MvrEntityTable(MvrEntityTable *t);
/* A new table with the same bucket layout, keys and (for a map) values. A table
 * without buckets gives an empty set. NULL on exhausted memory. */
MVR_API MvrEntityTable *uhash_copy_MvrEntityTable(const MvrEntityTable *t);
/* The same, without values. */
MVR_API MvrEntityTable *uhash_copy_as_set_MvrEntityTable(const MvrEntityTable *t);

/* A new empty map with 4 buckets; NULL on exhausted memory. */
MVR_API MvrEntityTable *uhmap_alloc_MvrEntityTable(void);
/* Inserts key with value; a present key keeps its value, which goes to
 * *existing (if not NULL). Insertion result code. */
MVR_API int32_t uhmap_add_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, void *value, void **existing);
/* Inserts key or overwrites its value: 1 added, 0 replaced (the old value goes to
 * *previous if not NULL), -1 out of memory (map unchanged). */
MVR_API int32_t uhmap_set_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, void *value, void **previous);
/* The key's value, or default_value when key is absent. */
MVR_API void *uhmap_get_MvrEntityTable(const MvrEntityTable *m, MvrEntityPtr key, void *default_value);
/* Removes key, writing the stored key and its value to the out arguments that
 * are not NULL; false (nothing touched) when absent. The value is not freed. */
MVR_API bool uhmap_remove_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, MvrEntityPtr *stored_key,
                                         void **value);
/* Overwrites the value of a present key (old one to *previous if not NULL);
 * false when absent. Never inserts. */
MVR_API bool uhmap_replace_MvrEntityTable(MvrEntityTable *m, MvrEntityPtr key, void *value, void **previous);

/* A new empty set without buckets (its first insertion gives it 4); NULL on
 * exhausted memory. */
MVR_API MvrEntityTable *uhset_alloc_MvrEntityTable(void);
/* Inserts key; when present, the stored key goes to *existing (if not NULL).
 * Insertion result code. */
MVR_API int32_t uhset_insert_MvrEntityTable(MvrEntityTable *s, MvrEntityPtr key, MvrEntityPtr *existing);
/* Rebuilds for n keys (smaller or larger; see resize), then inserts the n keys in
 * order: 1 if any was new, 0 if all were present, -1 out of memory (keys
 * inserted so far stay). `keys` may point into s's own key array. */
MVR_API int32_t uhset_insert_all_MvrEntityTable(MvrEntityTable *s, const MvrEntityPtr *keys, uint32_t n);
/* Removes key, writing the stored key to *stored_key (if not NULL); false when
 * absent. */
MVR_API bool uhset_remove_MvrEntityTable(MvrEntityTable *s, MvrEntityPtr key, MvrEntityPtr *stored_key);
/* Stores key over the equal stored key (old one to *stored_key if not NULL);
 * false when absent. */
MVR_API bool uhset_replace_MvrEntityTable(MvrEntityTable *s, MvrEntityPtr key, MvrEntityPtr *stored_key);
/* The live key in the lowest bucket, or default_key when there is none. */
MVR_API MvrEntityPtr uhset_get_any_MvrEntityTable(const MvrEntityTable *s, MvrEntityPtr default_key);
/* XOR of the hashes of the live keys: equal sets hash equally; 0 when empty. */
MVR_API uint32_t uhset_hash_MvrEntityTable(const MvrEntityTable *s);
/* Whether every live key of b is in a (true when b is empty). */
MVR_API bool uhset_is_superset_MvrEntityTable(const MvrEntityTable *a, const MvrEntityTable *b);
/* Inserts every key of b into a (b unchanged; b may be a): 0, or -1 out of
 * memory with the keys inserted so far kept. */
MVR_API int32_t uhset_union_MvrEntityTable(MvrEntityTable *a, const MvrEntityTable *b);
/* Removes from a every key that is not in b; no rebuild, b unchanged. */
MVR_API void uhset_intersect_MvrEntityTable(MvrEntityTable *a, const MvrEntityTable *b);

/* ==== Strings and string provider ==== */

/* A counted string. The text is followed by a NUL; `length` counts the
 * characters before it (NULs inside the text included, for copies). A string
 * made by mvr_string_init borrows its text; every other constructor returns an
 * owned string, whose text comes from malloc and is released by
 * mvr_string_deinit (or free). When memory runs out an owned constructor
 * returns {NULL, 0}. */
typedef struct MvrString {
  const char *cstr;
  uint64_t length;
} MvrString;

/* Borrows `text` (not copied); length = strlen(text). */
MVR_API MvrString mvr_string_init(const char *text);
/* Owns a new copy of the NUL-terminated `text`. */
MVR_API MvrString mvr_string_dup(const char *text);
/* Owns a copy of exactly s.length characters of s, plus a NUL. */
MVR_API MvrString mvr_string_copy(MvrString s);
/* Owns `text` repeated `count` times (an empty text for 0). When the length
 * would not fit in memory's address range, an owned empty string. */
MVR_API MvrString mvr_string_repeating(const char *text, uint32_t count);
/* Owns the text printf would produce. A format error gives an owned empty
 * string. */
MVR_API MvrString mvr_string_with_format(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* Releases an owned string's text; the fields are left as they were. */
MVR_API void mvr_string_deinit(MvrString s);
/* Same length and the same characters up to the first NUL both share. */
MVR_API bool mvr_string_equals(MvrString a, MvrString b);
/* Bytewise unsigned order of the common prefix, then the shorter first:
 * negative, 0 or positive. */
MVR_API int32_t mvr_string_cmp(MvrString a, MvrString b);
/* a sorts before b (mvr_string_cmp is negative). */
MVR_API bool mvr_string_compare(MvrString a, MvrString b);

/* A host callback naming an entity: NULL when it has no name; otherwise the
 * text, with *owned (caller must free() it) and *length set by the callback,
 * each only when the pointer is not NULL. */
typedef const char *(*MvrStringCallback)(void *context, MvrEntityPtr entity, bool *owned,
                                         uint64_t *length);

/* Turns entity handles into names for the host. Both text callbacks are
 * required; free_context may be NULL. */
typedef struct MvrStringProvider {
  void *context;
  MvrStringCallback get_string;
  MvrStringCallback get_short_string;
  void (*free_context)(void *context);
} MvrStringProvider;

/* A new provider holding the four arguments; NULL when memory runs out. */
MVR_API MvrStringProvider *mvr_string_provider_alloc(void *context, MvrStringCallback get_string,
                                                     MvrStringCallback get_short_string,
                                                     void (*free_context)(void *context));
/* Calls free_context(context) when set, then releases the record. NULL is
 * ignored. */
MVR_API void mvr_string_provider_free(MvrStringProvider *provider);
/* The provider's context. */
MVR_API void *mvr_string_provider_get_context(const MvrStringProvider *provider);
/* The callback's text when the provider (may be NULL) has one, with the out
 * arguments as the callback set them. Otherwise a new text "[<handle in
 * decimal>]" the caller frees, with *owned = true and *length set. If that
 * text cannot be allocated: NULL, *owned = false, *length = 0. */
MVR_API const char *mvr_string_provider_get_string(const MvrStringProvider *provider, MvrEntityPtr entity,
                                                   bool *owned, uint64_t *length);
/* The same with get_short_string. */
MVR_API const char *mvr_string_provider_get_short_string(const MvrStringProvider *provider,
                                                         MvrEntityPtr entity, bool *owned,
                                                         uint64_t *length);

/* ==== Semantic descriptions ====
 *
 * A description is a conjunction of atoms A, negated atoms not A, at-least
 * restrictions (>= n R), at-most restrictions (<= n R) and universal
 * restrictions (forall R.C). Each kind present has one vector in the packed
 * component table, in kind order: the kind k sits at the slot given by the
 * number of presence bits set below bit k. A present component may be empty.
 * A description owns its table, the vectors' storage and every filler.
 * Getters return borrowed vectors and fillers, valid until the description is
 * freed or one of its components is created or dropped. Elements keep the
 * order in which they were added. Edits clear the marks: the unfolded mark on
 * additions, pushes and replacements of atoms and universal restrictions and
 * on every removal; the normalized mark on every change. Exhausted memory is
 * not reported: the operation leaves the description valid, possibly without
 * the constituent it was adding. Descriptions come only from
 * mvr_sem_desc_alloc or from operations returning new ones (the record has
 * its component table behind it); never declare one by value. */

/* Presence bits of the five kinds and the two marks in the header byte. */
#define MVR_SEM_DESC_ATOMS 0x01u
#define MVR_SEM_DESC_NEGS 0x02u
#define MVR_SEM_DESC_GTS 0x04u
#define MVR_SEM_DESC_LTS 0x08u
#define MVR_SEM_DESC_UVS 0x10u
#define MVR_SEM_DESC_UNFOLDED 0x20u
#define MVR_SEM_DESC_NORMALIZED 0x40u

/* One entry of the component table: the vector of the kind at that slot. */
typedef union MvrSemDescComponent {
  MvrEntityPtrVector handles;              /* atoms, negated atoms */
  MvrCardinalityRoleVector cardinalities;  /* at-least, at-most */
  MvrUniversalRoleVector universals;       /* universal restrictions */
} MvrSemDescComponent;

struct MvrSemDesc {
  uint8_t header;                   /* presence bits and marks */
  MvrSemDescComponent *components;  /* one entry per presence bit; NULL when none */
};

/* A new empty description (header 0), owned by the caller; NULL when memory
 * is exhausted. */
MVR_API MvrSemDesc *mvr_sem_desc_alloc(void);
/* A new deep copy, owned by the caller, with the same components (present
 * empty ones included) and both marks clear; NULL when memory is exhausted,
 * with nothing leaked. */
MVR_API MvrSemDesc *mvr_sem_desc_copy(const MvrSemDesc *d);
/* Frees d with its table, storage and fillers, recursively. NULL is ignored. */
MVR_API void mvr_sem_desc_free(MvrSemDesc *d);
/* Structural equality, order-sensitive; the header bytes (marks included) must
 * match. Two NULLs are equal, one NULL is not. */
MVR_API bool mvr_sem_desc_equals(const MvrSemDesc *a, const MvrSemDesc *b);
/* Role records: both fields equal; for universal ones the fillers are equal by
 * mvr_sem_desc_equals. */
MVR_API bool mvr_cardinality_role_equals(MvrCardinalityRole x, MvrCardinalityRole y);
MVR_API bool mvr_uv_role_equals(MvrUniversalRole x, MvrUniversalRole y);
/* The same role with a deep copy of the filler, owned by the caller; a NULL
 * filler stays NULL, and so does one whose copy ran out of memory. */
MVR_API MvrUniversalRole mvr_uv_role_copy(MvrUniversalRole r);

/* Component getters: the kind's vector (borrowed), or NULL when absent. */
MVR_API MvrEntityPtrVector *mvr_sem_desc_get_atoms(const MvrSemDesc *d);
MVR_API MvrEntityPtrVector *mvr_sem_desc_get_negs(const MvrSemDesc *d);
MVR_API MvrCardinalityRoleVector *mvr_sem_desc_get_gts(const MvrSemDesc *d);
MVR_API MvrCardinalityRoleVector *mvr_sem_desc_get_lts(const MvrSemDesc *d);
MVR_API MvrUniversalRoleVector *mvr_sem_desc_get_uvs(const MvrSemDesc *d);
/* The number of the first at-least (at-most) record of role: 0
 * (MVR_UNBOUNDED) when there is none. */
MVR_API uint32_t mvr_sem_desc_get_gt_card(const MvrSemDesc *d, MvrEntityPtr role);
MVR_API uint32_t mvr_sem_desc_get_lt_card(const MvrSemDesc *d, MvrEntityPtr role);
/* The filler (borrowed) of the first universal record of role, or NULL. */
MVR_API MvrSemDesc *mvr_sem_desc_get_uv_filler(const MvrSemDesc *d, MvrEntityPtr role);
/* Whether h is among the atoms (negated atoms). */
MVR_API bool mvr_sem_desc_has_atom(const MvrSemDesc *d, MvrEntityPtr h);
MVR_API bool mvr_sem_desc_has_neg(const MvrSemDesc *d, MvrEntityPtr h);
/* Constituents at the top level (a universal restriction counts one); NULL
 * counts 0. Empty: the count is 0 (NULL included). */
MVR_API uint32_t mvr_sem_desc_count(const MvrSemDesc *d);
MVR_API bool mvr_sem_desc_is_empty(const MvrSemDesc *d);
/* Whether the first atom is `bottom` (only the first atom is looked at). */
MVR_API bool mvr_sem_desc_is_bottom(const MvrSemDesc *d, MvrEntityPtr bottom);

/* Additions; each returns whether d changed. An atom or negated atom already
 * there, or a number no stronger than the stored one for the role (at-least:
 * the larger wins, at-most: the smaller), changes nothing, marks included.
 * At-least 0 and at-most MVR_UNBOUNDED are refused without creating a
 * component. */
MVR_API bool mvr_sem_desc_add_atom(MvrSemDesc *d, MvrEntityPtr h);
MVR_API bool mvr_sem_desc_add_neg(MvrSemDesc *d, MvrEntityPtr h);
MVR_API bool mvr_sem_desc_add_gt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n);
MVR_API bool mvr_sem_desc_add_lt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n);
/* Stores a copy of f (which stays the caller's), or merges f into the filler
 * already held for role. A NULL or empty f is refused. Here and in the bulk
 * additions and the merge below, the source may be d itself, one of d's
 * fillers or a description holding d: the result is that of the same call
 * with a copy of the source. */
MVR_API bool mvr_sem_desc_add_uv(MvrSemDesc *d, MvrEntityPtr role, const MvrSemDesc *f);
/* Bulk additions of one kind from o (only read). False when o lacks the
 * kind. Into an empty or new component o's elements are appended as they are
 * (true, even when o's component is empty); otherwise each goes through the
 * single addition and the result says whether any changed d. */
MVR_API bool mvr_sem_desc_add_atoms(MvrSemDesc *d, const MvrSemDesc *o);
MVR_API bool mvr_sem_desc_add_negs(MvrSemDesc *d, const MvrSemDesc *o);
MVR_API bool mvr_sem_desc_add_gts(MvrSemDesc *d, const MvrSemDesc *o);
MVR_API bool mvr_sem_desc_add_lts(MvrSemDesc *d, const MvrSemDesc *o);
MVR_API bool mvr_sem_desc_add_uvs(MvrSemDesc *d, const MvrSemDesc *o);
/* Merges all of o into d (the five bulk additions); whether d changed. */
MVR_API bool mvr_sem_desc_add(MvrSemDesc *d, const MvrSemDesc *o);

/* Removals; true when something was removed (false, marks kept, otherwise).
 * A kind whose last element goes is dropped from the table. Removing a
 * universal restriction frees its filler. By value: the first occurrence of h,
 * or the first record of role. */
MVR_API bool mvr_sem_desc_remove_atom(MvrSemDesc *d, MvrEntityPtr h);
MVR_API bool mvr_sem_desc_remove_neg(MvrSemDesc *d, MvrEntityPtr h);
MVR_API bool mvr_sem_desc_remove_gt(MvrSemDesc *d, MvrEntityPtr role);
MVR_API bool mvr_sem_desc_remove_lt(MvrSemDesc *d, MvrEntityPtr role);
MVR_API bool mvr_sem_desc_remove_uv(MvrSemDesc *d, MvrEntityPtr role);
/* By position: i must be below the kind's count; an absent kind is ignored. */
MVR_API void mvr_sem_desc_remove_atom_at(MvrSemDesc *d, uint32_t i);
MVR_API void mvr_sem_desc_remove_neg_at(MvrSemDesc *d, uint32_t i);
MVR_API void mvr_sem_desc_remove_gt_at(MvrSemDesc *d, uint32_t i);
MVR_API void mvr_sem_desc_remove_lt_at(MvrSemDesc *d, uint32_t i);
MVR_API void mvr_sem_desc_remove_uv_at(MvrSemDesc *d, uint32_t i);
/* A whole kind (true when it was present), or every kind. */
MVR_API bool mvr_sem_desc_remove_all_atoms(MvrSemDesc *d);
MVR_API bool mvr_sem_desc_remove_all_negs(MvrSemDesc *d);
MVR_API bool mvr_sem_desc_remove_all_gts(MvrSemDesc *d);
MVR_API bool mvr_sem_desc_remove_all_lts(MvrSemDesc *d);
MVR_API bool mvr_sem_desc_remove_all_uvs(MvrSemDesc *d);
MVR_API bool mvr_sem_desc_remove_all(MvrSemDesc *d);

/* Replacements; whether d changed. set_gt/set_lt make n the role's number in
 * either direction; 0 (at-least) or MVR_UNBOUNDED (at-most) removes the
 * restriction. set_uv makes a copy of f (non-NULL, stays the caller's) the
 * role's filler, replacing and freeing the old one; an empty f removes the
 * role's universal restriction. */
MVR_API bool mvr_sem_desc_set_gt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n);
MVR_API bool mvr_sem_desc_set_lt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n);
MVR_API bool mvr_sem_desc_set_uv(MvrSemDesc *d, MvrEntityPtr role, const MvrSemDesc *f);
/* Shrinks every component's storage to the smallest power of two not below
 * its count (none for an empty one); content and marks are kept. */
MVR_API void mvr_sem_desc_shrink(MvrSemDesc *d);

/* ==== Normal form and structural subsumption ==== */

/* Which functions need a normal form. The functions below answer on
 * descriptions in normal form only; given any other description they return
 * a wrong answer without a sign (a penalty, a subsumption or a clash decided
 * on names whose definitions were never unfolded, or on restrictions never
 * merged). None of them checks the marks or normalizes for the caller.
 *   - The plain normal form (mvr_sem_desc_normalize, with the bottom handle):
 *     mvr_sem_desc_is_satisfiable, mvr_sem_desc_subsumes and the
 *     mvr_*_role_subsumes* tests, mvr_sem_desc_is_compatible,
 *     mvr_sem_desc_abduce, mvr_sem_desc_abduction_max_penalty.
 *   - The knowledge base's normal form (mvr_kb_sem_desc_normalize, which
 *     unfolds against the terminology first): mvr_sem_desc_contract,
 *     mvr_sem_desc_bonus, mvr_sem_desc_difference, the request of
 *     mvr_sem_desc_cover and of mvr_reasoner_rank, and every
 *     mvr_reasoner_sem_desc_* function but mvr_reasoner_sem_desc_intersect.
 * The services on handles (concepts and individuals) fetch the knowledge
 * base's normal forms themselves, and so do the walks and lists that hand
 * descriptions out. The C++ layer (marvolt.hpp) and the Java API normalize a
 * copy of an argument that is not marked normalized on the caller's behalf. */

/* Brings d to normal form in place and sets its normalized mark; returns
 * whether d is satisfiable. An unsatisfiable d becomes the bottom form (one
 * atom, `bottom`). A universal restriction with an unsatisfiable filler adds
 * <= 0 on its role. A d already marked normalized is only tested. */
MVR_API bool mvr_sem_desc_normalize(MvrSemDesc *d, MvrEntityPtr bottom);
/* Not in bottom form; meaningful on a normalized description. */
MVR_API bool mvr_sem_desc_is_satisfiable(const MvrSemDesc *d, MvrEntityPtr bottom);
/* Structural subsumption, exact on normal forms: whether `subsumer` is at
 * least as general as `subsumee`. A subsumee with <= 0 R (no R-successors)
 * meets every forall R.F. Reads only. When the subsumer asks many lookups
 * of a wide component of the subsumee (hundreds of atoms or roles on each
 * side), the call builds a table of that component, freed before it returns;
 * when memory for it runs out the component is searched instead, with the
 * same answer. */
MVR_API bool mvr_sem_desc_subsumes(const MvrSemDesc *subsumer, const MvrSemDesc *subsumee, MvrEntityPtr bottom);
/* Same role and b's number at least (at most) a's. */
MVR_API bool mvr_gt_role_subsumes(MvrCardinalityRole a, MvrCardinalityRole b);
MVR_API bool mvr_lt_role_subsumes(MvrCardinalityRole a, MvrCardinalityRole b);
/* Same role and a's filler subsumes b's. */
MVR_API bool mvr_uv_role_subsumes(MvrUniversalRole a, MvrUniversalRole b, MvrEntityPtr bottom);
/* d's at-least (at-most) number on r's role, 0 (MVR_UNBOUNDED) when absent,
 * is at least (at most) r's. */
MVR_API bool mvr_gt_role_subsumes_sem_desc(MvrCardinalityRole r, const MvrSemDesc *d);
MVR_API bool mvr_lt_role_subsumes_sem_desc(MvrCardinalityRole r, const MvrSemDesc *d);
/* d has <= 0 on u's role, or u's filler subsumes d's filler on that role;
 * without either, u's filler must be empty. */
MVR_API bool mvr_uv_role_subsumes_sem_desc(MvrUniversalRole u, const MvrSemDesc *d, MvrEntityPtr bottom);

/* ==== Matchmaking on descriptions ====
 *
 * Supply first, demand second. The inputs are expected in normal form and
 * are only read. */

/* Whether the conjunction of the two descriptions is free of a clash: no atom
 * of one is negated in the other, no at-least number of one exceeds the
 * other's at-most number on the role, and, on every role where a successor
 * is required, the universal fillers are compatible (recursively). When the
 * second is in bottom form the answer is whether the first is too; a first in
 * bottom form against any other second is compatible (test satisfiability
 * separately where it matters). Allocates nothing. */
MVR_API bool mvr_sem_desc_is_compatible(const MvrSemDesc *first, const MvrSemDesc *second, MvrEntityPtr bottom);

/* The result of abduction: a new hypothesis, owned by the caller (free it
 * with mvr_sem_desc_free), and its penalty. A NULL hypothesis (penalty 0)
 * means that memory ran out: a result is never partial. */
typedef struct MvrAbductionResult {
  MvrSemDesc *hypothesis;
  double penalty;
} MvrAbductionResult;

/* The part H of demand that supply does not provide, such that supply and H
 * together are subsumed by demand, with a penalty that grows with what is
 * missing (0 for an empty H). A supply with <= 0 R already meets every
 * forall R.F of the demand. Compatible inputs are assumed: clashes are not
 * looked for. The penalty is added up in a fixed order and is reproducible
 * bit for bit. H has both marks clear and shares no filler with the inputs.
 * When any allocation fails during the call, everything built is freed and
 * the result is a NULL H with penalty 0. */
MVR_API MvrAbductionResult mvr_sem_desc_abduce(const MvrSemDesc *supply, const MvrSemDesc *demand);
/* The penalty of abducing desc against an empty supply: one per atom,
 * negated atom and number restriction, plus each universal filler's own
 * maximum penalty. */
MVR_API double mvr_sem_desc_abduction_max_penalty(const MvrSemDesc *desc);

/* ==== Axiom provider and told subsumers ==== */

/* The handles of the top (most general) and bottom (unsatisfiable) concepts. */
typedef struct MvrVocabulary {
  MvrEntityPtr top;
  MvrEntityPtr bottom;
} MvrVocabulary;

/* Flag bits of MvrSubsumers. A provider sets only the first two; the
 * knowledge base sets the others while loading. */
#define MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION 0x01u /* C == its description */
#define MVR_SUBSUMERS_NAMED_EQUIVALENCE 0x02u        /* C has named equivalences */
#define MVR_SUBSUMERS_TOLD_SUBSUMER 0x04u            /* C is someone's told subsumer */
#define MVR_SUBSUMERS_CYCLE 0x08u                    /* C lies on a told cycle */

/* What a provider tells about a concept beside its description: the concepts
 * told equivalent to it and the concepts told to subsume it (each vector NULL
 * or without duplicates when filled by the functions below). The knowledge
 * base adopts both vectors and frees them with the concept, so they must come
 * from vector_alloc_MvrEntityPtr. */
typedef struct MvrSubsumers {
  uint8_t flags;
  MvrEntityPtrVector *named_equivalences;
  MvrEntityPtrVector *told_subsumers;
} MvrSubsumers;

/* The host's terminology and individuals, read through callbacks that receive
 * `context` first. Used only during the call that receives the provider.
 *   get_concepts: the concepts to load (NULL counts as empty); the caller frees
 *     the vector.
 *   get_concept_description: a new description the caller adopts (NULL counts
 *     as an empty one);
 *     fills the zero-filled record with the mvr_subsumers_ functions. Asked at
 *     most once per concept (top and bottom included) while a base is built.
 *   get_individuals: the individuals (a NULL result counts as none); the
 *     caller frees the vector.
 *   get_individual_description: a new description the caller adopts; NULL
 *     counts as an empty description.
 *   Either individuals callback may itself be NULL: the provider then has no
 *     individuals, and the other one is never called.
 *   free_context: may be NULL; releases context. */
typedef struct MvrAxiomProvider {
  void *context;
  MvrVocabulary (*get_vocabulary)(void *context);
  MvrEntityPtrVector *(*get_concepts)(void *context);
  MvrSemDesc *(*get_concept_description)(void *context, MvrEntityPtr concept_ptr, MvrSubsumers *subsumers);
  MvrEntityPtrVector *(*get_individuals)(void *context);
  MvrSemDesc *(*get_individual_description)(void *context, MvrEntityPtr individual);
  void (*free_context)(void *context);
} MvrAxiomProvider;

/* A new provider holding the arguments in field order (no callback checked);
 * NULL when memory runs out. */
MVR_API MvrAxiomProvider *mvr_axiom_provider_alloc(
    void *context, MvrVocabulary (*get_vocabulary)(void *context),
    MvrEntityPtrVector *(*get_concepts)(void *context),
    MvrSemDesc *(*get_concept_description)(void *context, MvrEntityPtr concept_ptr, MvrSubsumers *subsumers),
    MvrEntityPtrVector *(*get_individuals)(void *context),
    MvrSemDesc *(*get_individual_description)(void *context, MvrEntityPtr individual),
    void (*free_context)(void *context));
/* Calls free_context(context) when set, then frees the record. NULL is
 * ignored. */
MVR_API void mvr_axiom_provider_free(MvrAxiomProvider *provider);
/* These forward to the callbacks; ownership as stated on MvrAxiomProvider.
 * A NULL individuals callback answers NULL. */
MVR_API MvrVocabulary mvr_axiom_provider_get_vocabulary(const MvrAxiomProvider *provider);
MVR_API MvrEntityPtrVector *mvr_axiom_provider_get_concepts(const MvrAxiomProvider *provider);
MVR_API MvrSemDesc *mvr_axiom_provider_get_concept_description(const MvrAxiomProvider *provider,
                                                               MvrEntityPtr concept_ptr, MvrSubsumers *subsumers);
MVR_API MvrEntityPtrVector *mvr_axiom_provider_get_individuals(const MvrAxiomProvider *provider);
MVR_API MvrSemDesc *mvr_axiom_provider_get_individual_description(const MvrAxiomProvider *provider,
                                                                  MvrEntityPtr individual);

/* Appends concept_ptr to told_subsumers (created when NULL) unless it is there.
 * Sets no flag. Exhausted memory loses the addition. */
MVR_API void mvr_subsumers_add_told(MvrSubsumers *subsumers, MvrEntityPtr concept_ptr);
/* With `seen` (a set holding every handle of told_subsumers): inserts
 * concept_ptr into `seen` and appends it only when it was new there, without
 * searching the vector; a failed insertion appends nothing. With NULL:
 * mvr_subsumers_add_told. */
MVR_API void mvr_subsumers_add_told_aided(MvrSubsumers *subsumers, MvrEntityPtr concept_ptr, MvrEntityTable *seen);
/* Sets the named-equivalence flag and appends concept_ptr to named_equivalences
 * (created when NULL) unless it is there. */
MVR_API void mvr_subsumers_add_named_equivalence(MvrSubsumers *subsumers, MvrEntityPtr concept_ptr);
/* Sets the equivalent-to-expression flag. */
MVR_API void mvr_subsumers_mark_equivalence_with_expression(MvrSubsumers *subsumers);
/* Stores both vectors (NULL allowed), which the record adopts; a vector the
 * record held before and holds in neither slot afterwards is freed. One vector
 * given for both slots is stored as told subsumers, with a copy of it as named
 * equivalences. Sets the
 * named-equivalence flag when named_equivalences is not empty and the
 * equivalent-to-expression flag when asked; flags already set stay. */
MVR_API void mvr_subsumers_populate(MvrSubsumers *subsumers, MvrEntityPtrVector *told_subsumers,
                                    MvrEntityPtrVector *named_equivalences, bool equivalent_to_expression);

/* ==== Knowledge base ==== */

/* What the axiom provider told: one entry per concept and per individual, with
 * the vocabulary. A reasoner owns and frees its knowledge base. An individual
 * entry holds a description, which the base owns, and a type: kind bits chosen
 * by the host, selected with masks (an individual matches a mask when its type
 * AND the mask is not 0). Loading or unloading individuals never touches the
 * concepts. */
typedef struct MvrKb MvrKb;

/* Stores {description, type} under individual; the base adopts description.
 * An entry already under the handle is replaced and its description freed
 * (unless it is this very description, which then only gets the new type).
 * When memory runs out the new description is freed and nothing changes. */
MVR_API void mvr_kb_load_individual(MvrKb *kb, MvrEntityPtr individual, MvrSemDesc *description, uint8_t type);
/* Loads every individual the provider lists, in list order, with type; frees
 * the list. A NULL list, or a NULL individuals callback, loads nothing. */
MVR_API void mvr_kb_load_individuals(MvrKb *kb, const MvrAxiomProvider *provider, uint8_t type);
/* Sets the type of a loaded individual; other handles are ignored. */
MVR_API void mvr_kb_tell_individual_type(MvrKb *kb, MvrEntityPtr individual, uint8_t type);
/* Removes the individual and frees its description; other handles are ignored. */
MVR_API void mvr_kb_unload_individual(MvrKb *kb, MvrEntityPtr individual);
/* Removes every individual matching mask (0 matches none), appending each
 * removed handle to `removed` (may be NULL) in bucket order. A handle that
 * `removed` has no room for is left out of it (the individual is removed
 * all the same); reserving mvr_kb_get_individuals_count(kb, mask) elements
 * first makes the list whole. */
MVR_API void mvr_kb_unload_individuals(MvrKb *kb, uint8_t mask, MvrEntityPtrVector *removed);

/* -- unfolding, normal forms, folding, loading --
 *
 * Unfolding expands the concept names of a description with what the
 * terminology tells about them: primitive names stay beside their
 * descriptions, defined names are replaced by their definitions. Stored
 * descriptions are unfolded and normalized in place on first request and
 * handed out borrowed afterwards, without further work; an edit of a stored
 * description makes the next request compute it again. */

/* The normal form of the concept's stored description (its own handle
 * included unless it is defined); NULL when the concept has no entry. Owned
 * by the knowledge base: never free or edit it. Concepts told equivalent
 * share one description. An unsatisfiable concept gives the bottom form. */
MVR_API MvrSemDesc *mvr_kb_normalized_concept(MvrKb *kb, MvrEntityPtr concept_ptr);
/* The normal form of the individual's stored description, borrowed like
 * above; NULL when the individual is not loaded. */
MVR_API MvrSemDesc *mvr_kb_normalized_individual(MvrKb *kb, MvrEntityPtr individual);
/* Unfolds and normalizes the caller's description in place; true when it is
 * satisfiable (false leaves it in the bottom form). */
MVR_API bool mvr_kb_sem_desc_normalize(MvrKb *kb, MvrSemDesc *description);
/* -- the size limit of normal forms --
 *
 * Unfolding can make a normal form far larger than the terminology: a chain
 * of n concepts, each restricting two roles to the next, doubles it n times.
 * Every knowledge base bounds the constituents of one normal form, counted at
 * every depth (an atom, a negated atom, a number restriction and a universal
 * restriction count one each, and a filler's constituents count too) while
 * the description of a concept, of an individual or of a caller is unfolded,
 * top's normal form conjoined into it included. The bound is
 * MVR_DEFAULT_MAX_NORMAL_FORM_SIZE unless the reasoner was built with another
 * (mvr_reasoner_alloc_with_options). When a normal form would pass it, the
 * work stops at once:
 *   - a concept or individual whose normal form passed it keeps no
 *     description (what unfolding built is freed), and every later request
 *     of it, or of anything whose unfolding reaches it, fails the same way at
 *     once (an individual loaded again under its handle starts afresh);
 *   - the other stored descriptions that were being unfolded on the way keep
 *     what they had gained, without marks, and are unfolded again when next
 *     asked for;
 *   - a caller's description is put back as it was.
 * The request then gives its failure result (NULL from the lookups, false
 * from mvr_kb_sem_desc_normalize) and mvr_kb_last_failure says why. */
#define MVR_DEFAULT_MAX_NORMAL_FORM_SIZE ((uint64_t)1000000u)

/* Kinds of MvrFailure. */
#define MVR_FAILURE_NONE 0
#define MVR_FAILURE_OUT_OF_MEMORY 1
#define MVR_FAILURE_NORMAL_FORM_TOO_LARGE 2
#define MVR_FAILURE_INTERRUPTED 3 /* stopped by mvr_reasoner_interrupt */
/* Subjects of MvrFailure: whose normal form passed the limit. */
#define MVR_FAILURE_SUBJECT_NONE 0
#define MVR_FAILURE_SUBJECT_CONCEPT 1
#define MVR_FAILURE_SUBJECT_INDIVIDUAL 2
#define MVR_FAILURE_SUBJECT_DESCRIPTION 3 /* a caller's description (entity 0) */

/* Why a call failed. For MVR_FAILURE_NORMAL_FORM_TOO_LARGE: `subject` and
 * `entity` name the concept or individual whose own normal form passed the
 * limit (a concept that another one's unfolding reached: the one asked for
 * may be named only through it), and `size` is the number of constituents it
 * had reached, above `limit`, the bound in force. For the other kinds the
 * other fields are 0. */
typedef struct MvrFailure {
  int32_t kind;
  int32_t subject;
  MvrEntityPtr entity;
  uint64_t size;
  uint64_t limit;
} MvrFailure;

/* The reason of the knowledge base's most recent normal-form request, by
 * value. Every request (the three calls above, and each one that folding,
 * the services, classification and matchmaking make inside) clears it first
 * and sets it when it fails for the limit; a call that stops at such a
 * failure makes no further request. So after a call on the knowledge base or
 * its reasoner that gave its failure result, kind
 * MVR_FAILURE_NORMAL_FORM_TOO_LARGE says that the limit was the cause, and
 * MVR_FAILURE_NONE that it was not (a handle without entry, or exhausted
 * memory). It stays until the next request. The calls whose answer cannot
 * carry a failure also record exhausted memory, as MVR_FAILURE_OUT_OF_MEMORY,
 * and clear the record when they start even if they make no request: the
 * standard services on concepts and individuals,
 * mvr_reasoner_individual_is_compatible, mvr_reasoner_individual_max_penalty
 * and the taxonomy iterations. */
MVR_API MvrFailure mvr_kb_last_failure(const MvrKb *kb);
/* The bound on the constituents of one normal form. */
MVR_API uint64_t mvr_kb_get_max_normal_form_size(const MvrKb *kb);

/* Rewrites the caller's description in place in terms of its concept names,
 * at every depth: names implied by another of its names are dropped (of two
 * names implying each other the first stays), and only the negated atoms and
 * restrictions that its names do not already entail are kept. */
MVR_API void mvr_kb_sem_desc_fold(MvrKb *kb, MvrSemDesc *description);

/* -- reading the knowledge base back --
 *
 * The TBox is every handle of the concept map: top, bottom, each loaded
 * concept, and every handle of a group of told-equivalent concepts (which
 * share one description). The ABox is the loaded individuals. Every function
 * walks its map in bucket order, so all lists and callbacks over an unchanged
 * map come in the same order. Descriptions handed out are the knowledge base's
 * own normal forms, brought about in place first: borrowed, never to be freed
 * or edited, valid while the entry is neither unloaded, replaced nor edited.
 * An individual matches a mask when its type AND the mask is not 0 (a mask of
 * 0 matches none). Callbacks receive the iterator's context first and return
 * false to stop the walk at once; they must not load individuals or edit the
 * descriptions they receive. Iterator records are only read. */

/* Callback records: `context` is passed back unchanged as the first argument. */
typedef struct MvrEntityIterator {
  void *context;
  bool (*callback)(void *context, MvrEntityPtr handle);
} MvrEntityIterator;

typedef struct MvrTBoxIterator {
  void *context;
  bool (*callback)(void *context, MvrEntityPtr concept_ptr, const MvrSemDesc *description);
} MvrTBoxIterator;

typedef struct MvrABoxIterator {
  void *context;
  bool (*callback)(void *context, MvrEntityPtr individual, const MvrSemDesc *description, uint8_t type);
} MvrABoxIterator;

typedef struct MvrIndividualIterator {
  void *context;
  bool (*callback)(void *context, MvrEntityPtr individual, uint8_t type);
} MvrIndividualIterator;

/* The top and bottom handles. */
MVR_API MvrVocabulary mvr_kb_get_vocabulary(const MvrKb *kb);
/* The number of TBox handles (at least 2: top and bottom). */
MVR_API uint32_t mvr_kb_get_tbox_size(const MvrKb *kb);
/* The number of loaded individuals. */
MVR_API uint32_t mvr_kb_get_abox_size(const MvrKb *kb);
/* The number of individuals matching mask. */
MVR_API uint32_t mvr_kb_get_individuals_count(const MvrKb *kb, uint8_t mask);

/* The collecting functions append to (or set in) containers the caller owns,
 * removing nothing; a container that is written to must not be NULL. Memory
 * exhaustion loses the additions that could not be made. */

/* Appends every TBox handle, after reserving room for that many elements in
 * total. */
MVR_API void mvr_kb_get_concepts(const MvrKb *kb, MvrEntityPtrVector *concepts);
/* Appends every individual handle, after reserving room likewise. */
MVR_API void mvr_kb_get_individuals(const MvrKb *kb, MvrEntityPtrVector *individuals);
/* Appends each individual whose type has bit 0 (value 1) to type0 and each
 * whose type has bit 1 (value 2) to type1 (both when it has both). */
MVR_API void mvr_kb_get_individuals_type(const MvrKb *kb, MvrEntityPtrVector *type0, MvrEntityPtrVector *type1);
/* Rebuilds the map (from uhmap_alloc_MvrEntityTable) for the TBox size, then
 * sets every TBox handle's normal form as its value, overwriting values
 * already there. */
MVR_API void mvr_kb_get_tbox(MvrKb *kb, MvrEntityTable *tbox);
/* The same for the individuals. */
MVR_API void mvr_kb_get_abox(MvrKb *kb, MvrEntityTable *abox);
/* Normalizes every individual and sets its normal form in type0 when its type
 * has bit 0, in type1 when it has bit 1; no rebuild first. */
MVR_API void mvr_kb_get_abox_type(MvrKb *kb, MvrEntityTable *type0, MvrEntityTable *type1);

/* The visiting functions. Those that hand out descriptions normalize each one
 * just before its callback, so a walk that stops early leaves the entries
 * after it untouched; individuals that do not match the mask are not
 * normalized. */

/* Every TBox handle. */
MVR_API void mvr_kb_iterate_concept_ptrs(const MvrKb *kb, const MvrEntityIterator *iterator);
/* Every TBox handle with its normal form. */
MVR_API void mvr_kb_iterate_tbox(MvrKb *kb, const MvrTBoxIterator *iterator);
/* Every individual with its type. */
MVR_API void mvr_kb_iterate_individual_ptrs(const MvrKb *kb, const MvrIndividualIterator *iterator);
/* Every individual matching mask, with its type. */
MVR_API void mvr_kb_iterate_individual_ptrs_type(const MvrKb *kb, uint8_t mask,
                                                 const MvrIndividualIterator *iterator);
/* Every individual with its normal form and type. */
MVR_API void mvr_kb_iterate_abox(MvrKb *kb, const MvrABoxIterator *iterator);
/* Every individual matching mask, with its normal form and type. */
MVR_API void mvr_kb_iterate_individuals_type(MvrKb *kb, uint8_t mask, const MvrABoxIterator *iterator);

/* ==== Reasoner and standard services ====
 *
 * A reasoner is built from an axiom provider: construction loads the
 * terminology and the provider's individuals (type 1) into a new knowledge
 * base and prepares classification without running it. The reasoner keeps no
 * reference to the provider, which may be freed as soon as mvr_reasoner_alloc
 * returns. It owns its knowledge base, taxonomy and subsumption memo.
 *
 * The concept and individual services work on the knowledge base's normal
 * forms (computed in place on first use, so even these services write to the
 * knowledge base). A concept handle the knowledge base does not hold behaves
 * as a fresh primitive concept whose normal form is its own single atom; an
 * individual handle that is not loaded behaves as an individual with an empty
 * description. Nothing is stored for such handles. The top concept subsumes
 * every concept and description, and every individual is an instance of it.
 * The description services read caller-owned descriptions in normal form and
 * neither change nor keep them. None of these services classifies. Each
 * intersection returns a new description owned by the caller (free it with
 * mvr_sem_desc_free), in the bottom form when the conjunction is
 * unsatisfiable, or NULL when memory runs out. The services on concepts and
 * individuals fail as a whole when memory runs out or a normal form passes
 * the size limit during them (their normal forms included): a truth value
 * is then false and an intersection NULL, and mvr_reasoner_last_failure
 * gives MVR_FAILURE_OUT_OF_MEMORY or MVR_FAILURE_NORMAL_FORM_TOO_LARGE; it
 * is MVR_FAILURE_NONE after every such call that answered. */
typedef struct MvrReasoner MvrReasoner;

/* A new reasoner for the provider's terminology and individuals, with the
 * default options. NULL when provider is NULL, when its vocabulary gives top
 * and bottom one handle, when memory runs out for the
 * reasoner's own parts, or when the top concept's normal form, which
 * construction builds, passes the size limit; in each case nothing is
 * leaked and mvr_reasoner_alloc_failure says which. Memory running out at
 * any point of the construction, loading included (and the descriptions the
 * provider's callbacks build with this library), gives NULL with
 * MVR_FAILURE_OUT_OF_MEMORY: a reasoner returned holds the whole
 * terminology and every individual the provider listed. */
MVR_API MvrReasoner *mvr_reasoner_alloc(const MvrAxiomProvider *provider);

/* Options of a reasoner. Zero-fill the record before setting fields, so that
 * fields added later keep their defaults. */
typedef struct MvrReasonerOptions {
  /* The bound on the constituents of one normal form (see "the size limit
   * of normal forms"); 0 means MVR_DEFAULT_MAX_NORMAL_FORM_SIZE. */
  uint64_t max_normal_form_size;
} MvrReasonerOptions;

/* mvr_reasoner_alloc with the options (NULL: the defaults), which are only
 * read during the call. */
MVR_API MvrReasoner *mvr_reasoner_alloc_with_options(const MvrAxiomProvider *provider,
                                                     const MvrReasonerOptions *options);
/* Why the calling thread's most recent mvr_reasoner_alloc or
 * mvr_reasoner_alloc_with_options returned NULL, by value: kind
 * MVR_FAILURE_NONE after one that returned a reasoner, had a NULL provider
 * or a vocabulary whose top and bottom are one handle (no reasoner is built
 * for it, and nothing but the vocabulary is asked); MVR_FAILURE_OUT_OF_MEMORY; or MVR_FAILURE_NORMAL_FORM_TOO_LARGE
 * with the concept that passed the limit (top, or a concept its unfolding
 * reached). Each thread keeps its own record (the one state this library
 * keeps outside its objects), valid until that thread's next construction
 * call; it holds no pointer and needs no release. */
MVR_API MvrFailure mvr_reasoner_alloc_failure(void);
/* mvr_kb_last_failure of the reasoner's knowledge base: why the reasoner's
 * most recent normal-form request failed. */
MVR_API MvrFailure mvr_reasoner_last_failure(const MvrReasoner *reasoner);
/* Frees the reasoner with its knowledge base, taxonomy and memo. NULL is
 * ignored. */
MVR_API void mvr_reasoner_free(MvrReasoner *reasoner);
/* The reasoner's knowledge base, borrowed: it lives as long as the reasoner. */
MVR_API MvrKb *mvr_reasoner_get_kb(const MvrReasoner *reasoner);

/* Whether the concept's normal form is satisfiable. */
MVR_API bool mvr_reasoner_concept_is_satisfiable(MvrReasoner *reasoner, MvrEntityPtr concept_ptr);
/* Whether concept a subsumes concept b (structural subsumption of their normal
 * forms; true for a == a). */
MVR_API bool mvr_reasoner_concept_subsumes(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
/* The normal form of the conjunction of the two concepts. */
MVR_API MvrSemDesc *mvr_reasoner_concept_intersect(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
/* Whether the individual's normal form is satisfiable. */
MVR_API bool mvr_reasoner_individual_is_consistent(MvrReasoner *reasoner, MvrEntityPtr individual);
/* Whether the concept subsumes the individual's description. */
MVR_API bool mvr_reasoner_individual_is_instance(MvrReasoner *reasoner, MvrEntityPtr individual,
                                                 MvrEntityPtr concept_ptr);
/* Whether individual a's description subsumes individual b's. */
MVR_API bool mvr_reasoner_individual_subsumes(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
/* The normal form of the conjunction of the two individuals' descriptions. */
MVR_API MvrSemDesc *mvr_reasoner_individual_intersect(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
/* Whether the description is not in the bottom form. */
MVR_API bool mvr_reasoner_sem_desc_is_satisfiable(const MvrReasoner *reasoner, const MvrSemDesc *d);
/* Whether description a subsumes description b. */
MVR_API bool mvr_reasoner_sem_desc_subsumes(const MvrReasoner *reasoner, const MvrSemDesc *a,
                                            const MvrSemDesc *b);
/* The normal form of the conjunction of the two descriptions. */
MVR_API MvrSemDesc *mvr_reasoner_sem_desc_intersect(const MvrReasoner *reasoner, const MvrSemDesc *a,
                                                    const MvrSemDesc *b);

/* ==== Matchmaking against the terminology ====
 *
 * Supply first, demand second, as above; descriptions are expected in normal
 * form and are only read. Contraction, bonus and difference consult the
 * reasoner's terminology (and so may normalize its stored concepts in
 * place); covering reads the knowledge base's individuals. */

/* The result of contraction: `keep` (K) is a new copy of the demand without
 * what it gives up, `give_up` (G) a new description of what it gives up, both
 * owned by the caller; `penalty` grows with what is given up (0 when G is
 * empty). Both descriptions are NULL (penalty 0) when the call failed (memory
 * ran out, or a normal form passed the size limit), and only then: a result
 * is never partial. */
typedef struct MvrContractionResult {
  MvrSemDesc *keep;
  MvrSemDesc *give_up;
  double penalty;
} MvrContractionResult;

/* Splits demand into K, compatible with supply, and G, what it must give up:
 *   - each demanded atom the supply negates, with every kept atom the
 *     terminology places below it (penalty 1 per atom the supply negates; an
 *     atom is held in G once);
 *   - each demanded negated atom the supply asserts (penalty 1);
 *   - each demanded at-least number above the supply's at-most on the role,
 *     and each demanded at-most number below the supply's at-least, with
 *     every kept atom whose own normal form implies that number (penalty
 *     (n - m) / n, n the at-least side); a given-up (<= 0 R) takes the
 *     universal restriction on R whose filler is unsatisfiable with it;
 *   - where an R-successor must exist, what the universal filler on R gives
 *     up against the supply's filler, recursively (the filler's penalty);
 *   - then, when something was given up and K conjoined with supply,
 *     unfolded against the terminology, is still unsatisfiable (a kept
 *     name's definition brings back what clashes), more of K, at no further
 *     penalty: its names are tried again from the most general, and each
 *     whose definition does not hold with the names kept so far and the
 *     supply goes to G with the names below it; inside fillers the same,
 *     level by level; other constituents only where the names are not the
 *     cause.
 * So K holds with the supply also against the terminology (unless the
 * supply does not hold alone). Atoms that are not concepts of the knowledge
 * base are placed below none and imply nothing. The penalty is added up in
 * this order and is reproducible bit for bit. A compatible pair gives K
 * equal to the demand, an empty G and penalty 0; G is empty only then. When
 * any allocation fails during the call (the normal forms of the
 * terminology's concepts it computes included), everything built is freed
 * and both K and G are NULL with penalty 0; the knowledge base keeps no
 * half-computed normal form. */
MVR_API MvrContractionResult mvr_sem_desc_contract(const MvrSemDesc *supply, const MvrSemDesc *demand,
                                                   MvrReasoner *reasoner);
/* What supply offers beyond demand: the abduction of supply against the
 * demand (against what contraction keeps of it when the two clash), the
 * demand in the supply's place. A new hypothesis owned by the caller, and its
 * penalty; when memory runs out during the call, a NULL hypothesis with
 * penalty 0, nothing leaked. */
MVR_API MvrAbductionResult mvr_sem_desc_bonus(const MvrSemDesc *supply, const MvrSemDesc *demand,
                                              MvrReasoner *reasoner);
/* The bonus description alone (new, owned by the caller); NULL when memory
 * runs out during the call. */
MVR_API MvrSemDesc *mvr_sem_desc_difference(const MvrSemDesc *supply, const MvrSemDesc *demand,
                                            MvrReasoner *reasoner);


/* The result of covering: `selected` maps each chosen individual's handle to
 * its normalized description, which stays the knowledge base's (release only
 * the map, with uhash_free_MvrEntityTable); `uncovered` is the new part of
 * the request no chosen individual provides, owned by the caller. Both are
 * NULL when the call failed (memory ran out, or a normal form passed the size
 * limit), and only then: a result is never partial. */
typedef struct MvrCoverResult {
  MvrEntityTable *selected;
  MvrSemDesc *uncovered;
} MvrCoverResult;

/* Covers request greedily by the knowledge base's individuals whose type has
 * bit 0 set. Each pass chooses, among those not chosen yet that are
 * compatible with the request and with every chosen one (the chosen one
 * first) and that provide some constituent of the uncovered rest (an
 * at-most 0 on a role provides every universal restriction on it), the one
 * whose abduction hypothesis against the rest has the smallest maximum
 * penalty, if that is below the rest's own; the first in bucket order wins a
 * tie. The hypothesis becomes the new rest. Stops when no individual lowers
 * it. The request is only read; the individuals' stored descriptions are
 * normalized in place on first use. When any allocation fails during the
 * call, the map and the rest built so far are freed and both are NULL. */
MVR_API MvrCoverResult mvr_sem_desc_cover(const MvrSemDesc *request, MvrKb *kb);

/* ==== Classification ====
 *
 * Classification places every named concept of the terminology in a taxonomy
 * of nodes, one per class of equivalent concepts, whose parents are its direct
 * subsumers and whose children its direct subsumees, with top above and bottom
 * below everything; unsatisfiable concepts become equivalents of bottom. It
 * runs at most once per reasoner, on mvr_reasoner_classify or on the first
 * taxonomy iteration; the taxonomy queries always see a complete taxonomy.
 * The iterations report node representatives only (never the equivalents of
 * the nodes they pass), in the bucket order of the taxonomy's sets, calling
 * the iterator's callback with its context first until it returns false. A
 * handle that is not a concept of the knowledge base has no node: the
 * callback is never called for it. */

/* Classifies the terminology unless that has been done already. When memory
 * runs out during the run, a normal form passes the size limit or
 * mvr_reasoner_interrupt stops it, nothing of the run is kept: the reasoner
 * stays unclassified (mvr_reasoner_is_classified answers false, which is how
 * a host sees the failure; mvr_reasoner_last_failure tells the limit and the
 * interrupt from exhausted memory), the taxonomy stays as it was, and a later
 * call classifies again from the start. */
MVR_API void mvr_reasoner_classify(MvrReasoner *reasoner);
/* Asks the interruptible call running on the reasoner, or the next one to
 * start, to stop: mvr_reasoner_classify and the ranking calls
 * (mvr_reasoner_rank, mvr_reasoner_individual_rank). It only sets a flag and
 * may be called from any thread while such a call runs on another one;
 * nothing else about the reasoner may be touched meanwhile. The call checks
 * the flag at safe points (between concepts while classifying; while ranking,
 * before it starts, between chunks of offers and before each offer the
 * services score) and stops at the first one that finds it set: classification
 * returns with the reasoner unclassified (the taxonomy as it was, its
 * normalized concepts kept), ranking returns NULL without leaking anything.
 * mvr_reasoner_last_failure then gives the kind MVR_FAILURE_INTERRUPTED.
 * The flag is cleared when an interruptible call returns, interrupted or not;
 * a flag set while none runs stops the next one at its first safe point. The
 * reasoner stays usable: a later call runs in full. Other calls, the taxonomy
 * iterations and mvr_reasoner_is_coherent among them, never stop on the flag.
 * NULL is ignored. */
MVR_API void mvr_reasoner_interrupt(MvrReasoner *reasoner);
/* Whether a full classification has completed. */
MVR_API bool mvr_reasoner_is_classified(const MvrReasoner *reasoner);
/* Whether no named concept is unsatisfiable: mvr_reasoner_coherence is 1
 * (false also when the run failed). */
MVR_API bool mvr_reasoner_is_coherent(MvrReasoner *reasoner);
/* 1 when no named concept is unsatisfiable, 0 when one is, -1 when the run
 * failed before the answer was found: memory ran out, or a normal form passed
 * the size limit (mvr_reasoner_last_failure tells which). Answers from the knowledge base when it
 * can: 0 when a concept is told equivalent to bottom, 1 when no told
 * description can clash (no negated atoms, not both at-least and at-most
 * restrictions), in both cases without classifying. Otherwise it classifies
 * until the first unsatisfiable concept: a run that meets none completes the
 * classification; one that stops early leaves the reasoner unclassified, and a
 * later classification places every concept. The answer is kept, except -1:
 * that run changes nothing, and a later call runs again. */
MVR_API int32_t mvr_reasoner_coherence(MvrReasoner *reasoner);
/* Classifies if needed, then reports the concept's direct subsumers (all =
 * false) or all its subsumers up to top (all = true). When that
 * classification fails (as mvr_reasoner_classify can) the callback is never called and the reasoner
 * stays unclassified (as after mvr_reasoner_classify). The recursive walk goes
 * depth first and does not suppress repeats: a node reached along two paths is
 * reported, with everything above it, once per path. When the callback
 * returns false the walk of the current node's parents stops and the walk one
 * level up goes on with its next parent.
 * Every taxonomy iteration (this one and the two below) clears
 * mvr_reasoner_last_failure when it starts; when it fails, its kind says so:
 * MVR_FAILURE_OUT_OF_MEMORY when memory ran out in the classification or for
 * the recursive walk's own stack (the walk then stops at once: what the
 * callback received is not the whole), MVR_FAILURE_NORMAL_FORM_TOO_LARGE
 * when the classification met the size limit. MVR_FAILURE_NONE after an
 * iteration means that the callback saw every node it was due. */
MVR_API void mvr_reasoner_iterate_subsumers(MvrReasoner *reasoner, MvrEntityPtr concept_ptr, bool all,
                                            const MvrEntityIterator *iterator);
/* The same downwards: direct subsumees, or all subsumees down to bottom. */
MVR_API void mvr_reasoner_iterate_subsumed(MvrReasoner *reasoner, MvrEntityPtr concept_ptr, bool all,
                                           const MvrEntityIterator *iterator);
/* Classifies if needed (failing as above), then reports the
 * representative of the concept's node and then the node's other handles (the
 * concept itself among them); stops at the first false. */
MVR_API void mvr_reasoner_iterate_equivalents(MvrReasoner *reasoner, MvrEntityPtr concept_ptr,
                                              const MvrEntityIterator *iterator);
/* ==== Matchmaking services of the reasoner ====
 *
 * Every matchmaking inference on individuals of the reasoner's knowledge
 * base, named by their handles, and on the caller's descriptions. Each is the
 * description-level function above with the same result and ownership: the
 * individual forms take the individuals' normal forms (first handle as the
 * supply, second as the demand); an individual handle that is not loaded
 * stands for an empty description. Compatibility uses the knowledge base's
 * bottom handle; contraction, bonus and difference the reasoner; covering
 * the knowledge base's individuals. Abduction and maximum penalty ignore the
 * reasoner in their description forms. None of them classifies. When memory
 * runs out during abduction, contraction, bonus, difference or covering (for
 * the individuals' normal forms, a stand-in or the inference itself), the
 * result holds NULL descriptions and penalty 0, with nothing leaked, as in
 * the description-level functions. Compatibility and the maximum penalty
 * of individuals cannot say so in their answer: when memory runs out or a
 * normal form passes the size limit during them (the individuals' normal
 * forms included), compatibility answers false and the maximum penalty NaN,
 * and mvr_reasoner_last_failure gives MVR_FAILURE_OUT_OF_MEMORY or
 * MVR_FAILURE_NORMAL_FORM_TOO_LARGE; it is MVR_FAILURE_NONE after every
 * call that answered. */
MVR_API bool mvr_reasoner_individual_is_compatible(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
MVR_API MvrAbductionResult mvr_reasoner_individual_abduce(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
MVR_API double mvr_reasoner_individual_max_penalty(MvrReasoner *reasoner, MvrEntityPtr a);
MVR_API MvrContractionResult mvr_reasoner_individual_contract(MvrReasoner *reasoner, MvrEntityPtr a,
                                                              MvrEntityPtr b);
MVR_API MvrAbductionResult mvr_reasoner_individual_bonus(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
MVR_API MvrSemDesc *mvr_reasoner_individual_difference(MvrReasoner *reasoner, MvrEntityPtr a, MvrEntityPtr b);
/* Covers individual a's description; a itself may take part as a candidate. */
MVR_API MvrCoverResult mvr_reasoner_individual_covering(MvrReasoner *reasoner, MvrEntityPtr a);
MVR_API bool mvr_reasoner_sem_desc_is_compatible(const MvrReasoner *reasoner, const MvrSemDesc *a,
                                                 const MvrSemDesc *b);
MVR_API MvrAbductionResult mvr_reasoner_sem_desc_abduce(const MvrReasoner *reasoner, const MvrSemDesc *a,
                                                        const MvrSemDesc *b);
MVR_API double mvr_reasoner_sem_desc_max_penalty(const MvrReasoner *reasoner, const MvrSemDesc *a);
MVR_API MvrContractionResult mvr_reasoner_sem_desc_contract(MvrReasoner *reasoner, const MvrSemDesc *a,
                                                            const MvrSemDesc *b);
MVR_API MvrAbductionResult mvr_reasoner_sem_desc_bonus(MvrReasoner *reasoner, const MvrSemDesc *a,
                                                       const MvrSemDesc *b);
MVR_API MvrSemDesc *mvr_reasoner_sem_desc_difference(MvrReasoner *reasoner, const MvrSemDesc *a,
                                                     const MvrSemDesc *b);
MVR_API MvrCoverResult mvr_reasoner_sem_desc_covering(MvrReasoner *reasoner, const MvrSemDesc *a);

/* ==== Ranking ====
 *
 * The best k offers for one request in one call: each offer (a loaded
 * individual) is scored as the matchmaking services above would score it,
 * and only the offers returned get descriptions, and only when asked for.
 *
 * For each offer, with the offer as supply and the request as demand:
 *   - the offer is INCONSISTENT_OFFER when its normal form is unsatisfiable,
 *     and every offer is INCONSISTENT_REQUEST when the request is (penalties
 *     NaN, no descriptions);
 *   - otherwise it is COMPATIBLE when mvr_reasoner_sem_desc_is_compatible
 *     holds: `missing` is the abduction of the request against it, `keep` the
 *     whole request, `give_up` empty, give_up_penalty 0;
 *   - otherwise INCOMPATIBLE: `keep` and `give_up` are the contraction of the
 *     request against it (give_up_penalty its penalty) and `missing` is the
 *     abduction of `keep` against it;
 *   - for every consistent offer, `bonus` is mvr_sem_desc_bonus of the offer
 *     against the request.
 * Every penalty equals, bit for bit, the one these services give.
 *
 * Order: COMPATIBLE, then INCOMPATIBLE, then INCONSISTENT_OFFER, then
 * INCONSISTENT_REQUEST; within INCOMPATIBLE by increasing give-up penalty;
 * within both consistent groups then by increasing missing penalty, then by
 * decreasing bonus penalty; ties keep the order the offers were given in
 * (the list's order, or the bucket order of mvr_kb_iterate_individual_ptrs_type
 * for a mask). The first min(k, offers) of this order are returned.
 *
 * Compact copies: the knowledge base keeps a compact copy of each loaded
 * individual's normal form (about 180 bytes per offer in the benchmark),
 * which the ranking reads instead of the stored description. The copies are
 * made at the start of a ranking for the individuals loaded, retyped or
 * normalized since the previous one (unloading, loading again and
 * normalizing drop an individual's copy), so the first ranking after a
 * change pays for them once. Stored descriptions are never edited in place
 * (see the knowledge base's read-back section), so a copy always says what
 * its normal form says.
 *
 * Threads: the ranking may split the offers over several threads of its own,
 * which end before the call returns; the result is the same for every thread
 * count. Before any thread starts, the call makes the compact copies and
 * normalizes in place the concepts the request names (those contraction
 * consults); the threads then only read the request, those concepts' normal
 * forms, the copies and the offers' stored normal forms, so no thread writes
 * shared state. An offer whose stored description is not in normal form
 * (never normalized) is normalized and scored on the calling thread after
 * the others end, as are the offers whose
 * contraction must repair what it keeps against a terminology of a shape the
 * threads cannot follow (a description of top, told cycles, defined or
 * unsatisfiable names in the request's normal form). The reasoner itself
 * must still be used by one caller at a time. */

typedef enum MvrRankStatus {
  MVR_RANK_COMPATIBLE = 0,
  MVR_RANK_INCOMPATIBLE = 1,
  MVR_RANK_INCONSISTENT_OFFER = 2,
  MVR_RANK_INCONSISTENT_REQUEST = 3
} MvrRankStatus;

/* Flag bits of MvrRankOptions.flags. */
#define MVR_RANK_EXPLAIN 0x01u /* build missing, keep and give_up for the offers returned */
#define MVR_RANK_BONUS 0x02u   /* build bonus for the offers returned */

/* How to rank. A NULL options pointer means {k = 0, threads = 1, flags = 0}. */
typedef struct MvrRankOptions {
  uint32_t k;       /* how many offers to return; 0 returns all of them */
  uint32_t threads; /* threads to score with: 1 the caller's alone, 0 one per core */
  uint32_t flags;   /* MVR_RANK_* bits */
} MvrRankOptions;

/* One ranked offer. The descriptions are new and owned by the ranking (freed
 * by mvr_ranking_free); each is NULL unless its flag asked for it and the
 * offer is consistent. Penalties are NaN for inconsistent offers and for an
 * inconsistent request; bonus_penalty is filled for every consistent offer
 * returned, whether or not MVR_RANK_BONUS is set. */
typedef struct MvrRankedOffer {
  MvrEntityPtr offer;
  MvrRankStatus status;
  double missing_penalty;
  double give_up_penalty;
  double bonus_penalty;
  MvrSemDesc *missing;
  MvrSemDesc *keep;
  MvrSemDesc *give_up;
  MvrSemDesc *bonus;
} MvrRankedOffer;

/* The result of a ranking: `count` offers in rank order. */
typedef struct MvrRanking {
  size_t count;
  MvrRankedOffer *offers;
} MvrRanking;

/* Ranks offers for request (a description in normal form, only read). The
 * offers are the `offer_count` handles of `offers` (repeats are ranked once
 * per occurrence; a handle that is not loaded stands for an empty
 * description), or, when `offers` is NULL, every loaded individual whose type
 * matches type_mask (0 matches none). A new ranking, owned by the caller, or
 * NULL when reasoner or request is NULL, when any allocation fails during the
 * call (also one the services would drop silently), or when a normal form the
 * services need passes the size limit (mvr_kb_last_failure says which); then
 * nothing is leaked. None of this classifies. */
MVR_API MvrRanking *mvr_reasoner_rank(MvrReasoner *reasoner, const MvrSemDesc *request, const MvrEntityPtr *offers,
                                      size_t offer_count, uint8_t type_mask, const MvrRankOptions *options);
/* The same with individual `request`'s normal form as the request (an
 * individual that is not loaded stands for an empty description). The
 * request individual is ranked like any other offer when it is among them. */
MVR_API MvrRanking *mvr_reasoner_individual_rank(MvrReasoner *reasoner, MvrEntityPtr request,
                                                 const MvrEntityPtr *offers, size_t offer_count, uint8_t type_mask,
                                                 const MvrRankOptions *options);
/* Frees the ranking with every description it holds. NULL is ignored. */
MVR_API void mvr_ranking_free(MvrRanking *ranking);

#ifdef __cplusplus
}
#endif

#endif /* MARVOLT_H */
