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
 *   - Results (abduction, covering, ...) are aggregates of owning members;
 *     a ranking is a move-only owner and a range of ranked_offer, whose
 *     descriptions are views into it.
 *   - reasoner owns an MvrReasoner; kb_view borrows its knowledge base.
 *   - Walks take a callable: it may return void (go on) or something
 *     convertible to bool (false stops). An exception it throws stops the
 *     walk and is rethrown once the C function has returned, so it never
 *     unwinds through the engine.
 *
 *   - The description services answer on normal forms only (marvolt.h lists
 *     them): the layer passes an argument as it is when its marks say it is
 *     in normal form (normalized, and unfolded where a knowledge base is
 *     involved) and otherwise a normalized copy, so a description built by
 *     hand gives the right answer. Only abduce, which takes no bottom handle,
 *     wants its arguments normalized already.
 *   - axiom_provider builds a provider from callables or containers, so a
 *     C++ host writes no C callback.
 *
 * Errors: the C interface answers NULL from construction only when memory is
 * exhausted. The layer turns that NULL into std::bad_alloc, the exception
 * C++ code already expects from an allocation that fails (std::vector and
 * new throw it too). std::expected is C++23 and absent from g++ 12 in C++20
 * mode, and an exception lets constructors and operators report the failure,
 * which a returned value cannot. Otherwise only the std::vector results
 * (std::bad_alloc), the services on concepts and individuals, the
 * inferences, classification and the taxonomy walks (std::bad_alloc where
 * the C call reported or recorded exhausted memory) and a walk's
 * callable throw. Where the cause was the knowledge base's size limit of
 * normal forms rather than memory, the exception is normal_form_too_large,
 * derived from std::bad_alloc so that code catching that sees it too; it
 * names the concept or individual, its size and the limit. Code using this
 * header is built with exceptions enabled; the library itself is not.
 */
#ifndef MARVOLT_HPP
#define MARVOLT_HPP

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ranges>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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

