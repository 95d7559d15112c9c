// Fuzz target: a reasoner built from an axiom provider decoded from the
// input, then normal forms, folding, classification and matchmaking on it.
//
// The provider answers from the input as loading asks: vocabularies whose top
// and bottom handles also occur as ordinary concepts (or coincide), concept
// lists with duplicates, told subsumers and named equivalences that form
// cycles and self-references, descriptions naming any of them, and NULL
// answers for lists and descriptions. Every normal form handed out is checked,
// and so is every matchmaking service on individuals against its description
// form and the invariants of contraction, bonus and covering, and the
// classified taxonomy must have its shape. When the input asks for an acyclic
// terminology (descriptions name only higher handles, nothing told), folding
// must also keep the normal form. The reasoner bounds its normal forms low,
// so that every input runs fast: reaching the bound is a valid outcome, and
// then the reasoner is NULL with the reason, or the request gives its
// failure result with the reason, and later requests of that entity fail
// the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/open_table.h"
#include "fuzz_support.h"
#include "kb/kb.h"

namespace {

using fuzz::describe;
using fuzz::Input;

constexpr MvrEntityPtr kConcepts = 14;  // concept handles 1 .. kConcepts
constexpr MvrEntityPtr kFirstIndividual = 200;
constexpr uint32_t kIndividuals = 6;
// The bound on one normal form's constituents.
constexpr uint64_t kMaxNormalForm = 3000;

struct Source {
  Input in;
  bool acyclic;
  MvrVocabulary vocabulary;

  fuzz::Vocabulary atoms_above(MvrEntityPtr c) const {
    // Acyclic: names above c, and a few handles that are no concepts.
    if (!acyclic) return fuzz::Vocabulary{1, static_cast<uint32_t>(kConcepts) + 2, 100, 3};
    return fuzz::Vocabulary{c + 1, static_cast<uint32_t>(kConcepts + 3 - c), 100, 3};
  }

  MvrEntityPtrVector *handles(uint32_t max, MvrEntityPtr first, uint32_t range) {
    if (in.below(8) == 0) return nullptr;
    MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
    for (uint32_t n = in.below(max + 1); n > 0; --n) vector_push_MvrEntityPtr(v, first + in.below(range));
    return v;
  }
};

Source *self(void *context) { return static_cast<Source *>(context); }

MvrVocabulary get_vocabulary(void *context) { return self(context)->vocabulary; }

std::string handles_text(const MvrEntityPtrVector *v) {
  if (!v) return "null";
  std::string out;
  for (uint32_t i = 0; i < v->count; ++i) out += (i ? " " : "") + std::to_string(v->storage[i]);
  return out;
}

MvrEntityPtrVector *get_concepts(void *context) {
  Source *s = self(context);
  MvrEntityPtrVector *v = nullptr;
  if (!s->acyclic) {
    v = s->handles(2 * kConcepts, 1, kConcepts + 2);
  } else {
    v = vector_alloc_MvrEntityPtr();
    for (MvrEntityPtr c = kConcepts; c >= 1; --c) vector_push_MvrEntityPtr(v, c);
  }
  FUZZ_TRACE("concepts %s", handles_text(v).c_str());
  return v;
}

MvrSemDesc *traced(MvrSemDesc *d, const char *kind, MvrEntityPtr h, const MvrSubsumers *subsumers) {
  if (subsumers)
    FUZZ_TRACE("%s %llu: %s | flags %u told %s equiv %s", kind, static_cast<unsigned long long>(h),
               d ? describe(d).c_str() : "NULL", subsumers->flags, handles_text(subsumers->told_subsumers).c_str(),
               handles_text(subsumers->named_equivalences).c_str());
  else
    FUZZ_TRACE("%s %llu: %s", kind, static_cast<unsigned long long>(h), d ? describe(d).c_str() : "NULL");
  return d;
}

MvrSemDesc *concept_description(Source *s, MvrEntityPtr c, MvrSubsumers *subsumers) {
  Input &in = s->in;
  if (s->acyclic) {
    bool top_or_bottom = c == s->vocabulary.top || c == s->vocabulary.bottom;
    if (!top_or_bottom && in.below(3) == 0) mvr_subsumers_mark_equivalence_with_expression(subsumers);
    return top_or_bottom ? mvr_sem_desc_alloc() : fuzz::read_description(in, s->atoms_above(c), 2);
  }
  if (in.below(16) == 0) return nullptr;
  if (in.flag()) {
    for (uint32_t n = in.below(3); n > 0; --n) mvr_subsumers_add_told(subsumers, 1 + in.below(kConcepts + 2));
    for (uint32_t n = in.below(3); n > 0; --n)
      if (in.below(3) == 0) mvr_subsumers_add_named_equivalence(subsumers, 1 + in.below(kConcepts + 2));
    if (in.flag()) mvr_subsumers_mark_equivalence_with_expression(subsumers);
  } else if (in.flag()) {
    MvrEntityPtrVector *told = s->handles(3, 1, kConcepts + 2);
    MvrEntityPtrVector *named = in.below(4) == 0 ? told : s->handles(2, 1, kConcepts + 2);
    mvr_subsumers_populate(subsumers, told, named, in.flag());
  }
  return fuzz::read_description(in, s->atoms_above(0), 2);
}

MvrSemDesc *get_concept_description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
  return traced(concept_description(self(context), c, subsumers), "concept", c, subsumers);
}

