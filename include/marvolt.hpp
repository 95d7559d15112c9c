/*
 * marvolt.hpp: a header-only C++20 layer over marvolt.h.
 *
 * Every function here forwards to the C interface; the contracts stated in
 * marvolt.h hold unchanged. What the layer adds is ownership and types:
 *
 *   - description owns an MvrSemDesc and frees it; it moves and does not copy
 *     implicitly (copy() makes the deep copy, which starts with both marks
 *     clear and so is not == to a normalized original).
 *   - desc_view borrows a description it does not own: one owned by a
 *     description object, a filler, or one the knowledge base hands out. A
 *     view may be null (no description); only count(), empty(), == and the
 *     bool test accept a null view. Like std::string_view, a view must not
 *     outlive what it looks at.
 *   - Components come back as std::span over the description's own storage,
 *     valid until the description is freed or one of its components is
 *     created or dropped (the rule of the C getters). The spans are const:
 *     edits go through the member functions, which keep the marks right.
 *   - Results (abduction, ...) are aggregates of owning members.
 *
 * Errors: the C interface answers NULL from construction only when memory is
 * exhausted. The layer turns that NULL into std::bad_alloc, the exception
 * C++ code already expects from an allocation that fails (std::vector and
 * new throw it too). std::expected is C++23 and absent from g++ 12 in C++20
 * mode, and an exception lets constructors and operators report the failure,
 * which a returned value cannot. Nothing else throws.
 */
#ifndef MARVOLT_HPP
#define MARVOLT_HPP

#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "marvolt.h"

namespace marvolt {

using entity = MvrEntityPtr;
using cardinality_role = MvrCardinalityRole;
using universal_role = MvrUniversalRole;

class desc_view;
class description;

namespace detail {

template <class Vector>
auto span_of(const Vector *v) noexcept {
  using element = std::remove_pointer_t<decltype(v->storage)>;
  if (!v) return std::span<const element>();
  return std::span<const element>(v->storage, v->count);
}

inline MvrSemDesc *checked(MvrSemDesc *d) {
  if (!d) throw std::bad_alloc();
  return d;
}

}  // namespace detail

// The read-only queries, shared by desc_view and description. Derived
// provides `const MvrSemDesc *get() const`.
template <class Derived>
class desc_reader {
 public:
  std::span<const entity> atoms() const noexcept { return detail::span_of(mvr_sem_desc_get_atoms(raw())); }
  std::span<const entity> negs() const noexcept { return detail::span_of(mvr_sem_desc_get_negs(raw())); }
  std::span<const cardinality_role> gts() const noexcept { return detail::span_of(mvr_sem_desc_get_gts(raw())); }
  std::span<const cardinality_role> lts() const noexcept { return detail::span_of(mvr_sem_desc_get_lts(raw())); }
  std::span<const universal_role> uvs() const noexcept { return detail::span_of(mvr_sem_desc_get_uvs(raw())); }

  // 0 (at-least) or MVR_UNBOUNDED (at-most) when the role has no restriction.
  uint32_t gt_card(entity role) const noexcept { return mvr_sem_desc_get_gt_card(raw(), role); }
  uint32_t lt_card(entity role) const noexcept { return mvr_sem_desc_get_lt_card(raw(), role); }
  // The role's filler, or a null view.
  desc_view uv_filler(entity role) const noexcept;
  bool has_atom(entity h) const noexcept { return mvr_sem_desc_has_atom(raw(), h); }
  bool has_neg(entity h) const noexcept { return mvr_sem_desc_has_neg(raw(), h); }

  uint32_t count() const noexcept { return mvr_sem_desc_count(raw()); }
  bool empty() const noexcept { return mvr_sem_desc_is_empty(raw()); }
  bool is_bottom(entity bottom) const noexcept { return mvr_sem_desc_is_bottom(raw(), bottom); }
  bool is_satisfiable(entity bottom) const noexcept { return mvr_sem_desc_is_satisfiable(raw(), bottom); }
  bool is_normalized() const noexcept { return raw()->header & MVR_SEM_DESC_NORMALIZED; }
  bool is_unfolded() const noexcept { return raw()->header & MVR_SEM_DESC_UNFOLDED; }

