// Compares the engine's classification with FaCT++'s on generated
// terminologies of the sizes given, for every shape, and prints agreement and
// the time each side takes.
//
//   fact_compare [--seed N] [--shape NAME] [--reduce] [--groups-everywhere] SIZE...
//
// --reduce delta-reduces a differing terminology and prints the smallest
// one; --groups-everywhere also generates the uses of named-equivalence
// groups that aln_terminology.h leaves out by default.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/aln_terminology.h"
#include "support/fact_oracle.h"

using namespace mvr::test;

// Exits with 0 when all comparisons agree, 1 when a terminology differs or FaCT++ fails on one,
// and 2 when the arguments are wrong or FaCT++ is not installed.
int main(int argc, char **argv) {
  uint64_t seed = 1;
  std::vector<size_t> sizes;
  std::vector<aln::Shape> shapes = aln::all_shapes();
  bool reduce = false, groups_everywhere = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option with a value matches only if another argument follows. A trailing --seed falls
    // through to the size test, converts to 0 there and ends in the usage text.
    if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--groups-everywhere") {
      groups_everywhere = true;
    } else if (a == "--reduce") {
      reduce = true;
    } else if (a == "--shape" && i + 1 < argc) {
      std::string name = argv[++i];
      // Each --shape replaces the earlier selection, so the last one given wins; an unknown name
      // leaves the list empty and ends the run.
      shapes.clear();
      for (aln::Shape s : aln::all_shapes())
        if (name == aln::shape_name(s)) shapes.push_back(s);
      if (shapes.empty()) {
        std::fprintf(stderr, "unknown shape %s\n", name.c_str());
        return 2;
      }
    } else if (std::strtoull(a.c_str(), nullptr, 10) > 0) {
      sizes.push_back(std::strtoull(a.c_str(), nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: fact_compare [--seed N] [--shape NAME] [--reduce] [--groups-everywhere] SIZE...\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {10000};
  if (!fact::available()) {
    std::fprintf(stderr, "%s is not installed (scripts/setup.sh installs it)\n", fact::executable());
    return 2;
  }
  std::printf("%-14s %8s %8s %10s %10s %10s %10s %8s\n", "shape", "concepts", "agree", "differing", "load s",
              "classify s", "FaCT++ s", "ratio");
  int failures = 0;
  for (size_t n : sizes)
    for (aln::Shape shape : shapes) {
      aln::Terminology t = aln::generate(shape, n, seed, groups_everywhere);
      fact::Run oracle = fact::classify_with_fact(t);
      fact::EngineRun engine = fact::classify_with_engine(t);
      // Without a reference taxonomy there is nothing to compare, so the row shows the error and
      // counts as a failure, while the remaining shapes and sizes still run.
      if (!oracle.ok) {
        std::printf("%-14s %8zu FaCT++ failed: %s\n", aln::shape_name(shape), t.concepts.size(), oracle.error.c_str());
        ++failures;
        continue;
      }
      std::vector<std::string> diffs = fact::differences(t, engine.taxonomy, oracle.taxonomy, SIZE_MAX);
      // The ratio divides the FaCT++ time by this sum: 3.0 s against 0.5 s loading and 1.0 s
      // classifying prints 2.0, so above 1 the engine is faster. A sum of 0 prints 0.0 instead of
      // dividing.
      double ours = engine.load_seconds + engine.classify_seconds;
      std::printf("%-14s %8zu %8s %10zu %10.4f %10.4f %10.3f %8.1f\n", aln::shape_name(shape), t.concepts.size(),
                  diffs.empty() ? "yes" : "no", diffs.size(), engine.load_seconds, engine.classify_seconds,
                  oracle.seconds, ours > 0 ? oracle.seconds / ours : 0.0);
      // Flushed after each row, so that a long run shows its progress even through a pipe or into
      // a file.
      std::fflush(stdout);
      if (!diffs.empty()) {
        ++failures;
        if (reduce) {
          size_t runs = 0;
          aln::Terminology small = fact::reduce(t, fact::engine_and_fact_differ, 2000, &runs);
          std::printf("reduced in %zu runs to %zu concepts:\n%s\n", runs, small.concepts.size(),
                      fact::explain(small).c_str());
        }
      }
    }
  return failures ? 1 : 0;
}
