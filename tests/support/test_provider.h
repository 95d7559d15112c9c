// An axiom provider over a small terminology written as lines of text, for
// tests of the knowledge base and the reasoner.
//
//   vocabulary 1 2                      top and bottom (default 1 2)
//   concept 10 defined told 11 12 equiv 13 : 14 !15 all 6 (16)
//   individual 100 : 10 min 1 5
//   concepts 10 20 10                   the concept list (default: the concept
//                                       lines in order)
//   individuals 100 101                 the individual list (default: the
//                                       individual lines in order)
//
// A concept line gives the handle, then optionally `defined` (equivalent to
// its description), `told` and `equiv` followed by handles, `populate` (fill
// the record with mvr_subsumers_populate instead of the single additions), and
// after a colon the description (desc_text.h). Concepts and individuals
// without a line have an empty description and an empty record; an
// individual line `individual 100 null` answers NULL for its description, as
// a faulty provider would. A list
// without handles is returned as NULL. Lists, records and descriptions are
// built through the engine's allocator: under memory exhaustion a list or a
// description may come back NULL and a record may lack handles.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "marvolt.h"

namespace mvr::test {

class TestProvider {
 public:
  TestProvider(std::initializer_list<std::string_view> lines);
  // The same from lines built at run time.
  explicit TestProvider(const std::vector<std::string> &lines);

  // A new provider reading this object, which must outlive it; release it with
  // mvr_axiom_provider_free.
  MvrAxiomProvider *provider();

  MvrVocabulary vocabulary() const { return vocabulary_; }
  // Every callback in call order: "vocabulary", "concepts", "concept 10",
  // "individuals", "individual 100".
  const std::vector<std::string> &calls() const { return calls_; }
  // How often the description of `handle` was asked for.
  int concept_requests(MvrEntityPtr handle) const;
  // How often a provider's free_context ran.
  int context_frees() const { return context_frees_; }

 private:
  struct Concept {
    bool defined = false;
    bool populate = false;
    std::vector<MvrEntityPtr> told, equiv;
    std::string description;
  };

  static MvrVocabulary get_vocabulary(void *context);
  static MvrEntityPtrVector *get_concepts(void *context);
  static MvrSemDesc *get_concept_description(void *context, MvrEntityPtr handle, MvrSubsumers *subsumers);
  static MvrEntityPtrVector *get_individuals(void *context);
  static MvrSemDesc *get_individual_description(void *context, MvrEntityPtr handle);
  static void free_context(void *context);

  void parse_line(std::string_view line);
  void finish_lists();

  MvrVocabulary vocabulary_ = {1, 2};
  std::map<MvrEntityPtr, Concept> concepts_;
  std::map<MvrEntityPtr, std::string> individuals_;
  std::map<MvrEntityPtr, bool> null_individuals_;
  std::vector<MvrEntityPtr> concept_list_, individual_list_;
  std::vector<MvrEntityPtr> described_concepts_, described_individuals_;  // in line order
  bool explicit_concept_list_ = false, explicit_individual_list_ = false;
  std::vector<std::string> calls_;
  int context_frees_ = 0;
};

}  // namespace mvr::test