  // A new deep copy owned by the caller, both marks clear.
  description copy() const;

 private:
  const MvrSemDesc *raw() const noexcept { return static_cast<const Derived &>(*this).get(); }
};

// A borrowed description, or null.
class desc_view : public desc_reader<desc_view> {
 public:
  constexpr desc_view() noexcept = default;
  constexpr explicit desc_view(const MvrSemDesc *d) noexcept : d_(d) {}
  desc_view(const description &d) noexcept;  // NOLINT: views convert from owners, as string_view does

  const MvrSemDesc *get() const noexcept { return d_; }
  explicit operator bool() const noexcept { return d_ != nullptr; }

 private:
  const MvrSemDesc *d_ = nullptr;
};

// Structural equality of mvr_sem_desc_equals: order-sensitive, marks included.
inline bool operator==(desc_view a, desc_view b) noexcept { return mvr_sem_desc_equals(a.get(), b.get()); }

// An owned description. Default-constructed it is empty (the top concept);
// moved from, it holds nothing (get() is NULL) and may only be assigned or
// destroyed.
class description : public desc_reader<description> {
 public:
  description() : d_(detail::checked(mvr_sem_desc_alloc())) {}
  // Takes ownership of d, which must come from the engine (mvr_sem_desc_alloc
  // or an operation returning a new description). NULL, which the engine
  // returns only when memory is exhausted, throws std::bad_alloc.
  static description adopt(MvrSemDesc *d) { return description(detail::checked(d)); }

  description(description &&o) noexcept : d_(std::exchange(o.d_, nullptr)) {}
  description &operator=(description &&o) noexcept {
    if (this != &o) {
      mvr_sem_desc_free(d_);
      d_ = std::exchange(o.d_, nullptr);
    }
    return *this;
  }
  description(const description &) = delete;
  description &operator=(const description &) = delete;
  ~description() { mvr_sem_desc_free(d_); }

  const MvrSemDesc *get() const noexcept { return d_; }
  MvrSemDesc *get() noexcept { return d_; }
  // Gives up ownership; the caller frees the result with mvr_sem_desc_free.
  MvrSemDesc *release() noexcept { return std::exchange(d_, nullptr); }
  explicit operator bool() const noexcept { return d_ != nullptr; }
  desc_view view() const noexcept { return desc_view(d_); }

  // Additions: whether the description changed. A filler stays the caller's.
  bool add_atom(entity h) noexcept { return mvr_sem_desc_add_atom(d_, h); }
  bool add_neg(entity h) noexcept { return mvr_sem_desc_add_neg(d_, h); }
  bool add_gt(entity role, uint32_t n) noexcept { return mvr_sem_desc_add_gt(d_, role, n); }
  bool add_lt(entity role, uint32_t n) noexcept { return mvr_sem_desc_add_lt(d_, role, n); }
  bool add_uv(entity role, desc_view filler) noexcept { return mvr_sem_desc_add_uv(d_, role, filler.get()); }
  bool add_atoms(desc_view o) noexcept { return mvr_sem_desc_add_atoms(d_, o.get()); }
  bool add_negs(desc_view o) noexcept { return mvr_sem_desc_add_negs(d_, o.get()); }
  bool add_gts(desc_view o) noexcept { return mvr_sem_desc_add_gts(d_, o.get()); }
  bool add_lts(desc_view o) noexcept { return mvr_sem_desc_add_lts(d_, o.get()); }
  bool add_uvs(desc_view o) noexcept { return mvr_sem_desc_add_uvs(d_, o.get()); }
  bool add(desc_view o) noexcept { return mvr_sem_desc_add(d_, o.get()); }