MvrEntityPtrVector *get_individuals(void *context) {
  MvrEntityPtrVector *v = self(context)->handles(2 * kIndividuals, kFirstIndividual, kIndividuals);
  FUZZ_TRACE("individuals %s", handles_text(v).c_str());
  return v;
}

MvrSemDesc *get_individual_description(void *context, MvrEntityPtr i) {
  Source *s = self(context);
  MvrSemDesc *d = s->in.below(10) == 0 ? nullptr : fuzz::read_description(s->in, s->atoms_above(0), 2);
  return traced(d, "individual", i, nullptr);
}

// A normal form handed out by the knowledge base: well formed, marked, no
// empty filler anywhere, and handed out again unchanged.
void check_stored_normal_form(const MvrSemDesc *d, MvrEntityPtr bottom, const std::string &what) {
  bool satisfiable = mvr_sem_desc_is_satisfiable(d, bottom);
  fuzz::check_normal_form(d, bottom, satisfiable);
  FUZZ_CHECK(!fuzz::has_empty_filler(d), what + ": " + describe(d));
}

// ---- matchmaking -----------------------------------------------------------

// The last failure says that a normal form passed the bound, and names an
// entity of the kind it says.
void check_too_large(MvrKb *kb, const std::string &what) {
  const MvrFailure f = mvr_kb_last_failure(kb);
  FUZZ_CHECK(f.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE, what + ": no reason");
  FUZZ_CHECK(f.size > f.limit && f.limit == kMaxNormalForm, what);
  FUZZ_CHECK(f.subject != MVR_FAILURE_SUBJECT_CONCEPT || mvr_kb_find_concept(kb, f.entity), what);
  FUZZ_CHECK(f.subject != MVR_FAILURE_SUBJECT_INDIVIDUAL || mvr_kb_find_individual(kb, f.entity), what);
  FUZZ_CHECK(f.subject != MVR_FAILURE_SUBJECT_NONE, what);
}

// A call that gave its failure result: the limit is the reason (memory is
// not scarce here).
bool failed(MvrKb *kb) { return mvr_kb_last_failure(kb).kind != MVR_FAILURE_NONE; }


// The handles a table holds, in bucket order.
std::vector<MvrEntityPtr> keys_of(const MvrEntityTable *t) {
  std::vector<MvrEntityPtr> out;
  for (uint32_t b = 0; t && b < t->bucket_count; ++b)
    if (mvr::BucketFlags::state(t->flags, b) == mvr::BucketFlags::kLive) out.push_back(t->keys[b]);
  return out;
}

