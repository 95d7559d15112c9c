// Counted strings: borrowed or owned text with its length.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "containers/alloc.h"
#include "marvolt.h"
#include "text/string_size.h"

namespace {

// Marks exhausted memory: the null cstr tells it apart from an owned empty text, whose length is 0
// as well.
constexpr MvrString kNoString = {nullptr, 0};

// An owned empty text, the answer to requests that cannot be honoured.
MvrString owned_empty() {
  char *text = static_cast<char *>(mvr::mem_alloc(1));
  if (!text) return kNoString;
  text[0] = '\0';
  return {text, 0};
}

}  // namespace

extern "C" {

// Borrows text, which must be non-null and outlive the result. Do not pass the result to
// mvr_string_deinit, which would free the caller's characters.
MvrString mvr_string_init(const char *text) { return {text, std::strlen(text)}; }

MvrString mvr_string_dup(const char *text) {
  char *copy = mvr::mem_strdup(text);
  if (!copy) return kNoString;
  return {copy, std::strlen(copy)};
}

MvrString mvr_string_copy(MvrString s) {
  char *copy = static_cast<char *>(mvr::mem_alloc(s.length + 1));
  if (!copy) return kNoString;
  // An empty string may carry a null cstr, which memcpy must not receive even for zero bytes.
  if (s.length) std::memcpy(copy, s.cstr, s.length);
  copy[s.length] = '\0';
  return {copy, s.length};
}

MvrString mvr_string_repeating(const char *text, uint32_t count) {
  size_t piece = std::strlen(text);
  size_t size;
  if (!mvr::repeated_text_size(piece, count, &size)) return owned_empty();
  char *out = static_cast<char *>(mvr::mem_alloc(size));
  if (!out) return kNoString;
  char *at = out;
  // For "ab" three times, size is 7: at moves through 0, 2, 4 and 6, and the terminator goes to
  // index 6, which is also the length returned.
  for (uint32_t i = 0; i < count; ++i, at += piece) std::memcpy(at, text, piece);
  *at = '\0';
  return {out, size - 1};
}

MvrString mvr_string_with_format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf consumes the list it is given, so measuring uses a copy and args stays unread for
  // the writing pass.
  va_list measure;
  va_copy(measure, args);
  int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0) {
    va_end(args);
    return owned_empty();
  }
  size_t size = static_cast<size_t>(needed) + 1;
  char *out = static_cast<char *>(mvr::mem_alloc(size));
  if (!out) {
    va_end(args);
    return kNoString;
  }
  std::vsnprintf(out, size, format, args);
  va_end(args);
  return {out, static_cast<uint64_t>(needed)};
}

void mvr_string_deinit(MvrString s) { mvr::mem_free(const_cast<char *>(s.cstr)); }

bool mvr_string_equals(MvrString a, MvrString b) {
  if (a.length != b.length) return false;
  if (a.length == 0) return true;
  return std::strncmp(a.cstr, b.cstr, a.length) == 0;
}

int32_t mvr_string_cmp(MvrString a, MvrString b) {
  uint64_t common = a.length < b.length ? a.length : b.length;
  // For "ab" and "abc" the 2 common bytes match, so the lengths decide and the result is -1.
  if (common) {
    int order = std::memcmp(a.cstr, b.cstr, common);
    if (order) return order;
  }
  if (a.length == b.length) return 0;
  return a.length > b.length ? 1 : -1;
}

bool mvr_string_compare(MvrString a, MvrString b) { return mvr_string_cmp(a, b) < 0; }

}  // extern "C"