template <class T>
T *checked(T *p) {
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace detail

// A call stopped because a normal form would pass the knowledge base's size
// limit (MVR_FAILURE_NORMAL_FORM_TOO_LARGE): the record names the concept or
// individual (subject MVR_FAILURE_SUBJECT_*, entity), the size it reached
// and the limit. A std::bad_alloc, since it is the same kind of failure: the
// result would not fit what the engine allows.
class normal_form_too_large : public std::bad_alloc {
 public:
  explicit normal_form_too_large(const MvrFailure &f) noexcept : f_(f) {}
  const char *what() const noexcept override { return "marvolt: a normal form passed the size limit"; }
  int32_t subject() const noexcept { return f_.subject; }
  bool is_concept() const noexcept { return f_.subject == MVR_FAILURE_SUBJECT_CONCEPT; }
  bool is_individual() const noexcept { return f_.subject == MVR_FAILURE_SUBJECT_INDIVIDUAL; }
  // The concept or individual handle; 0 for a caller's description.
  entity handle() const noexcept { return f_.entity; }
  uint64_t size() const noexcept { return f_.size; }
  uint64_t limit() const noexcept { return f_.limit; }
  const MvrFailure &failure() const noexcept { return f_; }

 private:
  MvrFailure f_;
};

namespace detail {

// Throws for a call's failure record when it holds one: the size limit as
// normal_form_too_large, exhausted memory as std::bad_alloc.
inline void throw_failure(const MvrFailure &f) {
  if (f.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE) throw normal_form_too_large(f);
  if (f.kind == MVR_FAILURE_OUT_OF_MEMORY) throw std::bad_alloc();
}

// Runs one engine call on r whose failure result the layer turns into
// std::bad_alloc: when the size limit was the cause (every such call starts
// with the record clear), normal_form_too_large instead.
template <class F>
auto limited(const MvrReasoner *r, F &f) -> decltype(f()) {
  try {
    return f();
  } catch (const normal_form_too_large &) {
    throw;
  } catch (const std::bad_alloc &) {
    const MvrFailure failure = mvr_reasoner_last_failure(r);
    if (failure.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE) throw normal_form_too_large(failure);
    throw;
  }
}

// An MvrEntityPtrVector owned for the length of one call.
class entity_vector {
 public:
  entity_vector() : v_(checked(vector_alloc_MvrEntityPtr())) {}
  entity_vector(const entity_vector &) = delete;
  entity_vector &operator=(const entity_vector &) = delete;
  ~entity_vector() { vector_free_MvrEntityPtr(v_); }
  MvrEntityPtrVector *get() const noexcept { return v_; }
  std::vector<MvrEntityPtr> items() const { return {v_->storage, v_->storage + v_->count}; }

 private:
  MvrEntityPtrVector *v_;
};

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

namespace detail {

// A description argument in normal form, for the services that answer on
// normal forms only (and answer wrongly, without a sign, on anything else):
// the caller's description itself when its marks say it is one, otherwise a
// copy brought to normal form and freed here. With a knowledge base the
// normal form is its unfolded one (both marks); with a bottom handle alone
// the plain one (the normalized mark). The caller's description is only read.
class normal_form {
 public:
  normal_form(desc_view d, MvrKb *kb) : d_(d.get()) {
    if (!d.is_normalized() || !d.is_unfolded()) {
      copy_ = checked(mvr_sem_desc_copy(d.get()));
      d_ = copy_;
      // An unsatisfiable copy is normalized too (to bottom); one the size
      // limit or exhausted memory stopped is not, and no service may answer
      // on it.
      mvr_kb_sem_desc_normalize(kb, copy_);
      if (!(copy_->header & MVR_SEM_DESC_NORMALIZED)) {
        mvr_sem_desc_free(copy_);
        throw_failure(mvr_kb_last_failure(kb));
        throw std::bad_alloc();
      }
    }
  }
  normal_form(desc_view d, entity bottom) : d_(d.get()) {
    if (!d.is_normalized()) {
      copy_ = checked(mvr_sem_desc_copy(d.get()));
      mvr_sem_desc_normalize(copy_, bottom);
      d_ = copy_;
    }
  }
  normal_form(const normal_form &) = delete;
  normal_form &operator=(const normal_form &) = delete;
  ~normal_form() { mvr_sem_desc_free(copy_); }

  const MvrSemDesc *get() const noexcept { return d_; }

 private:
  const MvrSemDesc *d_;
  MvrSemDesc *copy_ = nullptr;
};

}  // namespace detail

// ==== Inferences on descriptions (only read) ====
//
// Subsumption and compatibility answer on normal forms: an argument that is
// not marked normalized is normalized in a copy first (so they may throw
// std::bad_alloc). Abduction takes no bottom handle and so cannot: its
// arguments must be in normal form already (normalize(bottom) on each).

// Whether subsumer is at least as general as subsumee.
inline bool subsumes(desc_view subsumer, desc_view subsumee, entity bottom) {
  detail::normal_form a(subsumer, bottom), b(subsumee, bottom);
  return mvr_sem_desc_subsumes(a.get(), b.get(), bottom);
}

inline bool is_compatible(desc_view supply, desc_view demand, entity bottom) {
  detail::normal_form a(supply, bottom), b(demand, bottom);
  return mvr_sem_desc_is_compatible(a.get(), b.get(), bottom);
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

// ==== Maps of handles to borrowed descriptions ====

// An owned MvrEntityTable map whose values are descriptions owned elsewhere
// (by the knowledge base): destroying it frees the table only. Iterating
// gives (handle, view) pairs in bucket order.
class desc_map {
 public:
  class iterator {
   public:
    using value_type = std::pair<entity, desc_view>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    iterator() noexcept = default;
    value_type operator*() const noexcept {
      return {t_->keys[i_], desc_view(static_cast<const MvrSemDesc *>(t_->values[i_]))};
    }
    iterator &operator++() noexcept {
      ++i_;
      skip();
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator &o) const noexcept { return i_ == o.i_; }

   private:
    friend class desc_map;
    iterator(const MvrEntityTable *t, uint32_t i) noexcept : t_(t), i_(i) { skip(); }
    // A bucket is live when both its flag bits (deleted, empty) are clear.
    void skip() noexcept {
      while (t_ && i_ < t_->bucket_count && ((t_->flags[i_ / 16] >> (2 * (i_ % 16))) & 3u)) ++i_;
    }
    const MvrEntityTable *t_ = nullptr;
    uint32_t i_ = 0;
  };

  desc_map() : t_(detail::checked(uhmap_alloc_MvrEntityTable())) {}
  // Takes ownership of a map; NULL (exhausted memory) throws std::bad_alloc.
  static desc_map adopt(MvrEntityTable *t) { return desc_map(detail::checked(t)); }
  desc_map(desc_map &&o) noexcept : t_(std::exchange(o.t_, nullptr)) {}
  desc_map &operator=(desc_map &&o) noexcept {
    if (this != &o) {
      uhash_free_MvrEntityTable(t_);
      t_ = std::exchange(o.t_, nullptr);
    }
    return *this;
  }
  desc_map(const desc_map &) = delete;
  desc_map &operator=(const desc_map &) = delete;
  ~desc_map() { uhash_free_MvrEntityTable(t_); }

  MvrEntityTable *get() const noexcept { return t_; }
  MvrEntityTable *release() noexcept { return std::exchange(t_, nullptr); }
  uint32_t size() const noexcept { return t_ ? t_->count : 0; }
  bool empty() const noexcept { return size() == 0; }
  bool contains(entity key) const noexcept { return uhash_get_MvrEntityTable(t_, key) != MVR_NOT_FOUND; }
  // The key's description, or a null view.
  desc_view find(entity key) const noexcept {
    return desc_view(static_cast<const MvrSemDesc *>(uhmap_get_MvrEntityTable(t_, key, nullptr)));
  }
  iterator begin() const noexcept { return iterator(t_, 0); }
  iterator end() const noexcept { return iterator(t_, t_ ? t_->bucket_count : 0); }

 private:
  explicit desc_map(MvrEntityTable *t) noexcept : t_(t) {}
  MvrEntityTable *t_;
};

namespace detail {

// A C callback's arguments as the C++ callable sees them: descriptions as
// views, everything else as it is.
template <class T>
auto as_cpp(T x) noexcept {
  if constexpr (std::is_same_v<T, MvrSemDesc *> || std::is_same_v<T, const MvrSemDesc *>)
    return desc_view(x);
  else
    return x;
}

// The context a walk hands to its C callback: the callable, and the
// exception that stopped the walk, if any.
template <class F>
struct walk {
  F &f;
  std::exception_ptr error = nullptr;

  template <class... Args>
  static bool step(void *context, Args... args) noexcept {
    auto *w = static_cast<walk *>(context);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F &, decltype(as_cpp(args))...>>) {
        std::invoke(w->f, as_cpp(args)...);
        return true;
      } else {
        return static_cast<bool>(std::invoke(w->f, as_cpp(args)...));
      }
    } catch (...) {
      w->error = std::current_exception();
      return false;
    }
  }
  void rethrow() const {
    if (error) std::rethrow_exception(error);
  }
};

template <class F, class... Args>
constexpr auto step_for(bool (*)(void *, Args...)) noexcept {
  return &walk<F>::template step<Args...>;
}

// Runs one C walk: call(&iterator) with an Iterator record whose callback
// forwards to f, then rethrows what f threw.
template <class Iterator, class F, class Call>
void run_walk(F &f, Call &&call) {
  walk<F> w{f};
  const Iterator it{&w, step_for<F>(decltype(Iterator::callback){})};
  call(&it);
  w.rethrow();
}

// A walk's handles collected in the order reported.
template <class Walk>
std::vector<MvrEntityPtr> collect(Walk &&walk_with) {
  std::vector<MvrEntityPtr> out;
  walk_with([&out](MvrEntityPtr h) { out.push_back(h); });
  return out;
}

}  // namespace detail

// ==== Knowledge base ====

// The part of a request that individuals of the knowledge base cover: the
// chosen individuals with their (borrowed) descriptions, and what is left.
struct covering {
  desc_map selected;
  description uncovered;

  // Takes ownership of a C result; a NULL part (exhausted memory) frees the
  // other and throws std::bad_alloc.
  static covering adopt(MvrCoverResult r) {
    if (!r.selected || !r.uncovered) {
      uhash_free_MvrEntityTable(r.selected);
      mvr_sem_desc_free(r.uncovered);
      throw std::bad_alloc();
    }
    return {desc_map::adopt(r.selected), description::adopt(r.uncovered)};
  }
};

// What a demand gives up to become compatible with a supply: K (keep), G
// (give_up) and the penalty of G.
struct contraction {
  description keep;
  description give_up;
  double penalty;

  // Takes ownership of a C result; a NULL part (exhausted memory) frees the
  // other and throws std::bad_alloc.
  static contraction adopt(MvrContractionResult r) {
    if (!r.keep || !r.give_up) {
      mvr_sem_desc_free(r.keep);
      mvr_sem_desc_free(r.give_up);
      throw std::bad_alloc();
    }
    return {description::adopt(r.keep), description::adopt(r.give_up), r.penalty};
  }
};

// A borrowed knowledge base. Like a pointer, a const view still changes the
// base: its stored descriptions are normalized in place on first use.
class kb_view {
 public:
  constexpr explicit kb_view(MvrKb *kb) noexcept : kb_(kb) {}
  MvrKb *get() const noexcept { return kb_; }

  // The stored normal forms, owned by the base; a null view when the handle
  // has no entry.
  desc_view normalized_concept(entity c) const noexcept { return desc_view(mvr_kb_normalized_concept(kb_, c)); }
  desc_view normalized_individual(entity i) const noexcept {
    return desc_view(mvr_kb_normalized_individual(kb_, i));
  }
  // Unfolds and normalizes d in place; whether it is satisfiable.
  bool normalize(description &d) const noexcept { return mvr_kb_sem_desc_normalize(kb_, d.get()); }
  void fold(description &d) const noexcept { mvr_kb_sem_desc_fold(kb_, d.get()); }

  // The base adopts the description.
  void load_individual(entity i, description d, uint8_t type) const noexcept {
    mvr_kb_load_individual(kb_, i, d.release(), type);
  }
  void tell_individual_type(entity i, uint8_t type) const noexcept { mvr_kb_tell_individual_type(kb_, i, type); }
  void unload_individual(entity i) const noexcept { mvr_kb_unload_individual(kb_, i); }
  // Removes the individuals matching mask; their handles in bucket order.
  std::vector<entity> unload_individuals(uint8_t mask) const {
    detail::entity_vector removed;
    mvr_kb_unload_individuals(kb_, mask, removed.get());
    return removed.items();
  }

  // Reading back. Lists and maps come in bucket order; the descriptions in
  // them and those passed to callables are the base's normal forms.
  MvrVocabulary vocabulary() const noexcept { return mvr_kb_get_vocabulary(kb_); }
  entity top() const noexcept { return vocabulary().top; }
  entity bottom() const noexcept { return vocabulary().bottom; }
  uint32_t tbox_size() const noexcept { return mvr_kb_get_tbox_size(kb_); }
  uint32_t abox_size() const noexcept { return mvr_kb_get_abox_size(kb_); }
  uint32_t individuals_count(uint8_t mask) const noexcept { return mvr_kb_get_individuals_count(kb_, mask); }
  std::vector<entity> concepts() const {
    detail::entity_vector v;
    mvr_kb_get_concepts(kb_, v.get());
    return v.items();
  }
  std::vector<entity> individuals() const {
    detail::entity_vector v;
    mvr_kb_get_individuals(kb_, v.get());
    return v.items();
  }
  desc_map tbox() const {
    desc_map m;
    mvr_kb_get_tbox(kb_, m.get());
    return m;
  }
  desc_map abox() const {
    desc_map m;
    mvr_kb_get_abox(kb_, m.get());
    return m;
  }

  // Walks: f(concept), f(concept, view), f(individual, type),
  // f(individual, view, type); with a mask, only the matching individuals.
  template <class F>
  void for_each_concept(F &&f) const {
    detail::run_walk<MvrEntityIterator>(f, [this](auto *it) { mvr_kb_iterate_concept_ptrs(kb_, it); });
  }
  template <class F>
  void for_each_tbox(F &&f) const {
    detail::run_walk<MvrTBoxIterator>(f, [this](auto *it) { mvr_kb_iterate_tbox(kb_, it); });
  }
  template <class F>
  void for_each_individual(F &&f) const {
    detail::run_walk<MvrIndividualIterator>(f, [this](auto *it) { mvr_kb_iterate_individual_ptrs(kb_, it); });
  }
  template <class F>
  void for_each_individual(uint8_t mask, F &&f) const {
    detail::run_walk<MvrIndividualIterator>(
        f, [this, mask](auto *it) { mvr_kb_iterate_individual_ptrs_type(kb_, mask, it); });
  }
  template <class F>
  void for_each_abox(F &&f) const {
    detail::run_walk<MvrABoxIterator>(f, [this](auto *it) { mvr_kb_iterate_abox(kb_, it); });
  }
  template <class F>
  void for_each_abox(uint8_t mask, F &&f) const {
    detail::run_walk<MvrABoxIterator>(f, [this, mask](auto *it) { mvr_kb_iterate_individuals_type(kb_, mask, it); });
  }

 private:
  MvrKb *kb_;
};

// Covers request greedily by the base's individuals whose type has bit 0; a
// request not in the base's normal form is covered by its normal form.
inline covering cover(desc_view request, kb_view kb) {
  detail::normal_form d(request, kb.get());
  return covering::adopt(mvr_sem_desc_cover(d.get(), kb.get()));
}

// ==== Ranking ====

enum class rank_status {
  compatible = MVR_RANK_COMPATIBLE,
  incompatible = MVR_RANK_INCOMPATIBLE,
  inconsistent_offer = MVR_RANK_INCONSISTENT_OFFER,
  inconsistent_request = MVR_RANK_INCONSISTENT_REQUEST,
};

// How to rank: the best k offers (0: all), on `threads` threads (0: one per
// core), with the descriptions the MVR_RANK_* flags ask for.
struct rank_options {
  uint32_t k = 0;
  uint32_t threads = 1;
  uint32_t flags = 0;
};

// The offers given as every loaded individual whose type matches the mask.
struct type_mask {
  uint8_t bits;
};

// One offer of a ranking, borrowed from it. The description views are null
// unless their flag asked for them and the offer is consistent; penalties are
// NaN where marvolt.h says so.
class ranked_offer {
 public:
  constexpr explicit ranked_offer(const MvrRankedOffer &o) noexcept : o_(&o) {}
  const MvrRankedOffer &get() const noexcept { return *o_; }

  entity offer() const noexcept { return o_->offer; }
  rank_status status() const noexcept { return static_cast<rank_status>(o_->status); }
  bool is_consistent() const noexcept {
    return o_->status == MVR_RANK_COMPATIBLE || o_->status == MVR_RANK_INCOMPATIBLE;
  }
  double missing_penalty() const noexcept { return o_->missing_penalty; }
  double give_up_penalty() const noexcept { return o_->give_up_penalty; }
  double bonus_penalty() const noexcept { return o_->bonus_penalty; }
  desc_view missing() const noexcept { return desc_view(o_->missing); }
  desc_view keep() const noexcept { return desc_view(o_->keep); }
  desc_view give_up() const noexcept { return desc_view(o_->give_up); }
  desc_view bonus() const noexcept { return desc_view(o_->bonus); }

 private:
  const MvrRankedOffer *o_;
};

// An owned ranking: a random-access range of ranked_offer in rank order.
// Moved from, it is empty and holds nothing.
class ranking {
 public:
  class iterator {
   public:
    using value_type = ranked_offer;
    using reference = ranked_offer;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // elements are proxies

    constexpr iterator() noexcept = default;
    constexpr explicit iterator(const MvrRankedOffer *p) noexcept : p_(p) {}
    ranked_offer operator*() const noexcept { return ranked_offer(*p_); }
    ranked_offer operator[](difference_type n) const noexcept { return ranked_offer(p_[n]); }
    iterator &operator++() noexcept { return ++p_, *this; }
    iterator operator++(int) noexcept { return iterator(p_++); }
    iterator &operator--() noexcept { return --p_, *this; }
    iterator operator--(int) noexcept { return iterator(p_--); }
    iterator &operator+=(difference_type n) noexcept { return p_ += n, *this; }
    iterator &operator-=(difference_type n) noexcept { return p_ -= n, *this; }
    friend iterator operator+(iterator i, difference_type n) noexcept { return i += n; }
    friend iterator operator+(difference_type n, iterator i) noexcept { return i += n; }
    friend iterator operator-(iterator i, difference_type n) noexcept { return i -= n; }
    friend difference_type operator-(iterator a, iterator b) noexcept { return a.p_ - b.p_; }
    friend bool operator==(iterator a, iterator b) noexcept = default;
    friend auto operator<=>(iterator a, iterator b) noexcept = default;

   private:
    const MvrRankedOffer *p_ = nullptr;
  };

  // Takes ownership of a C ranking; NULL (exhausted memory) throws
  // std::bad_alloc.
  static ranking adopt(MvrRanking *r) { return ranking(detail::checked(r)); }
  ranking(ranking &&o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  ranking &operator=(ranking &&o) noexcept {
    if (this != &o) {
      mvr_ranking_free(r_);
      r_ = std::exchange(o.r_, nullptr);
    }
    return *this;
  }
  ranking(const ranking &) = delete;
  ranking &operator=(const ranking &) = delete;
  ~ranking() { mvr_ranking_free(r_); }

  const MvrRanking *get() const noexcept { return r_; }
  // Gives up ownership; the caller frees the result with mvr_ranking_free.
  MvrRanking *release() noexcept { return std::exchange(r_, nullptr); }

  std::size_t size() const noexcept { return r_ ? r_->count : 0; }
  bool empty() const noexcept { return size() == 0; }
  iterator begin() const noexcept { return iterator(r_ ? r_->offers : nullptr); }
  iterator end() const noexcept { return begin() + static_cast<std::ptrdiff_t>(size()); }
  ranked_offer operator[](std::size_t i) const noexcept { return ranked_offer(r_->offers[i]); }
  ranked_offer front() const noexcept { return (*this)[0]; }

 private:
  explicit ranking(MvrRanking *r) noexcept : r_(r) {}
  MvrRanking *r_;
};

namespace detail {

// The handles of a container, contiguous: its own storage when it has one,
// else a copy.
template <class Offers>
class offer_list {
 public:
  explicit offer_list(const Offers &offers) {
    if constexpr (std::ranges::contiguous_range<const Offers> &&
                  std::is_same_v<std::ranges::range_value_t<Offers>, entity>) {
      data_ = std::ranges::data(offers);
      size_ = std::ranges::size(offers);
    } else {
      for (auto &&h : offers) copy_.push_back(static_cast<entity>(h));
      data_ = copy_.data();
      size_ = copy_.size();
    }
  }
  const entity *data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  std::vector<entity> copy_;
  const entity *data_ = nullptr;
  std::size_t size_ = 0;
};

template <class Offers>
concept offer_range = std::ranges::input_range<const Offers> &&
                      std::convertible_to<std::ranges::range_value_t<Offers>, entity>;

}  // namespace detail

// ==== Axiom providers from C++ ====

using vocabulary = MvrVocabulary;

// What a provider tells about one concept: its description, the concepts
// told to subsume it and told equivalent to it, and whether the concept is
// equivalent to its description (defined) or only subsumed by it.
struct concept_axioms {
  description definition;
  std::vector<entity> told_subsumers;
  std::vector<entity> named_equivalences;
  bool equivalent_to_expression = false;
};

// An axiom provider over C++ callables or containers: the C callbacks are
// the layer's. A reasoner built from it (reasoner(axiom_provider &)) asks it
// as the C contract says; an exception a callable throws is kept (the answer
// it owed counts as empty or none), the remaining calls go on, and the
// reasoner's constructor frees what it built and rethrows the first one.
class axiom_provider {
 public:
  using concepts_fn = std::function<std::vector<entity>()>;
  using concept_fn = std::function<concept_axioms(entity)>;
  using individuals_fn = std::function<std::vector<entity>()>;
  using individual_fn = std::function<description(entity)>;

  // concepts: the concepts to load; describe: a concept's axioms, asked once
  // per concept (top and bottom included). Without individuals (or without
  // describe_individual) the provider has none.
  axiom_provider(vocabulary v, concepts_fn concepts, concept_fn describe, individuals_fn individuals = {},
                 individual_fn describe_individual = {})
      : s_(new state{v, std::move(concepts), std::move(describe), std::move(individuals),
                     std::move(describe_individual), nullptr}) {
    const bool with_individuals = s_->individuals && s_->individual;
    p_ = MvrAxiomProvider{s_.get(), &get_vocabulary, &get_concepts, &get_concept_description,
                          with_individuals ? &get_individuals : nullptr,
                          with_individuals ? &get_individual_description : nullptr, nullptr};
  }

  // From containers of (handle, value) pairs, such as std::map or a vector of
  // pairs: concepts to concept_axioms, individuals to descriptions. The
  // containers are read, never copied, while a reasoner is built from the
  // provider, so they must live until then; a concept without an entry (top
  // or bottom, say) has the empty description and no told facts.
  template <class Concepts, class Individuals = std::vector<std::pair<entity, description>>>
  static axiom_provider from(vocabulary v, const Concepts &concepts, const Individuals &individuals = {}) {
    auto index = std::make_shared<std::unordered_map<entity, const concept_axioms *>>();
    std::vector<entity> names;
    for (const auto &[c, axioms] : concepts) {
      index->emplace(c, &axioms);
      names.push_back(c);
    }
    auto people = std::make_shared<std::unordered_map<entity, desc_view>>();
    std::vector<entity> individual_names;
    for (const auto &[i, d] : individuals) {
      people->emplace(i, desc_view(d));
      individual_names.push_back(i);
    }
    return axiom_provider(
        v, [names] { return names; },
        [index](entity c) {
          concept_axioms out;
          if (auto it = index->find(c); it != index->end()) {
            out.definition = it->second->definition.copy();
            out.told_subsumers = it->second->told_subsumers;
            out.named_equivalences = it->second->named_equivalences;
            out.equivalent_to_expression = it->second->equivalent_to_expression;
          }
          return out;
        },
        [individual_names] { return individual_names; },
        [people](entity i) {
          auto it = people->find(i);
          return it == people->end() ? description() : it->second.copy();
        });
  }

  const MvrAxiomProvider &get() const noexcept { return p_; }

  // Rethrows, and forgets, the first exception a callable threw.
  void rethrow() {
    if (std::exception_ptr e = std::exchange(s_->error, nullptr)) std::rethrow_exception(e);
  }

 private:
  struct state {
    vocabulary v;
    concepts_fn concepts;
    concept_fn concept_of;
    individuals_fn individuals;
    individual_fn individual;
    std::exception_ptr error;
  };

  template <class F>
  static auto guarded(void *context, F f) -> decltype(f(*static_cast<state *>(context))) {
    state &s = *static_cast<state *>(context);
    try {
      return f(s);
    } catch (...) {
      if (!s.error) s.error = std::current_exception();
      return nullptr;
    }
  }
  static MvrEntityPtrVector *vector_of(const std::vector<entity> &handles) {
    MvrEntityPtrVector *v = checked(vector_alloc_MvrEntityPtr());
    for (entity h : handles) {
      if (vector_push_MvrEntityPtr(v, h) != 0) {
        vector_free_MvrEntityPtr(v);
        throw std::bad_alloc();
      }
    }
    return v;
  }
  template <class T>
  static T *checked(T *p) {
    return detail::checked(p);
  }
  static MvrVocabulary get_vocabulary(void *context) { return static_cast<state *>(context)->v; }
  static MvrEntityPtrVector *get_concepts(void *context) {
    return guarded(context, [](state &s) { return vector_of(s.concepts()); });
  }
  static MvrSemDesc *get_concept_description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
    return guarded(context, [c, subsumers](state &s) {
      concept_axioms a = s.concept_of(c);
      for (entity t : a.told_subsumers) mvr_subsumers_add_told(subsumers, t);
      for (entity e : a.named_equivalences) mvr_subsumers_add_named_equivalence(subsumers, e);
      if (a.equivalent_to_expression) mvr_subsumers_mark_equivalence_with_expression(subsumers);
      return a.definition.release();
    });
  }
  static MvrEntityPtrVector *get_individuals(void *context) {
    return guarded(context, [](state &s) { return vector_of(s.individuals()); });
  }
  static MvrSemDesc *get_individual_description(void *context, MvrEntityPtr i) {
    return guarded(context, [i](state &s) { return s.individual(i).release(); });
  }

  std::unique_ptr<state> s_;
  MvrAxiomProvider p_;
};

// ==== Reasoner ====

// An owned reasoner. Moved from, it holds nothing and may only be assigned
// or destroyed.
class reasoner {
 public:
  // Loads the provider's terminology and individuals; the provider may be
  // freed as soon as the constructor returns.
  explicit reasoner(const MvrAxiomProvider &provider) : r_(constructed(mvr_reasoner_alloc(&provider))) {}
  // With options (the size limit of normal forms); a top concept whose normal
  // form passes the limit throws normal_form_too_large.
  reasoner(const MvrAxiomProvider &provider, const MvrReasonerOptions &options)
      : r_(constructed(mvr_reasoner_alloc_with_options(&provider, &options))) {}
  // From a C++ provider: an exception one of its callables threw is rethrown
  // here, after the half-built reasoner is freed.
  explicit reasoner(axiom_provider &provider) : r_(mvr_reasoner_alloc(&provider.get())) {
    try {
      provider.rethrow();
    } catch (...) {
      mvr_reasoner_free(r_);
      throw;
    }
    constructed(r_);
  }
  static reasoner adopt(MvrReasoner *r) { return reasoner(detail::checked(r)); }
  reasoner(reasoner &&o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  reasoner &operator=(reasoner &&o) noexcept {
    if (this != &o) {
      mvr_reasoner_free(r_);
      r_ = std::exchange(o.r_, nullptr);
    }
    return *this;
  }
  reasoner(const reasoner &) = delete;
  reasoner &operator=(const reasoner &) = delete;
  ~reasoner() { mvr_reasoner_free(r_); }

  MvrReasoner *get() const noexcept { return r_; }
  MvrReasoner *release() noexcept { return std::exchange(r_, nullptr); }
  explicit operator bool() const noexcept { return r_ != nullptr; }
  kb_view kb() const noexcept { return kb_view(mvr_reasoner_get_kb(r_)); }

  // Standard services on concepts, individuals and descriptions in normal
  // form. Intersections are new descriptions.
  // The truth values throw where the C call recorded a failure (exhausted
  // memory, the size limit): its false is no answer.
  bool concept_is_satisfiable(entity c) { return answered(mvr_reasoner_concept_is_satisfiable(r_, c)); }
  bool concept_subsumes(entity a, entity b) { return answered(mvr_reasoner_concept_subsumes(r_, a, b)); }
  description concept_intersect(entity a, entity b) {
    return limited([&] { return description::adopt(mvr_reasoner_concept_intersect(r_, a, b)); });
  }
  bool individual_is_consistent(entity i) { return answered(mvr_reasoner_individual_is_consistent(r_, i)); }
  bool individual_is_instance(entity i, entity c) {
    return answered(mvr_reasoner_individual_is_instance(r_, i, c));
  }
  bool individual_subsumes(entity a, entity b) { return answered(mvr_reasoner_individual_subsumes(r_, a, b)); }
  description individual_intersect(entity a, entity b) {
    return limited([&] { return description::adopt(mvr_reasoner_individual_intersect(r_, a, b)); });
  }
  bool sem_desc_is_satisfiable(desc_view d) const {
    detail::normal_form x(d, kb_raw());
    return mvr_reasoner_sem_desc_is_satisfiable(r_, x.get());
  }
  bool sem_desc_subsumes(desc_view a, desc_view b) const {
    detail::normal_form x(a, kb_raw()), y(b, kb_raw());
    return mvr_reasoner_sem_desc_subsumes(r_, x.get(), y.get());
  }
  description sem_desc_intersect(desc_view a, desc_view b) const {
    return description::adopt(mvr_reasoner_sem_desc_intersect(r_, a.get(), b.get()));
  }

  // Classification and the taxonomy. The walks classify first when needed
  // and report node representatives as the C walks do: all = true goes up
  // (down) to top (bottom) and reports a node once per path reaching it.
  // A classification or coherence run that ran out of memory (the reasoner
  // is left unclassified, the walk reported nothing) throws std::bad_alloc,
  // one that met the size limit normal_form_too_large; a later call runs
  // again. A recursive walk whose own stack could not grow throws
  // std::bad_alloc after the callable saw part of the nodes.
  void classify() {
    mvr_reasoner_classify(r_);
    // A stop the host asked for (mvr_reasoner_interrupt) is no failure:
    // is_classified() tells it.
    if (mvr_reasoner_last_failure(r_).kind != MVR_FAILURE_INTERRUPTED) classified_or_throw();
  }
  bool is_classified() const noexcept { return mvr_reasoner_is_classified(r_); }
  bool is_coherent() {
    int32_t coherence = mvr_reasoner_coherence(r_);
    if (coherence < 0) failed();
    return coherence == 1;
  }
  template <class F>
  void for_each_subsumer(entity c, bool all, F &&f) {
    detail::run_walk<MvrEntityIterator>(f, [&](auto *it) { mvr_reasoner_iterate_subsumers(r_, c, all, it); });
    detail::throw_failure(mvr_reasoner_last_failure(r_));
  }
  template <class F>
  void for_each_subsumed(entity c, bool all, F &&f) {
    detail::run_walk<MvrEntityIterator>(f, [&](auto *it) { mvr_reasoner_iterate_subsumed(r_, c, all, it); });
    detail::throw_failure(mvr_reasoner_last_failure(r_));
  }
  template <class F>
  void for_each_equivalent(entity c, F &&f) {
    detail::run_walk<MvrEntityIterator>(f, [&](auto *it) { mvr_reasoner_iterate_equivalents(r_, c, it); });
    detail::throw_failure(mvr_reasoner_last_failure(r_));
  }
  std::vector<entity> subsumers(entity c, bool all = false) {
    return detail::collect([&](auto &&f) { for_each_subsumer(c, all, f); });
  }
  std::vector<entity> subsumed(entity c, bool all = false) {
    return detail::collect([&](auto &&f) { for_each_subsumed(c, all, f); });
  }
  std::vector<entity> equivalents(entity c) {
    return detail::collect([&](auto &&f) { for_each_equivalent(c, f); });
  }

  // Matchmaking on individuals (first the supply, then the demand) and on
  // descriptions in normal form.
  // Compatibility and the maximum penalty throw where the C call recorded a
  // failure (its false or NaN is no answer).
  bool individual_is_compatible(entity a, entity b) { return answered(mvr_reasoner_individual_is_compatible(r_, a, b)); }
  abduction individual_abduce(entity a, entity b) {
    return limited([&] { return abduction::adopt(mvr_reasoner_individual_abduce(r_, a, b)); });
  }
  double individual_max_penalty(entity a) { return answered(mvr_reasoner_individual_max_penalty(r_, a)); }
  contraction individual_contract(entity a, entity b) {
    return limited([&] { return contraction::adopt(mvr_reasoner_individual_contract(r_, a, b)); });
  }
  abduction individual_bonus(entity a, entity b) { return limited([&] { return abduction::adopt(mvr_reasoner_individual_bonus(r_, a, b)); }); }
  description individual_difference(entity a, entity b) {
    return limited([&] { return description::adopt(mvr_reasoner_individual_difference(r_, a, b)); });
  }
  covering individual_covering(entity a) { return limited([&] { return covering::adopt(mvr_reasoner_individual_covering(r_, a)); }); }
  bool sem_desc_is_compatible(desc_view a, desc_view b) const {
    detail::normal_form x(a, kb_raw()), y(b, kb_raw());
    return mvr_reasoner_sem_desc_is_compatible(r_, x.get(), y.get());
  }
  abduction sem_desc_abduce(desc_view a, desc_view b) const {
    detail::normal_form x(a, kb_raw()), y(b, kb_raw());
    return abduction::adopt(mvr_reasoner_sem_desc_abduce(r_, x.get(), y.get()));
  }
  double sem_desc_max_penalty(desc_view a) const {
    detail::normal_form x(a, kb_raw());
    return mvr_reasoner_sem_desc_max_penalty(r_, x.get());
  }
  contraction sem_desc_contract(desc_view a, desc_view b) {
    detail::normal_form x(a, kb_raw()), y(b, kb_raw());
    return limited([&] { return contraction::adopt(mvr_reasoner_sem_desc_contract(r_, x.get(), y.get())); });
  }
  abduction sem_desc_bonus(desc_view a, desc_view b) {
    detail::normal_form x(a, kb_raw()), y(b, kb_raw());
    return limited([&] { return abduction::adopt(mvr_reasoner_sem_desc_bonus(r_, x.get(), y.get())); });
  }
  description sem_desc_difference(desc_view a, desc_view b) {
    detail::normal_form x(a, kb_raw()), y(b, kb_raw());
    return limited([&] { return description::adopt(mvr_reasoner_sem_desc_difference(r_, x.get(), y.get())); });
  }
  covering sem_desc_covering(desc_view a) {
    detail::normal_form x(a, kb_raw());
    return limited([&] { return covering::adopt(mvr_reasoner_sem_desc_covering(r_, x.get())); });
  }

  // The best offers for a request (a description in normal form, not null, or
  // an individual's normal form): the offers in a container, in its order (an
  // empty one ranks nothing), or every loaded individual matching a type mask.
  // The first options.k of the marketplace order of marvolt.h.
  template <detail::offer_range Offers>
  ranking rank(desc_view request, const Offers &offers, const rank_options &options = {}) {
    detail::offer_list<Offers> list(offers);
    detail::normal_form d(request, kb_raw());
    return rank_raw(d.get(), list.data(), list.size(), 0, options);
  }
  ranking rank(desc_view request, type_mask offers, const rank_options &options = {}) {
    detail::normal_form d(request, kb_raw());
    return rank_raw(d.get(), nullptr, 0, offers.bits, options);
  }
  template <detail::offer_range Offers>
  ranking individual_rank(entity request, const Offers &offers, const rank_options &options = {}) {
    detail::offer_list<Offers> list(offers);
    return individual_rank_raw(request, list.data(), list.size(), 0, options);
  }
  ranking individual_rank(entity request, type_mask offers, const rank_options &options = {}) {
    return individual_rank_raw(request, nullptr, 0, offers.bits, options);
  }

 private:
  explicit reasoner(MvrReasoner *r) noexcept : r_(r) {}
  MvrKb *kb_raw() const noexcept { return mvr_reasoner_get_kb(r_); }

  // A list of n handles; an empty container may give NULL, which with mask 0
  // ranks no individual, as the empty list does.
  ranking rank_raw(const MvrSemDesc *request, const entity *offers, std::size_t n, uint8_t mask,
                   const rank_options &o) {
    const MvrRankOptions c{o.k, o.threads, o.flags};
    return limited([&] { return ranking::adopt(mvr_reasoner_rank(r_, request, offers, n, mask, &c)); });
  }
  ranking individual_rank_raw(entity request, const entity *offers, std::size_t n, uint8_t mask,
                              const rank_options &o) {
    const MvrRankOptions c{o.k, o.threads, o.flags};
    return limited([&] { return ranking::adopt(mvr_reasoner_individual_rank(r_, request, offers, n, mask, &c)); });
  }

  // After a call that classifies when needed: only a failure (exhausted
  // memory, the size limit) leaves the reasoner unclassified.
  void classified_or_throw() const {
    if (!mvr_reasoner_is_classified(r_)) failed();
  }
  // Throws for the failure the last call left in the record: the size limit
  // as normal_form_too_large, anything else as std::bad_alloc.
  [[noreturn]] void failed() const {
    detail::throw_failure(mvr_reasoner_last_failure(r_));
    throw std::bad_alloc();
  }
  // The answer of the C call just made, unless it recorded a failure.
  template <class T>
  T answered(T answer) const {
    detail::throw_failure(mvr_reasoner_last_failure(r_));
    return answer;
  }
  template <class F>
  auto limited(F &&f) const -> decltype(f()) {
    return detail::limited(r_, f);
  }
  // A new reasoner from the C constructor, or the exception for its NULL.
  static MvrReasoner *constructed(MvrReasoner *r) {
    if (!r) {
      detail::throw_failure(mvr_reasoner_alloc_failure());
      throw std::bad_alloc();
    }
    return r;
  }
  MvrReasoner *r_;
};

// Contraction, bonus and difference consult the reasoner's terminology; like
// the reasoner's own description services they normalize a copy of an
// argument not in its knowledge base's normal form.
inline contraction contract(desc_view supply, desc_view demand, reasoner &r) {
  return r.sem_desc_contract(supply, demand);
}
inline abduction bonus(desc_view supply, desc_view demand, reasoner &r) { return r.sem_desc_bonus(supply, demand); }
inline description difference(desc_view supply, desc_view demand, reasoner &r) {
  return r.sem_desc_difference(supply, demand);
}

}  // namespace marvolt

#endif /* MARVOLT_HPP */
