/*
 * Converts between the short text form and an MvrSemDesc. Text is split into tokens, then a
 * recursive parser walks them with one shared cursor and calls the engine's add functions as it
 * goes, so no syntax tree is built. Each nested parenthesis is one recursive call with its own
 * filler description. Printing recurses the same way through the fillers, reading the engine's
 * tables.
 */
#include "support/desc_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace mvr::test {
namespace {

// A parenthesis ends the current token and is a token itself, so "all 6(14)" gives all, 6, (, 14,
// ). Empty tokens are not produced, which lets the parser read token[0].
std::vector<std::string> tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) tokens.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      flush();
    } else if (c == '(' || c == ')') {
      flush();
      tokens.emplace_back(1, c);
    } else {
      current += c;
    }
  }
  flush();
  return tokens;
}

struct Parser {
  const std::vector<std::string> &tokens;
  std::string_view text;
  size_t at = 0;
  bool failed = false;

  void fail(const char *what) {
    // Later errors follow from the first one, so a text adds at most one test failure.
    if (!failed) ADD_FAILURE() << "description \"" << text << "\": " << what;
    failed = true;
  }

  bool number(const std::string &token, uint64_t *out) {
    char *end = nullptr;
    *out = std::strtoull(token.c_str(), &end, 10);
    // The empty check catches a lone "!", where strtoull stops at the terminator and would
    // otherwise pass as 0.
    if (token.empty() || *end) {
      fail("expected a number");
      return false;
    }
    return true;
  }

  bool next_number(uint64_t *out) {
    if (at >= tokens.size()) {
      fail("missing number");
      return false;
    }
    return number(tokens[at++], out);
  }

  // Parses constituents into d until the end or a closing parenthesis. A
  // NULL d (the engine's allocator failed) is parsed through and stays NULL.
  void constituents(MvrSemDesc *d) {
    while (!failed && at < tokens.size() && tokens[at] != ")") {
      const std::string &token = tokens[at++];
      uint64_t a, b;
      if (token == "min" || token == "max") {
        if (!next_number(&a) || !next_number(&b)) return;
        // Both numbers are consumed before this test, so the cursor stays in step even when
        // nothing can be added.
        if (!d) continue;
        if (token == "min")
          mvr_sem_desc_add_gt(d, b, static_cast<uint32_t>(a));
        else
          mvr_sem_desc_add_lt(d, b, static_cast<uint32_t>(a));
      } else if (token == "all") {
        if (!next_number(&a)) return;
        if (at >= tokens.size() || tokens[at] != "(") return fail("expected (");
        ++at;
        // Allocated after the opening parenthesis is checked, so the early return above leaks
        // nothing. It is freed below whether or not it was added.
        MvrSemDesc *filler = mvr_sem_desc_alloc();
        constituents(filler);
        if (at >= tokens.size() || tokens[at] != ")") fail("expected )");
        ++at;
        if (d && filler) mvr_sem_desc_add_uv(d, a, filler);
        mvr_sem_desc_free(filler);
      } else if (token[0] == '!') {
        if (number(token.substr(1), &a) && d) mvr_sem_desc_add_neg(d, a);
      } else if (number(token, &a) && d) {
        mvr_sem_desc_add_atom(d, a);
      }
    }
  }
};

}  // namespace

MvrSemDesc *parse_description(std::string_view text) {
  std::vector<std::string> tokens = tokenize(text);
  Parser parser{tokens, text};
  MvrSemDesc *d = mvr_sem_desc_alloc();
  parser.constituents(d);
  // A closing parenthesis at the outer level stops the loop early. After an earlier error tokens
  // may remain too, but fail() then stays silent.
  if (parser.at < tokens.size()) parser.fail("unexpected )");
  return d;
}

// A table the engine returns as NULL is skipped. An empty filler prints as "all 6 ()", which
// parses back.
std::string describe(const MvrSemDesc *d) {
  if (!d) return "null";
  std::string out;
  auto put = [&out](const std::string &piece) {
    if (!out.empty()) out += ' ';
    out += piece;
  };
  if (const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d))
    for (uint32_t i = 0; i < atoms->count; ++i) put(std::to_string(atoms->storage[i]));
  if (const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d))
    for (uint32_t i = 0; i < negs->count; ++i) put("!" + std::to_string(negs->storage[i]));
  if (const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d))
    for (uint32_t i = 0; i < gts->count; ++i)
      put("min " + std::to_string(gts->storage[i].cardinality) + " " + std::to_string(gts->storage[i].role));
  if (const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(d))
    for (uint32_t i = 0; i < lts->count; ++i)
      put("max " + std::to_string(lts->storage[i].cardinality) + " " + std::to_string(lts->storage[i].role));
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < uvs->count; ++i)
      put("all " + std::to_string(uvs->storage[i].role) + " (" + describe(uvs->storage[i].filler) + ")");
  return out;
}

}  // namespace mvr::test
