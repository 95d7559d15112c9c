// Fixtures for the C++ layer's tests: descriptions written as texts
// (support/desc_text.h) and turned into owning descriptions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marvolt.hpp"
#include "support/desc_text.h"

namespace cpp_test {

constexpr marvolt::entity BOT = 999;

inline marvolt::description parsed(const char *text) {
  return marvolt::description::adopt(mvr::test::parse_description(text));
}

inline std::string text(marvolt::desc_view d) { return mvr::test::describe(d.get()); }

template <class Span>
std::vector<typename Span::value_type> items(Span s) {
  return {s.begin(), s.end()};
}

}  // namespace cpp_test
