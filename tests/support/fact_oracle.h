// FaCT++ as an independent oracle for classification: a terminology written
// as a FaCT++ TBox, classified by /usr/bin/FaCT++ in a fresh temporary
// directory, its Taxonomy.log read back; the engine's taxonomy read through
// the public iterators; the two compared class by class, and a failing
// terminology delta-reduced to a small one that still shows the difference.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/aln_terminology.h"

namespace mvr::test::fact {

// A taxonomy over concept names (TOP, BOTTOM, c<handle>). A class is keyed
// by TOP or BOTTOM when it holds them, else by its smallest name; unsatisfiable
// concepts are members of the BOTTOM class.
struct Taxonomy {
  std::map<std::string, std::string> class_of;            // name -> class key
  std::map<std::string, std::set<std::string>> members;   // class key -> names
  std::map<std::string, std::set<std::string>> parents;   // class key -> direct parents' keys
  std::map<std::string, std::set<std::string>> children;  // class key -> direct children's keys
};

const char *executable();
bool available();

struct Run {
  bool ok = false;
  std::string error;  // why FaCT++ gave no taxonomy
  Taxonomy taxonomy;
  double seconds = 0;  // wall time of the FaCT++ process
};
Run classify_with_fact(const aln::Terminology &t);

// Parses the text of a Taxonomy.log; false when no entry was found.
bool parse_taxonomy_log(const std::string &text, Taxonomy *out);

struct EngineRun {
  Taxonomy taxonomy;
  double load_seconds = 0, classify_seconds = 0;
};
// mvr_reasoner_alloc over a TestProvider, mvr_reasoner_classify, then the
// direct walks of every concept.
EngineRun classify_with_engine(const aln::Terminology &t);

// The differences, one line each (at most `limit`), for every concept of the
// terminology and for top and bottom: the equivalents, the direct parents and
// the direct children of its class.
std::vector<std::string> differences(const aln::Terminology &t, const Taxonomy &engine, const Taxonomy &oracle,
                                     size_t limit = 20);

// Pairs on which the engine's mvr_reasoner_concept_subsumes disagrees with
// the oracle's taxonomy: a mismatch of meaning rather than of
// classification. Asked on a new reasoner, or on one that has classified
// (normal forms can depend on the order they were first asked in).
std::vector<std::string> pairwise_disagreements(const aln::Terminology &t, const Taxonomy &oracle,
                                                bool after_classification, size_t limit = 20);

// Whether engine and FaCT++ differ on t (false also when FaCT++ fails).
bool engine_and_fact_differ(const aln::Terminology &t);

// Drops concepts, then parts of concepts, while `fails` holds, running it at
// most `budget` times; returns the smallest terminology found.
aln::Terminology reduce(const aln::Terminology &t, const std::function<bool(const aln::Terminology &)> &fails,
                        size_t budget, size_t *runs = nullptr);

// A report of a failing terminology: the reduced case, what each side says
// about it, and whether pairwise subsumption agrees with FaCT++.
std::string explain(const aln::Terminology &reduced);

}  // namespace mvr::test::fact