// Contraction of two satisfiable normal forms: K is what the demand keeps
// (more general than the demand, compatible with the supply), G what it gives
// up, with a penalty exactly when G holds something; a compatible pair gives
// up nothing.
void check_contraction(const MvrContractionResult &c, const MvrSemDesc *s, const MvrSemDesc *d, MvrEntityPtr bottom,
                       const std::string &pair) {
  FUZZ_CHECK(c.keep && c.give_up, pair);
  fuzz::check_layout(c.keep);
  fuzz::check_layout(c.give_up);
  const std::string what = pair + " -> keep " + describe(c.keep) + " | give up " + describe(c.give_up);
  FUZZ_CHECK(c.penalty >= 0.0 && (c.penalty == 0.0) == mvr_sem_desc_is_empty(c.give_up), what);
  if (!mvr_sem_desc_is_satisfiable(s, bottom) || !mvr_sem_desc_is_satisfiable(d, bottom)) return;
  FUZZ_CHECK(mvr_sem_desc_subsumes(c.keep, d, bottom), what);
  FUZZ_CHECK(mvr_sem_desc_is_compatible(s, c.keep, bottom), what);
  if (mvr_sem_desc_is_compatible(s, d, bottom))
    FUZZ_CHECK(mvr_sem_desc_is_empty(c.give_up) && describe(c.keep) == describe(d), what);
}

// Covering: every chosen individual is a loaded candidate, compatible with
// the request and with the others, and each lowers what stays uncovered.
void check_cover(const MvrCoverResult &c, const MvrSemDesc *request, MvrKb *kb, MvrEntityPtr bottom,
                 const std::vector<MvrEntityPtr> &candidates) {
  FUZZ_CHECK(c.selected && c.uncovered, describe(request));
  fuzz::check_layout(c.uncovered);
  const std::vector<MvrEntityPtr> chosen = keys_of(c.selected);
  const std::string what = describe(request) + " -> " + std::to_string(chosen.size()) + " chosen, uncovered " +
                           describe(c.uncovered);
  if (chosen.empty()) {
    FUZZ_CHECK(describe(c.uncovered) == describe(request), what);
    return;
  }
  FUZZ_CHECK(mvr_sem_desc_abduction_max_penalty(c.uncovered) < mvr_sem_desc_abduction_max_penalty(request), what);
  for (MvrEntityPtr i : chosen) {
    FUZZ_CHECK(std::find(candidates.begin(), candidates.end(), i) != candidates.end(), what);
    auto *d = static_cast<const MvrSemDesc *>(uhmap_get_MvrEntityTable(c.selected, i, nullptr));
    FUZZ_CHECK(d == mvr_kb_normalized_individual(kb, i), what);
    FUZZ_CHECK(mvr_sem_desc_is_compatible(d, request, bottom), what + ": " + describe(d));
    for (MvrEntityPtr j : chosen) {
      auto *e = static_cast<const MvrSemDesc *>(uhmap_get_MvrEntityTable(c.selected, j, nullptr));
      FUZZ_CHECK(i == j || mvr_sem_desc_is_compatible(e, d, bottom), what + ": " + describe(d) + " | " + describe(e));
    }
  }
}

