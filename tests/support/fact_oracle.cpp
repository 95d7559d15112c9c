/*
 * Runs one terminology through two classifiers and brings both results into the same Taxonomy
 * form, so that plain set comparison finds the differences. The FaCT++ side goes through files in
 * a temporary directory and a child process, then a line parser; the engine side walks a
 * reasoner's iterators in this process. Both sides name classes with key_of, which the comparison
 * depends on. The reducer knows nothing of either side: it takes a predicate, such as
 * engine_and_fact_differ, and shrinks the input while that holds.
 */
#include "support/fact_oracle.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "support/taxonomy_walk.h"
#include "support/test_provider.h"

extern char **environ;

namespace mvr::test::fact {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The key of a class: TOP or BOTTOM when it holds them, else its smallest name.
std::string key_of(const std::set<std::string> &names) {
  // Smallest means string order, so {c9, c10} is keyed c10. A class holding both TOP and BOTTOM is
  // keyed TOP. Parents and children are compared as keys, so changing this rule for one side alone
  // would make equal taxonomies differ.
  if (names.count("TOP")) return "TOP";
  if (names.count("BOTTOM")) return "BOTTOM";
  return names.empty() ? std::string() : *names.begin();
}

// Adding the same set again changes nothing. The names must not be empty, or the class would get
// the empty string as its key; both callers ensure this.
void add_class(Taxonomy *t, const std::set<std::string> &names) {
  std::string key = key_of(names);
  t->members[key].insert(names.begin(), names.end());
  for (const std::string &n : names) t->class_of[n] = key;
}

// A temporary directory removed with everything in it.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string. If it fails, path stays
    // empty, which callers test and the destructor skips.
    std::string pattern = (fs::temp_directory_path() / "marvolt-fact-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

bool write_file(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Runs FaCT++ on `conf` inside `dir`, its output thrown away; the exit
// status, or an error text. Gives up after five minutes.
bool run_fact(const fs::path &dir, std::string *error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts inside dir, so the relative names "conf" and "tbox.lisp" resolve there and
  // its Taxonomy.log can be read from there. The parent's own working directory is untouched.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // File actions run in the order added: descriptor 1 must already be /dev/null when 2 is made a
  // copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char program[] = "FaCT++";
  char conf[] = "conf";
  char *argv[] = {program, conf, nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, executable(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly instead of setting errno.
  if (rc != 0) {
    *error = "cannot start " + std::string(executable());
    return false;
  }
  auto deadline = Clock::now() + std::chrono::minutes(5);
  int status = 0;
  for (;;) {
    // Polling without blocking is what allows a deadline. The sleep of one millisecond below also
    // limits how finely the run time can be measured.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      *error = "lost the FaCT++ process";
      return false;
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would remain as a zombie.
      waitpid(pid, &status, 0);
      *error = "FaCT++ took more than five minutes";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A child ended by a signal counts as a failure too. The number printed is the raw wait status,
  // so on Linux an exit code of 1 shows as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "FaCT++ failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

// A cursor over one log line. It keeps a reference, so the line must outlive the parser. A false
// result may leave the output containers partly filled; the caller uses new ones for each line and
// discards them on failure.
class LogParser {
 public:
  explicit LogParser(const std::string &line) : s_(line) {}

  // `"A"` or `("A"="B"=...)`, then `{n: "P" ...}` twice.
  bool entry(std::set<std::string> *names, std::vector<std::string> *parents, std::vector<std::string> *children) {
    skip();
    if (peek() == '(') {
      ++i_;
      // Each turn reads one quoted name. The increment in the loop condition steps over the "="
      // and is nonzero, so it does not end the loop.
      do {
        std::string n;
        if (!quoted(&n)) return false;
        names->insert(n);
        skip();
      } while (peek() == '=' && ++i_);
      if (peek() != ')') return false;
      ++i_;
    } else {
      std::string n;
      if (!quoted(&n)) return false;
      names->insert(n);
    }
    return group(parents) && group(children);
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  bool quoted(std::string *out) {
    skip();
    if (peek() != '"') return false;
    size_t end = s_.find('"', i_ + 1);
    if (end == std::string::npos) return false;
    *out = s_.substr(i_ + 1, end - i_ - 1);
    i_ = end + 1;
    return true;
  }
  bool group(std::vector<std::string> *out) {
    skip();
    if (peek() != '{') return false;
    size_t colon = s_.find(':', i_);
    if (colon == std::string::npos) return false;
    // The count decides how many names are read: {2: "c3" "c4"} must hold exactly two. With fewer,
    // quoted() meets the brace and fails; with more, the check for the closing brace fails.
    size_t count = std::strtoul(s_.c_str() + i_ + 1, nullptr, 10);
    i_ = colon + 1;
    for (size_t k = 0; k < count; ++k) {
      std::string n;
      if (!quoted(&n)) return false;
      out->push_back(n);
    }
    skip();
    if (peek() != '}') return false;
    ++i_;
    return true;
  }

  const std::string &s_;
  size_t i_ = 0;
};


struct ReasonerFree {
  void operator()(MvrReasoner *r) const { mvr_reasoner_free(r); }
};
using Reasoner = std::unique_ptr<MvrReasoner, ReasonerFree>;

// Frees the provider handle once the reasoner has been made, leaving the caller to own just the
// reasoner. Callers declare the TestProvider first, so the reasoner is destroyed before it.
Reasoner reasoner_for(TestProvider &source) {
  MvrAxiomProvider *provider = source.provider();
  Reasoner r(provider ? mvr_reasoner_alloc(provider) : nullptr);
  mvr_axiom_provider_free(provider);
  return r;
}

std::vector<MvrEntityPtr> all_handles(const aln::Terminology &t) {
  std::vector<MvrEntityPtr> hs{t.top, t.bottom};
  for (const aln::Concept &c : t.concepts) hs.push_back(c.handle);
  return hs;
}

std::string join(const std::set<std::string> &names) {
  std::string out;
  for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
  return "{" + out + "}";
}

// What the taxonomy says about the class of `name`, in one line.
std::string view(const Taxonomy &t, const std::string &name) {
  auto c = t.class_of.find(name);
  // A name without a class is reported as such, which keeps it apart from a class with empty
  // parents and children.
  if (c == t.class_of.end()) return "not placed";
  auto get = [&](const std::map<std::string, std::set<std::string>> &m) {
    auto it = m.find(c->second);
    return it == m.end() ? std::set<std::string>() : it->second;
  };
  return "equivalents " + join(get(t.members)) + ", parents " + join(get(t.parents)) + ", children " +
         join(get(t.children));
}

// Whether `sub` is below or equal to `super` in the oracle's taxonomy.
bool below(const Taxonomy &t, const std::string &super, const std::string &sub) {
  auto a = t.class_of.find(super), b = t.class_of.find(sub);
  if (a == t.class_of.end() || b == t.class_of.end()) return false;
  // Answered without a walk: bottom is below everything and everything is below top, whatever
  // parents the log lists.
  if (b->second == "BOTTOM" || a->second == "TOP") return true;
  std::set<std::string> seen;
  std::vector<std::string> todo{b->second};
  while (!todo.empty()) {
    std::string k = todo.back();
    todo.pop_back();
    if (k == a->second) return true;
    // Classes can be reached along several paths; the set expands each one once and also ends the
    // walk if the parents form a cycle.
    if (!seen.insert(k).second) continue;
    auto p = t.parents.find(k);
    if (p != t.parents.end()) todo.insert(todo.end(), p->second.begin(), p->second.end());
  }
  return false;
}

}  // namespace

const char *executable() { return "/usr/bin/FaCT++"; }

bool available() { return access(executable(), X_OK) == 0; }

bool parse_taxonomy_log(const std::string &text, Taxonomy *out) {
  std::istringstream in(text);
  std::string line;
  bool in_entries = false;
  // Edges are held back until the whole log is read, because an entry can name a parent or child
  // whose own entry comes later.
  std::vector<std::pair<std::string, std::vector<std::string>>> parents, children;
  while (std::getline(in, line)) {
    if (!in_entries) {
      // Lines before this heading are skipped, so quoted text there is not taken for an entry.
      in_entries = line.rfind("All entries are in format", 0) == 0;
      continue;
    }
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || (line[first] != '"' && line[first] != '(')) continue;
    std::set<std::string> names;
    std::vector<std::string> ps, cs;
    // The format line itself also starts with a quote; it does not parse.
    if (!LogParser(line).entry(&names, &ps, &cs)) continue;
    add_class(out, names);
    std::string key = key_of(names);
    parents.emplace_back(key, ps);
    children.emplace_back(key, cs);
  }
  // Parents and children are named by any member; map them to class keys.
  auto keyed = [&](const std::string &n) {
    // If c3 and c4 form one class, keyed c3, a parent written as "c4" becomes c3. A name with no
    // entry of its own is kept as it is.
    auto it = out->class_of.find(n);
    return it == out->class_of.end() ? n : it->second;
  };
  for (auto &[k, ps] : parents)
    for (const std::string &p : ps) out->parents[k].insert(keyed(p));
  for (auto &[k, cs] : children)
    for (const std::string &c : cs) out->children[k].insert(keyed(c));
  return !out->members.empty();
}

Run classify_with_fact(const aln::Terminology &t) {
  Run run;
  TempDir dir;
  if (dir.path.empty()) {
    run.error = "cannot create a temporary directory";
    return run;
  }
  if (!write_file(dir.path / "tbox.lisp", aln::fact_tbox(t)) ||
      !write_file(dir.path / "conf", "[Tuning]\n\n[Query]\nTBox = tbox.lisp\n")) {
    run.error = "cannot write the TBox";
    return run;
  }
  Clock::time_point start = Clock::now();
  if (!run_fact(dir.path, &run.error)) return run;
  // Covers starting the process and waiting for it, but not writing the TBox or parsing the log.
  run.seconds = seconds_since(start);
  std::ifstream log(dir.path / "Taxonomy.log", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  // A missing log reads as empty text and so ends here as well. The log has to be read before dir
  // goes out of scope and removes it.
  if (!parse_taxonomy_log(text.str(), &run.taxonomy)) {
    run.error = "no taxonomy in Taxonomy.log";
    return run;
  }
  run.ok = true;
  return run;
}

EngineRun classify_with_engine(const aln::Terminology &t) {
  EngineRun run;
  TestProvider source(aln::provider_lines(t));
  Clock::time_point start = Clock::now();
  Reasoner r = reasoner_for(source);
  run.load_seconds = seconds_since(start);
  // Without a reasoner the taxonomy stays empty and only the load time is set, so concepts placed
  // by FaCT++ will show up as differences.
  if (!r) return run;
  start = Clock::now();
  mvr_reasoner_classify(r.get());
  run.classify_seconds = seconds_since(start);

  Taxonomy &tax = run.taxonomy;
  std::map<MvrEntityPtr, std::string> key_of_handle;  // every handle met, to its class key
  // Every member of a class maps to its key as soon as one member is met:
  // bottom's class can hold thousands of concepts.
  auto class_key = [&](MvrEntityPtr h) -> std::string {
    auto it = key_of_handle.find(h);
    if (it != key_of_handle.end()) return it->second;
    std::vector<MvrEntityPtr> handles = reported_equivalents(r.get(), h);
    std::set<std::string> names;
    for (MvrEntityPtr e : handles) names.insert(aln::concept_name(t, e));
    // A handle with no reported equivalents gets a marker key such as "unplaced c12". It is not
    // added to the taxonomy, but the marker can still appear among another class's parents or
    // children, where it shows as a difference.
    std::string key = names.empty() ? "unplaced " + aln::concept_name(t, h) : key_of(names);
    if (!names.empty()) add_class(&tax, names);
    // Set for h itself first, in case the reported equivalents do not include it; emplace then
    // leaves existing entries alone.
    key_of_handle[h] = key;
    for (MvrEntityPtr e : handles) key_of_handle.emplace(e, key);
    return key;
  };

  for (MvrEntityPtr h : all_handles(t)) {
    std::string key = class_key(h);
    // Skips unplaced handles and classes already walked. The direct neighbours are asked for
    // through the first member met and stand for the whole class.
    if (tax.members.count(key) == 0 || tax.parents.count(key)) continue;
    // Creates the entry even when there are no parents; the test above uses its presence as the
    // mark that this class is done.
    tax.parents[key];
    tax.children[key];
    for (MvrEntityPtr p : reported(mvr_reasoner_iterate_subsumers, r.get(), h)) tax.parents[key].insert(class_key(p));
    for (MvrEntityPtr c : reported(mvr_reasoner_iterate_subsumed, r.get(), h)) tax.children[key].insert(class_key(c));
  }
  return run;
}

// Reports by concept, not by class: if a class of three concepts differs, each of the three gets a
// line, until the limit is reached.
std::vector<std::string> differences(const aln::Terminology &t, const Taxonomy &engine, const Taxonomy &oracle,
                                     size_t limit) {
  // A class without an entry has no parents (children).
  auto same = [](const std::map<std::string, std::set<std::string>> &a, const std::string &ka,
                 const std::map<std::string, std::set<std::string>> &b, const std::string &kb) {
    static const std::set<std::string> none;
    auto x = a.find(ka), y = b.find(kb);
    return (x == a.end() ? none : x->second) == (y == b.end() ? none : y->second);
  };
  // Classes are compared once per pair of keys, not once per member.
  std::map<std::pair<std::string, std::string>, bool> agree;
  std::vector<std::string> out;
  for (MvrEntityPtr h : all_handles(t)) {
    if (out.size() >= limit) break;
    std::string name = aln::concept_name(t, h);
    auto e = engine.class_of.find(name), o = oracle.class_of.find(name);
    bool equal;
    if (e == engine.class_of.end() || o == oracle.class_of.end()) {
      // Missing from both taxonomies counts as agreement, missing from one as a difference.
      equal = (e == engine.class_of.end()) == (o == oracle.class_of.end());
    } else {
      // The entry is a placeholder until the comparison below fills it in; later members with the
      // same pair of keys reuse that result.
      auto [it, fresh] = agree.try_emplace({e->second, o->second}, false);
      if (fresh)
        it->second = same(engine.members, e->second, oracle.members, o->second) &&
                     same(engine.parents, e->second, oracle.parents, o->second) &&
                     same(engine.children, e->second, oracle.children, o->second);
      equal = it->second;
    }
    if (!equal)
      out.push_back(name + ":\n      engine: " + view(engine, name) + "\n      FaCT++: " + view(oracle, name));
  }
  return out;
}

// Asks about ordered pairs, with a as the subsumer and b as the subsumed concept, including a
// concept with itself but not top or bottom. For n concepts that is up to n * n questions, all put
// to one reasoner, so earlier questions may influence later answers.
std::vector<std::string> pairwise_disagreements(const aln::Terminology &t, const Taxonomy &oracle,
                                                bool after_classification, size_t limit) {
  std::vector<std::string> out;
  TestProvider source(aln::provider_lines(t));
  Reasoner r = reasoner_for(source);
  if (!r) return {"no reasoner"};
  if (after_classification) mvr_reasoner_classify(r.get());
  for (const aln::Concept &a : t.concepts)
    for (const aln::Concept &b : t.concepts) {
      if (out.size() >= limit) return out;
      std::string na = aln::concept_name(t, a.handle), nb = aln::concept_name(t, b.handle);
      bool engine = mvr_reasoner_concept_subsumes(r.get(), a.handle, b.handle);
      bool fact = below(oracle, na, nb);
      if (engine != fact)
        out.push_back(na + (fact ? " subsumes " : " does not subsume ") + nb + " for FaCT++; " +
                      "mvr_reasoner_concept_subsumes says " + (engine ? "true" : "false"));
    }
  return out;
}

bool engine_and_fact_differ(const aln::Terminology &t) {
  Run oracle = classify_with_fact(t);
  // A candidate FaCT++ cannot classify counts as not differing, so the reducer rejects it instead
  // of drifting towards a different failure.
  if (!oracle.ok) return false;
  // A limit of 1 ends the comparison at the first difference.
  return !differences(t, classify_with_engine(t).taxonomy, oracle.taxonomy, 1).empty();
}

// Greedy reduction: a smaller candidate replaces the current terminology as soon as it still
// fails, and later candidates are built from it. If no candidate fails, the start comes back
// unchanged; the start itself is not tested.
aln::Terminology reduce(const aln::Terminology &start, const std::function<bool(const aln::Terminology &)> &fails,
                        size_t budget, size_t *runs) {
  aln::Terminology t = start;
  size_t used = 0;
  auto attempt = [&](const aln::Terminology &candidate) {
    // Once the budget is spent, candidates are refused without running the predicate. Rejected
    // candidates cost a run as well.
    if (used >= budget) return false;
    ++used;
    if (!fails(candidate)) return false;
    t = candidate;
    return true;
  };
  // Removing a part can make a whole concept removable, so both phases repeat until a full pass
  // changes nothing. Ten concepts are tried in chunks of 5, 2 and 1.
  for (bool progress = true; progress && used < budget;) {
    progress = false;
    // Whole concepts, in chunks that halve down to one concept.
    for (size_t chunk = std::max<size_t>(t.concepts.size() / 2, 1); used < budget; chunk /= 2) {
      for (size_t from = 0; from < t.concepts.size() && used < budget;) {
        std::vector<size_t> drop;
        for (size_t i = from; i < std::min(from + chunk, t.concepts.size()); ++i) drop.push_back(i);
        // A chunk covering the whole list is not tried, so at least one concept remains. After a
        // successful drop, from stays put because the following concepts have moved into that
        // position.
        if (drop.size() < t.concepts.size() && attempt(aln::without_concepts(t, drop)))
          progress = true;
        else
          from += chunk;
      }
      // Halving 1 gives 0, and a chunk of 0 would drop nothing and never advance.
      if (chunk == 1) break;
    }
    // Then single parts, the last first so that numbers stay valid.
    for (size_t i = 0; i < t.concepts.size() && used < budget; ++i)
      for (size_t p = aln::part_count(t.concepts[i]); p-- > 0 && used < budget;)
        if (attempt(aln::without_part(t, i, p))) progress = true;
  }
  if (runs) *runs = used;
  return t;
}

// Classifies the terminology again with both sides instead of taking results from the reduction.
// If FaCT++ fails, the report ends after its error, since there is nothing to compare with.
std::string explain(const aln::Terminology &reduced) {
  std::ostringstream out;
  out << "terminology (< primitive, = defined, == named equivalence, * told subsumer), in list order:\n"
      << aln::readable(reduced);
  Run oracle = classify_with_fact(reduced);
  if (!oracle.ok) {
    out << "FaCT++: " << oracle.error << '\n';
    return out.str();
  }
  EngineRun engine = classify_with_engine(reduced);
  out << "differences:\n";
  for (const std::string &d : differences(reduced, engine.taxonomy, oracle.taxonomy)) out << "  " << d << '\n';
  // Each pass builds its own reasoner, so the first one shows answers not influenced by
  // classification.
  for (bool classified : {false, true}) {
    std::vector<std::string> pairwise = pairwise_disagreements(reduced, oracle.taxonomy, classified);
    const char *when = classified ? "after mvr_reasoner_classify" : "on a new reasoner";
    if (pairwise.empty()) {
      out << "pairwise mvr_reasoner_concept_subsumes " << when << " agrees with FaCT++ on every pair\n";
    } else {
      out << "pairwise mvr_reasoner_concept_subsumes " << when
          << " disagrees with FaCT++ (a difference of meaning, not of classification):\n";
      for (const std::string &d : pairwise) out << "  " << d << '\n';
    }
  }
  // These lines can be given to parse_terminology to rebuild the case by hand.
  out << "provider lines:\n";
  for (const std::string &line : aln::provider_lines(reduced)) out << "  " << line << '\n';
  return out.str();
}

}  // namespace mvr::test::fact