  // Removals and replacements, as in the C interface.
  bool remove_atom(entity h) noexcept { return mvr_sem_desc_remove_atom(d_, h); }
  bool remove_neg(entity h) noexcept { return mvr_sem_desc_remove_neg(d_, h); }
  bool remove_gt(entity role) noexcept { return mvr_sem_desc_remove_gt(d_, role); }
  bool remove_lt(entity role) noexcept { return mvr_sem_desc_remove_lt(d_, role); }
  bool remove_uv(entity role) noexcept { return mvr_sem_desc_remove_uv(d_, role); }
  void remove_atom_at(uint32_t i) noexcept { mvr_sem_desc_remove_atom_at(d_, i); }
  void remove_neg_at(uint32_t i) noexcept { mvr_sem_desc_remove_neg_at(d_, i); }
  void remove_gt_at(uint32_t i) noexcept { mvr_sem_desc_remove_gt_at(d_, i); }
  void remove_lt_at(uint32_t i) noexcept { mvr_sem_desc_remove_lt_at(d_, i); }
  void remove_uv_at(uint32_t i) noexcept { mvr_sem_desc_remove_uv_at(d_, i); }
  bool remove_all_atoms() noexcept { return mvr_sem_desc_remove_all_atoms(d_); }
  bool remove_all_negs() noexcept { return mvr_sem_desc_remove_all_negs(d_); }
  bool remove_all_gts() noexcept { return mvr_sem_desc_remove_all_gts(d_); }
  bool remove_all_lts() noexcept { return mvr_sem_desc_remove_all_lts(d_); }
  bool remove_all_uvs() noexcept { return mvr_sem_desc_remove_all_uvs(d_); }
  bool remove_all() noexcept { return mvr_sem_desc_remove_all(d_); }
  bool set_gt(entity role, uint32_t n) noexcept { return mvr_sem_desc_set_gt(d_, role, n); }
  bool set_lt(entity role, uint32_t n) noexcept { return mvr_sem_desc_set_lt(d_, role, n); }
  bool set_uv(entity role, desc_view filler) noexcept { return mvr_sem_desc_set_uv(d_, role, filler.get()); }
  void shrink() noexcept { mvr_sem_desc_shrink(d_); }

  // Normal form in place; whether the description is satisfiable.
  bool normalize(entity bottom) noexcept { return mvr_sem_desc_normalize(d_, bottom); }

 private:
  explicit description(MvrSemDesc *d) noexcept : d_(d) {}
  MvrSemDesc *d_;
};

inline desc_view::desc_view(const description &d) noexcept : d_(d.get()) {}

template <class Derived>
desc_view desc_reader<Derived>::uv_filler(entity role) const noexcept {
  return desc_view(mvr_sem_desc_get_uv_filler(raw(), role));
}

template <class Derived>
description desc_reader<Derived>::copy() const {
  return description::adopt(mvr_sem_desc_copy(raw()));
}

// ==== Inferences on descriptions (inputs in normal form, only read) ====

// Whether subsumer is at least as general as subsumee.
inline bool subsumes(desc_view subsumer, desc_view subsumee, entity bottom) noexcept {
  return mvr_sem_desc_subsumes(subsumer.get(), subsumee.get(), bottom);
}

inline bool is_compatible(desc_view supply, desc_view demand, entity bottom) noexcept {
  return mvr_sem_desc_is_compatible(supply.get(), demand.get(), bottom);
}

// What the supply lacks to satisfy the demand, and its penalty.
struct abduction {
  description hypothesis;
  double penalty;

  // Takes ownership of a C result's hypothesis; a NULL one (exhausted memory)
  // throws std::bad_alloc.
  static abduction adopt(MvrAbductionResult r) { return {description::adopt(r.hypothesis), r.penalty}; }
};

inline abduction abduce(desc_view supply, desc_view demand) {
  return abduction::adopt(mvr_sem_desc_abduce(supply.get(), demand.get()));
}

inline double max_penalty(desc_view d) noexcept { return mvr_sem_desc_abduction_max_penalty(d.get()); }

}  // namespace marvolt

#endif /* MARVOLT_HPP */