// The individual services between a and b, against their description forms
// on the individuals' normal forms, and the invariants of each inference.
void check_matchmaking(MvrReasoner *r, MvrEntityPtr a, MvrEntityPtr b, const std::vector<MvrEntityPtr> &candidates) {
  MvrKb *kb = mvr_reasoner_get_kb(r);
  const MvrEntityPtr bottom = mvr_kb_get_vocabulary(kb).bottom;
  const MvrSemDesc *ia = mvr_kb_normalized_individual(kb, a);
  bool too_large = failed(kb);
  const MvrSemDesc *ib = too_large ? nullptr : mvr_kb_normalized_individual(kb, b);
  too_large = too_large || failed(kb);
  if (too_large) {
    // Every service on the pair fails, for that reason.
    FUZZ_CHECK(!mvr_reasoner_individual_is_compatible(r, a, b) && failed(kb), "compatible");
    MvrAbductionResult abduced = mvr_reasoner_individual_abduce(r, a, b);
    FUZZ_CHECK(!abduced.hypothesis && failed(kb), "abduce");
    MvrContractionResult contracted = mvr_reasoner_individual_contract(r, a, b);
    FUZZ_CHECK(!contracted.keep && !contracted.give_up && failed(kb), "contract");
    FUZZ_CHECK(!mvr_reasoner_individual_difference(r, a, b) && failed(kb), "difference");
    check_too_large(kb, "individuals " + std::to_string(a) + ", " + std::to_string(b));
    return;
  }
  MvrSemDesc *empty = mvr_sem_desc_alloc();
  if (!ia) ia = empty;  // the services read an individual that is not loaded as empty
  if (!ib) ib = empty;
  const std::string pair = describe(ia) + " | " + describe(ib);

  FUZZ_CHECK(mvr_reasoner_individual_is_compatible(r, a, b) == mvr_sem_desc_is_compatible(ia, ib, bottom), pair);
  FUZZ_CHECK(mvr_reasoner_individual_max_penalty(r, a) == mvr_sem_desc_abduction_max_penalty(ia), pair);

  MvrAbductionResult abduced = mvr_reasoner_individual_abduce(r, a, b);
  MvrAbductionResult direct = mvr_sem_desc_abduce(ia, ib);
  FUZZ_CHECK(describe(abduced.hypothesis) == describe(direct.hypothesis) && abduced.penalty == direct.penalty, pair);
  if (a == b) FUZZ_CHECK(mvr_sem_desc_is_empty(abduced.hypothesis) && abduced.penalty == 0.0, pair);
  mvr_sem_desc_free(abduced.hypothesis);
  mvr_sem_desc_free(direct.hypothesis);

  MvrContractionResult contracted = mvr_reasoner_individual_contract(r, a, b);
  if (failed(kb)) {
    // A name's normal form passed the bound while contraction consulted it.
    check_too_large(kb, pair);
    FUZZ_CHECK(!contracted.keep && !contracted.give_up, pair);
    mvr_sem_desc_free(empty);
    return;
  }
  check_contraction(contracted, ia, ib, bottom, pair);
  MvrContractionResult contracted_direct = mvr_sem_desc_contract(ia, ib, r);
  FUZZ_CHECK(describe(contracted.keep) == describe(contracted_direct.keep) &&
                 describe(contracted.give_up) == describe(contracted_direct.give_up) &&
                 contracted.penalty == contracted_direct.penalty,
             pair);

  // Bonus: the abduction of the supply against what the demand keeps.
  MvrAbductionResult bonus = mvr_reasoner_individual_bonus(r, a, b);
  FUZZ_CHECK(bonus.hypothesis != nullptr && bonus.penalty >= 0.0, pair);
  fuzz::check_layout(bonus.hypothesis);
  const MvrSemDesc *kept = mvr_sem_desc_is_compatible(ia, ib, bottom) ? ib : contracted.keep;
  MvrAbductionResult expected_bonus = mvr_sem_desc_abduce(kept, ia);
  FUZZ_CHECK(describe(bonus.hypothesis) == describe(expected_bonus.hypothesis) &&
                 bonus.penalty == expected_bonus.penalty,
             pair + " -> " + describe(bonus.hypothesis));
  MvrSemDesc *difference = mvr_reasoner_individual_difference(r, a, b);
  FUZZ_CHECK(describe(difference) == describe(bonus.hypothesis), pair);
  mvr_sem_desc_free(difference);
  mvr_sem_desc_free(expected_bonus.hypothesis);
  mvr_sem_desc_free(bonus.hypothesis);
  for (MvrContractionResult c : {contracted, contracted_direct}) {
    mvr_sem_desc_free(c.keep);
    mvr_sem_desc_free(c.give_up);
  }

  MvrCoverResult cover = mvr_reasoner_individual_covering(r, a);
  if (failed(kb)) {
    // A candidate's normal form passed the bound.
    check_too_large(kb, "covering " + describe(ia));
    FUZZ_CHECK(!cover.selected && !cover.uncovered, describe(ia));
    mvr_sem_desc_free(empty);
    return;
  }
  check_cover(cover, ia, kb, bottom, candidates);
  MvrCoverResult cover_direct = mvr_sem_desc_cover(ia, kb);
  FUZZ_CHECK(keys_of(cover.selected) == keys_of(cover_direct.selected) &&
                 describe(cover.uncovered) == describe(cover_direct.uncovered),
             describe(ia));
  for (MvrCoverResult c : {cover, cover_direct}) {
    uhash_free_MvrEntityTable(c.selected);
    mvr_sem_desc_free(c.uncovered);
  }
  mvr_sem_desc_free(empty);
}

