/*
 * Turns lines of text into tables of concepts and individuals and answers an axiom provider's
 * callbacks from them. Parsing is done in the constructors: lines are stored under their handles,
 * and the default lists are settled after the last line. The callbacks are static functions that
 * recover the object through the context pointer; those that answer a request log it first, then
 * build the answer anew from the tables. Malformed lines are reported as test failures, and
 * parsing goes on with the next line.
 */
#include "support/test_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/desc_text.h"

namespace mvr::test {
namespace {

// NULL for no handles, and when the engine's allocator gives no vector (a
// list lost to memory exhaustion counts as empty).
MvrEntityPtrVector *vector_of(const std::vector<MvrEntityPtr> &handles) {
  if (handles.empty()) return nullptr;
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  if (v) vector_append_array_MvrEntityPtr(v, handles.data(), static_cast<uint32_t>(handles.size()));
  return v;
}

// Accepts a word only when strtoull consumes all of it, so "12x" fails, though *out then holds 12.
// The empty word needs its own test, since end points at its terminator too.
bool parse_handle(const std::string &word, MvrEntityPtr *out) {
  char *end = nullptr;
  *out = std::strtoull(word.c_str(), &end, 10);
  return !word.empty() && !*end;
}

}  // namespace

TestProvider::TestProvider(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) parse_line(line);
  finish_lists();
}

TestProvider::TestProvider(const std::vector<std::string> &lines) {
  for (const std::string &line : lines) parse_line(line);
  finish_lists();
}

// The flags decide, not the sizes: a `concepts` line without handles keeps its empty list instead
// of getting the default one.
void TestProvider::finish_lists() {
  // Without explicit lists, every described concept and individual is listed.
  if (!explicit_concept_list_) concept_list_ = described_concepts_;
  if (!explicit_individual_list_) individual_list_ = described_individuals_;
}

void TestProvider::parse_line(std::string_view line) {
  // Splits at the first colon only: "concept 10 told 11 : 14 !15" gives the head "concept 10 told
  // 11 " and the description " 14 !15". Without a colon the whole line is the head.
  size_t colon = line.find(':');
  std::string head(line.substr(0, colon));
  std::string description = colon == std::string_view::npos ? "" : std::string(line.substr(colon + 1));
  std::istringstream in(head);
  std::string keyword, word;
  in >> keyword;
  auto handles = [&](std::vector<MvrEntityPtr> *out) {
    MvrEntityPtr h;
    while (in >> word) {
      if (!parse_handle(word, &h)) {
        ADD_FAILURE() << "bad handle \"" << word << "\" in: " << line;
        return;
      }
      out->push_back(h);
    }
  };
  MvrEntityPtr h = 0;
  if (keyword == "vocabulary") {
    std::vector<MvrEntityPtr> both;
    handles(&both);
    if (both.size() != 2) ADD_FAILURE() << "vocabulary needs two handles: " << line;
    if (both.size() == 2) vocabulary_ = {both[0], both[1]};
  } else if (keyword == "concepts") {
    explicit_concept_list_ = true;
    handles(&concept_list_);
  } else if (keyword == "individuals") {
    explicit_individual_list_ = true;
    handles(&individual_list_);
  } else if (keyword == "individual") {
    if (!(in >> word) || !parse_handle(word, &h)) ADD_FAILURE() << "bad individual line: " << line;
    individuals_[h] = description;
    if (in >> word) {
      if (word == "null")
        null_individuals_[h] = true;
      else
        ADD_FAILURE() << "bad word \"" << word << "\" in: " << line;
    }
    described_individuals_.push_back(h);
  } else if (keyword == "concept") {
    if (!(in >> word) || !parse_handle(word, &h)) ADD_FAILURE() << "bad concept line: " << line;
    Concept c;
    c.description = description;
    // Where the next handles go. `told` and `equiv` switch it, so "told 11 12 equiv 13" fills told
    // with 11 and 12 and equiv with 13; `defined` and `populate` leave it as it is. A handle
    // before the first switch finds it null and is reported as a bad word.
    std::vector<MvrEntityPtr> *list = nullptr;
    while (in >> word) {
      MvrEntityPtr x;
      if (word == "defined") {
        c.defined = true;
      } else if (word == "populate") {
        c.populate = true;
      } else if (word == "told") {
        list = &c.told;
      } else if (word == "equiv") {
        list = &c.equiv;
      } else if (list && parse_handle(word, &x)) {
        list->push_back(x);
      } else {
        ADD_FAILURE() << "bad word \"" << word << "\" in: " << line;
      }
    }
    // A second line for the same handle replaces the stored concept, yet adds the handle to the
    // default list again.
    concepts_[h] = c;
    described_concepts_.push_back(h);
  } else {
    ADD_FAILURE() << "unknown line: " << line;
  }
}

MvrAxiomProvider *TestProvider::provider() {
  return mvr_axiom_provider_alloc(this, get_vocabulary, get_concepts, get_concept_description, get_individuals,
                                  get_individual_description, free_context);
}

int TestProvider::concept_requests(MvrEntityPtr handle) const {
  // Has to match the text get_concept_description logs. Whole entries are compared, so asking for
  // 1 does not count "concept 10".
  std::string call = "concept " + std::to_string(handle);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

MvrVocabulary TestProvider::get_vocabulary(void *context) {
  auto *self = static_cast<TestProvider *>(context);
  self->calls_.push_back("vocabulary");
  return self->vocabulary_;
}

MvrEntityPtrVector *TestProvider::get_concepts(void *context) {
  auto *self = static_cast<TestProvider *>(context);
  self->calls_.push_back("concepts");
  return vector_of(self->concept_list_);
}

MvrSemDesc *TestProvider::get_concept_description(void *context, MvrEntityPtr handle, MvrSubsumers *subsumers) {
  auto *self = static_cast<TestProvider *>(context);
  self->calls_.push_back("concept " + std::to_string(handle));
  auto it = self->concepts_.find(handle);
  if (it == self->concepts_.end()) return mvr_sem_desc_alloc();
  const Concept &c = it->second;
  if (c.populate) {
    mvr_subsumers_populate(subsumers, vector_of(c.told), vector_of(c.equiv), c.defined);
  } else {
    for (MvrEntityPtr t : c.told) mvr_subsumers_add_told(subsumers, t);
    for (MvrEntityPtr e : c.equiv) mvr_subsumers_add_named_equivalence(subsumers, e);
    if (c.defined) mvr_subsumers_mark_equivalence_with_expression(subsumers);
  }
  return parse_description(c.description);
}

MvrEntityPtrVector *TestProvider::get_individuals(void *context) {
  auto *self = static_cast<TestProvider *>(context);
  self->calls_.push_back("individuals");
  return vector_of(self->individual_list_);
}

MvrSemDesc *TestProvider::get_individual_description(void *context, MvrEntityPtr handle) {
  auto *self = static_cast<TestProvider *>(context);
  self->calls_.push_back("individual " + std::to_string(handle));
  // Checked before the lookup, because an `individual 100 null` line also leaves an entry in
  // individuals_ that would be answered with a description.
  if (self->null_individuals_.count(handle)) return nullptr;
  auto it = self->individuals_.find(handle);
  return it == self->individuals_.end() ? mvr_sem_desc_alloc() : parse_description(it->second);
}

// Only counts: the provider does not own the object behind context, and the test reads the count
// from it afterwards.
void TestProvider::free_context(void *context) { ++static_cast<TestProvider *>(context)->context_frees_; }

}  // namespace mvr::test
