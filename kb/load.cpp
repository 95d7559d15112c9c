// Depth-first loading of the terminology and the load context.
#include "kb/load.h"

#include <cstring>

#include "containers/alloc.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/negations.h"
#include "kb/subsumers.h"

namespace {

using HandleVec = mvr::Vector<MvrEntityPtrVector>;

// A concept met again: it enters `order` early, the first time only.
void revisit(MvrEntityPtr c, MvrKbLoadContext *context) {
  if (uhset_insert_MvrEntityTable(context->loaded, c, nullptr) == 1) HandleVec::push(context->order, c);
}

// Completes c. When c was met again during its own loading, its early place in
// `order` is given up and c and every concept completed since carry the cycle
// flag.
void finish(MvrKb *kb, MvrEntityPtr c, uint32_t start, MvrKbLoadContext *context) {
  MvrEntityPtrVector *order = context->order;
  if (uhset_insert_MvrEntityTable(context->loaded, c, nullptr) == 0) {
    uint32_t i = order->count;
    while (i > start && order->storage[i - 1] != c) --i;
    if (i > start) {
      HandleVec::remove_at(order, i - 1);
      mvr_kb_mark_cyclic(kb, c);
      for (uint32_t j = i - 1; j < order->count; ++j) mvr_kb_mark_cyclic(kb, order->storage[j]);
    }
  }
  HandleVec::push(order, c);
}

}  // namespace

bool mvr_kb_load_context_init(MvrKbLoadContext *context) {
  *context = {vector_alloc_MvrEntityPtr(), uhset_alloc_MvrEntityTable(), mvr_subsumption_cache_alloc()};
  if (context->order && context->loaded && context->cache) return true;
  mvr_kb_load_context_destroy(context);
  return false;
}

void mvr_kb_load_context_destroy(MvrKbLoadContext *context) {
  vector_free_MvrEntityPtr(context->order);
  uhash_free_MvrEntityTable(context->loaded);
  mvr_subsumption_cache_free(context->cache);
  *context = {nullptr, nullptr, nullptr};
}

void mvr_kb_load(MvrKb *kb, const MvrAxiomProvider *provider, MvrKbLoadContext *context) {
  mvr_kb_load_terminology(kb, provider, context);
  mvr_kb_load_individuals(kb, provider, 1);
}

namespace {

// One concept whose loading is under way: its told subsumers are loaded by
// position, then its named equivalences (the count of each fixed when its
// loop starts, as loading does not change the vectors).
struct Frame {
  MvrEntityPtr c;
  MvrConceptEntry *entry;
  uint32_t start;  // length of `order` when c's loading began
  uint32_t i;      // next position in the current vector
  uint32_t n;      // number of positions of the current vector
  bool equivalences;
};

// The walk's stack: shallow hierarchies stay in the inline frames; deeper ones
// grow on the heap, so the depth is bounded by memory only.
class FrameStack {
 public:
  FrameStack() = default;
  FrameStack(const FrameStack &) = delete;
  FrameStack &operator=(const FrameStack &) = delete;
  ~FrameStack() {
    if (frames_ != inline_) mvr::mem_free(frames_);
  }
  uint32_t size() const { return size_; }
  Frame &top() { return frames_[size_ - 1]; }
  void pop() { --size_; }
  // Room for one more frame; false when memory ran out.
  bool make_room() {
    if (size_ < capacity_) return true;
    uint32_t capacity = capacity_ * 2;
    void *p = frames_ == inline_ ? mvr::mem_alloc(sizeof(Frame) * capacity)
                                 : mvr::mem_realloc(frames_, sizeof(Frame) * capacity);
    if (!p) return false;
    if (frames_ == inline_) std::memcpy(p, inline_, sizeof(inline_));
    frames_ = static_cast<Frame *>(p);
    capacity_ = capacity;
    return true;
  }
  void push(const Frame &f) { frames_[size_++] = f; }