// ---- the taxonomy ------------------------------------------------------------

std::vector<MvrEntityPtr> walk(void (*f)(MvrReasoner *, MvrEntityPtr, bool, const MvrEntityIterator *),
                               MvrReasoner *r, MvrEntityPtr c) {
  std::vector<MvrEntityPtr> out;
  MvrEntityIterator it{&out, [](void *context, MvrEntityPtr h) {
                         static_cast<std::vector<MvrEntityPtr> *>(context)->push_back(h);
                         return true;
                       }};
  f(r, c, false, &it);
  return out;
}

std::vector<MvrEntityPtr> equivalents(MvrReasoner *r, MvrEntityPtr c) {
  std::vector<MvrEntityPtr> out;
  MvrEntityIterator it{&out, [](void *context, MvrEntityPtr h) {
                         static_cast<std::vector<MvrEntityPtr> *>(context)->push_back(h);
                         return true;
                       }};
  mvr_reasoner_iterate_equivalents(r, c, &it);
  return out;
}

bool has(const std::vector<MvrEntityPtr> &v, MvrEntityPtr h) { return std::find(v.begin(), v.end(), h) != v.end(); }

// The classified taxonomy is a lattice-shaped graph of the concepts: every
// concept of the knowledge base is in exactly one node; parent and child links
// agree; top is above and bottom below every other node; no node is its own
// ancestor; coherence is bottom having no equivalents.
void check_taxonomy(MvrReasoner *r) {
  MvrKb *kb = mvr_reasoner_get_kb(r);
  const MvrVocabulary v = mvr_kb_get_vocabulary(kb);
  MvrEntityPtrVector *concepts = vector_alloc_MvrEntityPtr();
  mvr_kb_get_concepts(kb, concepts);
  std::map<MvrEntityPtr, std::vector<MvrEntityPtr>> nodes;  // representative -> handles
  for (uint32_t i = 0; i < concepts->count; ++i) {
    MvrEntityPtr c = concepts->storage[i];
    std::vector<MvrEntityPtr> e = equivalents(r, c);
    const std::string what = "concept " + std::to_string(c);
    FUZZ_CHECK(!e.empty() && has(e, c), what);
    FUZZ_CHECK(equivalents(r, e[0]) == e, what);
    nodes[e[0]] = e;
  }
  vector_free_MvrEntityPtr(concepts);
  const MvrEntityPtr top = equivalents(r, v.top).at(0), bottom = equivalents(r, v.bottom).at(0);
  FUZZ_CHECK(top != bottom, "top and bottom share a node");
  FUZZ_CHECK(mvr_reasoner_is_coherent(r) == (equivalents(r, bottom).size() == 1), "coherence");

  std::map<MvrEntityPtr, std::vector<MvrEntityPtr>> parents, children;
  for (const auto &[n, handles] : nodes) {
    parents[n] = walk(mvr_reasoner_iterate_subsumers, r, n);
    children[n] = walk(mvr_reasoner_iterate_subsumed, r, n);
    const std::string what = "node " + std::to_string(n);
    FUZZ_CHECK(parents[n].empty() == (n == top), what);
    FUZZ_CHECK(children[n].empty() == (n == bottom), what);
  }
  for (const auto &[n, ps] : parents) {
    for (MvrEntityPtr p : ps) {
      FUZZ_CHECK(nodes.count(p) && has(children[p], n), "parent " + std::to_string(p) + " of " + std::to_string(n));
    }
    for (MvrEntityPtr ch : children[n])
      FUZZ_CHECK(nodes.count(ch) && has(parents[ch], n), "child " + std::to_string(ch) + " of " + std::to_string(n));
  }
  // Every node reaches top upwards, and never itself.
  for (const auto &[n, ps] : parents) {
    std::set<MvrEntityPtr> seen;
    std::vector<MvrEntityPtr> todo = ps;
    while (!todo.empty()) {
      MvrEntityPtr x = todo.back();
      todo.pop_back();
      FUZZ_CHECK(x != n, "node " + std::to_string(n) + " is its own ancestor");
      if (seen.insert(x).second) todo.insert(todo.end(), parents[x].begin(), parents[x].end());
    }
    FUZZ_CHECK(n == top || seen.count(top), "node " + std::to_string(n) + " is not below top");
  }
}

