// Descriptions written as short texts, for tests.
//
//   "11 12 !13 min 2 5 max 3 5 all 6 (14 !15)"
//
// An integer is an atom, !h a negated atom, `min n r` an at-least and `max n r`
// an at-most restriction on role r, `all r (...)` a universal restriction whose
// filler is the text in parentheses. describe() prints a description in the
// same form, kinds in table order (atoms, negated atoms, at-least, at-most,
// universal), elements in stored order.
#pragma once

#include <string>
#include <string_view>

#include "marvolt.h"

namespace mvr::test {

// A new description built with the exported additions; a malformed text is a
// test failure and gives what was parsed before the error. Under memory
// exhaustion it is NULL or lacks what could not be added.
MvrSemDesc *parse_description(std::string_view text);
// "null" for NULL, "" for an empty description.
std::string describe(const MvrSemDesc *d);

}  // namespace mvr::test
