// Length, copy, concatenation and case-insensitive comparison of unicode
// strings. All of them work in the caller's memory and allocate nothing.
#include "core/text/unicode.h"

std::size_t SEC_unilen(const unicode *s) {
  const unicode *p = s;
  while (*p != 0) ++p;
  return static_cast<std::size_t>(p - s);
}

std::size_t SEC_unisize(const unicode *s) { return (SEC_unilen(s) + 1) * sizeof(unicode); }

unicode *SEC_unicpy(unicode *dst, const unicode *src) {
  unicode *d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

unicode *SEC_unicat(unicode *dst, const unicode *src) {
  SEC_unicpy(dst + SEC_unilen(dst), src);
  return dst;
}

unicode *SEC_unincpy(unicode *dst, const unicode *src, int32_t count) {
  int32_t copied = 0;
  while (copied < count && src[copied] != 0) {
    dst[copied] = src[copied];
    ++copied;
  }
  if (copied < count) dst[copied] = 0;
  return dst;
}

// Both comparisons stop at the first unit whose keys differ or at the end of
// `a` (the end of `b` differs from any unit of `a` but the end, since only 0
// has the key 0) and return the difference of the keys there.
int32_t SEC_uniicmp(const unicode *a, const unicode *b) {
  for (;; ++a, ++b) {
    const int32_t ka = MonoCase(*a);
    const int32_t kb = MonoCase(*b);
    if (ka != kb || *a == 0) return ka - kb;
  }
}

int32_t SEC_uninicmp(const unicode *a, const unicode *b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const int32_t ka = MonoCase(a[i]);
    const int32_t kb = MonoCase(b[i]);
    if (ka != kb || a[i] == 0) return ka - kb;
  }
  return 0;
}