bool count_and_go_on(void *context, MvrEntityPtr) { return ++*static_cast<int *>(context) < 64; }

void exercise(MvrReasoner *r, Source &s) {
  MvrKb *kb = mvr_reasoner_get_kb(r);
  const MvrEntityPtr bottom = mvr_kb_get_vocabulary(kb).bottom;
  Input &in = s.in;

  for (MvrEntityPtr c = 0; c <= kConcepts + 3; ++c) {
    MvrSemDesc *d = mvr_kb_normalized_concept(kb, c);
    if (!d) {
      if (!mvr_kb_find_concept(kb, c)) {
        FUZZ_CHECK(!failed(kb), "concept " + std::to_string(c) + " without entry");
        continue;
      }
      check_too_large(kb, "concept " + std::to_string(c));
      FUZZ_TRACE("concept %llu refused: %s %llu, %llu constituents", static_cast<unsigned long long>(c),
                 mvr_kb_last_failure(kb).subject == MVR_FAILURE_SUBJECT_CONCEPT ? "concept" : "other",
                 static_cast<unsigned long long>(mvr_kb_last_failure(kb).entity),
                 static_cast<unsigned long long>(mvr_kb_last_failure(kb).size));
      // What passed the bound is refused from now on, for the same reason.
      const MvrFailure f = mvr_kb_last_failure(kb);
      if (f.subject == MVR_FAILURE_SUBJECT_CONCEPT) {
        FUZZ_CHECK(!mvr_kb_normalized_concept(kb, f.entity), "concept " + std::to_string(f.entity));
        const MvrFailure g = mvr_kb_last_failure(kb);
        FUZZ_CHECK(g.kind == f.kind && g.subject == f.subject && g.entity == f.entity && g.size == f.size,
                   "concept " + std::to_string(f.entity) + " refused for another reason");
        FUZZ_CHECK(!mvr_reasoner_concept_subsumes(r, f.entity, f.entity), "concept " + std::to_string(f.entity));
      }
      continue;
    }
    FUZZ_CHECK(!failed(kb), "concept " + std::to_string(c));
    FUZZ_CHECK(fuzz::total_size(d) <= 2 * kMaxNormalForm, "concept " + std::to_string(c));
    FUZZ_TRACE("normal form of %llu: %llu constituents", static_cast<unsigned long long>(c),
               static_cast<unsigned long long>(fuzz::total_size(d)));
    const std::string text = describe(d);
    check_stored_normal_form(d, bottom, "concept " + std::to_string(c));
    const bool satisfiable = mvr_sem_desc_is_satisfiable(d, bottom);
    MvrSemDesc *again = mvr_kb_normalized_concept(kb, c);
    // A bottom form is unfolded afresh on every request, and what it reaches
    // may have grown since, up to the bound.
    if (!again && !satisfiable) {
      check_too_large(kb, "concept " + std::to_string(c) + " asked again");
      continue;
    }
    FUZZ_CHECK(again == d && describe(again) == text,
               "concept " + std::to_string(c) + ": " + text + "\n  then " + describe(again));
    if (!mvr_reasoner_concept_subsumes(r, c, c)) check_too_large(kb, "concept " + std::to_string(c) + " subsumes itself");
  }
  for (MvrEntityPtr i = kFirstIndividual; i < kFirstIndividual + kIndividuals; ++i) {
    if (const MvrSemDesc *d = mvr_kb_normalized_individual(kb, i))
      check_stored_normal_form(d, bottom, "individual " + std::to_string(i));
    else if (mvr_kb_find_individual(kb, i))
      check_too_large(kb, "individual " + std::to_string(i));
  }

  // Caller descriptions: normal form, and folding.
  for (int k = 0; k < 3; ++k) {
    MvrSemDesc *d = fuzz::read_description(in, s.atoms_above(0), 2);
    MvrSemDesc *normal = mvr_sem_desc_copy(d);
    bool satisfiable = mvr_kb_sem_desc_normalize(kb, normal);
    if (failed(kb)) {
      // Put back as it was; folding, which normalizes other descriptions,
      // puts it back too when it fails.
      check_too_large(kb, describe(d));
      FUZZ_CHECK(!satisfiable && describe(normal) == describe(d), describe(d) + " -> " + describe(normal));
      MvrSemDesc *folded = mvr_sem_desc_copy(d);
      mvr_kb_sem_desc_fold(kb, folded);
      fuzz::check_layout(folded);
      FUZZ_CHECK(!failed(kb) || describe(folded) == describe(d), describe(d) + " folded " + describe(folded));
      mvr_sem_desc_free(folded);
      mvr_sem_desc_free(d);
      mvr_sem_desc_free(normal);
      continue;
    }
    fuzz::check_normal_form(normal, bottom, satisfiable);
    FUZZ_CHECK(!fuzz::has_empty_filler(normal), describe(d) + " -> " + describe(normal));
    FUZZ_CHECK(mvr_reasoner_sem_desc_is_satisfiable(r, normal) == satisfiable, describe(d));
    MvrSemDesc *folded = mvr_sem_desc_copy(d);
    mvr_kb_sem_desc_fold(kb, folded);
    fuzz::check_layout(folded);
    if (s.acyclic && !failed(kb)) {
      MvrSemDesc *refolded = mvr_sem_desc_copy(folded);
      mvr_kb_sem_desc_normalize(kb, refolded);
      FUZZ_CHECK(fuzz::equivalent(normal, refolded, bottom),
                 describe(d) + " folds to " + describe(folded) + "\n  normal form " + describe(normal) +
                     "\n  after folding " + describe(refolded));
      mvr_sem_desc_free(refolded);
    }
    mvr_sem_desc_free(d);
    mvr_sem_desc_free(normal);
    mvr_sem_desc_free(folded);
  }

  // Individuals change now and then: a caller's description loaded under a
  // handle (new or taken), another unloaded or retyped.
  for (uint32_t n = in.below(3); n > 0; --n) {
    MvrEntityPtr i = kFirstIndividual + in.below(kIndividuals + 1);
    switch (in.below(3)) {
      case 0: mvr_kb_load_individual(kb, i, fuzz::read_description(in, s.atoms_above(0), 2), 1 + in.below(3)); break;
      case 1: mvr_kb_unload_individual(kb, i); break;
      default: mvr_kb_tell_individual_type(kb, i, static_cast<uint8_t>(in.below(4)));
    }
  }
  MvrEntityPtrVector *type0 = vector_alloc_MvrEntityPtr(), *type1 = vector_alloc_MvrEntityPtr();
  mvr_kb_get_individuals_type(kb, type0, type1);
  const std::vector<MvrEntityPtr> candidates(type0->storage, type0->storage + type0->count);
  vector_free_MvrEntityPtr(type0);
  vector_free_MvrEntityPtr(type1);

  // Standard services and matchmaking on pairs of concepts and individuals.
  for (int k = 0; k < 4; ++k) {
    MvrEntityPtr a = in.below(kConcepts + 3), b = in.below(kConcepts + 3);
    mvr_reasoner_concept_is_satisfiable(r, a);
    mvr_sem_desc_free(mvr_reasoner_concept_intersect(r, a, b));
    MvrEntityPtr i = kFirstIndividual + in.below(kIndividuals + 1), j = kFirstIndividual + in.below(kIndividuals + 1);
    mvr_reasoner_individual_is_instance(r, i, a);
    mvr_reasoner_individual_subsumes(r, i, j);
    mvr_reasoner_individual_is_consistent(r, i);
    mvr_sem_desc_free(mvr_reasoner_individual_intersect(r, i, j));
    check_matchmaking(r, i, j, candidates);
  }

  // Classification, through one of its entry points, and the taxonomy walks.
  switch (in.below(3)) {
    case 0: mvr_reasoner_is_coherent(r); break;
    case 1: mvr_reasoner_classify(r); break;
    default: break;  // the first walk classifies
  }
  for (int k = 0; k < 3; ++k) {
    MvrEntityPtr c = in.below(kConcepts + 3);
    int calls = 0;
    MvrEntityIterator counter{&calls, count_and_go_on};
    mvr_reasoner_iterate_subsumers(r, c, in.flag(), &counter);
    mvr_reasoner_iterate_subsumed(r, c, in.flag(), &counter);
    mvr_reasoner_iterate_equivalents(r, c, &counter);
  }
  if (!mvr_reasoner_is_classified(r)) {
    check_too_large(kb, "unclassified after a walk");
    return;
  }
  check_taxonomy(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Source s{Input(data, size), false, {}};
  s.acyclic = s.in.below(4) == 0;
  if (s.acyclic) {
    s.vocabulary = {kConcepts + 1, kConcepts + 2};
  } else {
    s.vocabulary.top = 1 + s.in.below(kConcepts + 2);
    s.vocabulary.bottom = 1 + s.in.below(kConcepts + 2);
  }
  FUZZ_TRACE("top %llu bottom %llu%s", static_cast<unsigned long long>(s.vocabulary.top),
             static_cast<unsigned long long>(s.vocabulary.bottom), s.acyclic ? " acyclic" : "");
  MvrAxiomProvider *provider = mvr_axiom_provider_alloc(&s, get_vocabulary, get_concepts, get_concept_description,
                                                        get_individuals, get_individual_description, nullptr);
  MvrReasonerOptions options{};
  options.max_normal_form_size = kMaxNormalForm;
  MvrReasoner *r = mvr_reasoner_alloc_with_options(provider, &options);
  mvr_axiom_provider_free(provider);
  if (!r && s.vocabulary.top != s.vocabulary.bottom) {
    // Only top's normal form is built during construction.
    const MvrFailure f = mvr_reasoner_alloc_failure();
    FUZZ_CHECK(f.kind == MVR_FAILURE_NORMAL_FORM_TOO_LARGE && f.subject == MVR_FAILURE_SUBJECT_CONCEPT &&
                   f.size > kMaxNormalForm && f.limit == kMaxNormalForm,
               "no reasoner: kind " + std::to_string(f.kind) + " subject " + std::to_string(f.subject) + " size " +
                   std::to_string(f.size));
  }
  if (r) exercise(r, s);
  mvr_reasoner_free(r);
  return 0;
}