 private:
  static constexpr uint32_t kInline = 64;
  Frame inline_[kInline];
  Frame *frames_ = inline_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
};

// Begins loading c, which has no entry yet: asks its description and creates
// its entry, then pushes its frame (room for it was made). NULL when memory
// ran out (nothing is pushed).
MvrConceptEntry *begin(MvrKb *kb, MvrEntityPtr c, const MvrAxiomProvider *provider, MvrKbLoadContext *context,
                       FrameStack *stack) {
  uint32_t start = context->order->count;
  MvrSubsumers told{0, nullptr, nullptr};
  MvrSemDesc *description = mvr_axiom_provider_get_concept_description(provider, c, &told);
  // A provider that ran out of memory may give no description; the concept
  // then counts as one without a description of its own.
  if (!description && !(description = mvr_sem_desc_alloc())) {
    mvr_subsumers_release(&told);
    return nullptr;
  }
  MvrConceptEntry *entry = mvr_kb_add_concept_entry(kb, c, description, told);
  if (!entry) return nullptr;
  const MvrSubsumers *s = &entry->subsumers;
  stack->push({c, entry, start, 0, s->told_subsumers ? s->told_subsumers->count : 0, false});
  return entry;
}

// Completes the concept of the top frame once all its subsumers and
// equivalences are loaded.
void complete(MvrKb *kb, const Frame &f, MvrKbLoadContext *context) {
  mvr_subsumption_cache_add_told(context->cache, f.c, f.entry->description);
  uint8_t language = mvr_kb_language_of(f.entry->description, kb->vocabulary.bottom);
  // Bottom may name itself; any other concept that names bottom is unsatisfiable.
  if (f.c == kb->vocabulary.bottom) language &= static_cast<uint8_t>(~mvr::kKbBottomAtom);
  kb->flags |= language;
  finish(kb, f.c, f.start, context);
}

// A told subsumer or named equivalence of the top frame's concept has been
// loaded (child is its entry, NULL when memory ran out): a told subsumer that
// is not also a named equivalence gets the told-subsumer flag.
void returned(Frame &f, MvrConceptEntry *child) {
  const MvrSubsumers *s = &f.entry->subsumers;
  if (!f.equivalences) {
    MvrEntityPtr t = s->told_subsumers->storage[f.i];
    if (child && !mvr_subsumers_has_named_equivalence(s, t)) child->subsumers.flags |= mvr::kToldSubsumer;
  }
  ++f.i;
}

}  // namespace

// Depth-first, with an explicit stack in place of recursion: the order of
// provider calls, revisits and completions is that of the recursive walk
// (told subsumers, then named equivalences, each loaded before the next).
MvrConceptEntry *mvr_kb_load_concept(MvrKb *kb, MvrEntityPtr c, const MvrAxiomProvider *provider,
                                     MvrKbLoadContext *context) {
  if (MvrConceptEntry *known = mvr_kb_find_concept(kb, c)) {
    revisit(c, context);
    return known;
  }
  FrameStack stack;
  MvrConceptEntry *root = begin(kb, c, provider, context, &stack);
  while (stack.size()) {
    Frame &f = stack.top();
    const MvrSubsumers *s = &f.entry->subsumers;
    if (!f.equivalences && f.i == f.n) {
      f.equivalences = true;
      f.i = 0;
      f.n = s->named_equivalences ? s->named_equivalences->count : 0;
    }
    if (f.i == f.n) {
      Frame done = f;
      complete(kb, done, context);
      stack.pop();
      if (stack.size()) returned(stack.top(), done.entry);
      continue;
    }
    MvrEntityPtr next;
    if (!f.equivalences) {
      next = s->told_subsumers->storage[f.i];
    } else {
      next = s->named_equivalences->storage[f.i];
      // Told equivalent to bottom from this side; bottom's record may not say so.
      if (next == kb->vocabulary.bottom && f.c != next) kb->flags |= mvr::kKbBottomEquivalence;
    }
    if (MvrConceptEntry *known = mvr_kb_find_concept(kb, next)) {
      revisit(next, context);
      returned(f, known);
      continue;
    }
    // Without room for its frame the concept is left for a later request
    // (the listed concepts are all requested), like any lost fact.
    // begin may push (and move the frames): f is not used after it.
    MvrConceptEntry *child = stack.make_room() ? begin(kb, next, provider, context, &stack) : nullptr;
    if (!child) returned(stack.top(), nullptr);
  }
  return root;
}

void mvr_kb_load_terminology(MvrKb *kb, const MvrAxiomProvider *provider, MvrKbLoadContext *context) {
  MvrEntityPtrVector *listed = mvr_axiom_provider_get_concepts(provider);
  uint32_t n = listed ? listed->count : 0;
  HandleVec::reserve(context->order, n);
  uhash_resize_MvrEntityTable(context->loaded, n);
  if (n > mvr::kKbLargeConcepts) kb->flags |= mvr::kKbLarge;

  mvr_kb_load_concept(kb, kb->vocabulary.top, provider, context);
  mvr_kb_load_concept(kb, kb->vocabulary.bottom, provider, context);
  for (uint32_t i = 0; i < n; ++i) mvr_kb_load_concept(kb, listed->storage[i], provider, context);
  vector_free_MvrEntityPtr(listed);

  mvr_kb_load_name_groups(kb);
  mvr_kb_load_post_process_top(kb);
  mvr_kb_load_post_process_bottom(kb);
  mvr_kb_load_merge_equivalences(kb, context);
  mvr_kb_load_record_unfoldings(kb);
  mvr_kb_load_negated_names(kb);
}
