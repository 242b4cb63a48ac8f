// The text primitives of the ASCII STL reader. Every read is checked against the end of the view.
#pragma once
#include <cstdint>
#include "foundation/byte_view.h"
#include "foundation/diagnostics.h"
#include "formats/stl/stl_model.h"

// Tab, LF, VT, FF, CR and blank.
inline bool isStlWhitespace(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
// LF, VT, FF and CR end a line (and a solid's name).
inline bool isStlLineBreak(uint8_t c) { return c >= 10 && c <= 13; }

// Loads of bytes already known to be there, as whole words.
namespace stl_words {
inline uint64_t load64(const void* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
inline uint32_t load32(const void* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline uint16_t load16(const void* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}
// The N - 1 bytes at `p` equal the literal's: two overlapping words of the widest size that
// fits, so that every keyword costs two loads and one branch.
template <uint64_t N>
inline bool sameBytes(const uint8_t* p, const char (&text)[N]) {
  constexpr uint64_t L = N - 1;
  static_assert(L >= 1 && L <= 16);
  if constexpr (L >= 8) return ((load64(p) ^ load64(text)) | (load64(p + L - 8) ^ load64(text + L - 8))) == 0;
  else if constexpr (L >= 4) return ((load32(p) ^ load32(text)) | (load32(p + L - 4) ^ load32(text + L - 4))) == 0;
  else if constexpr (L >= 2) return ((load16(p) ^ load16(text)) | (load16(p + L - 2) ^ load16(text + L - 2))) == 0;
  else return p[0] == uint8_t(text[0]);
}
}  // namespace stl_words

// The bytes of `text` at `at`, all of them inside the view.
bool bytesAt(const ByteView& view, uint64_t at, const char* text, uint64_t length);
template <uint64_t N>
inline bool bytesAt(const ByteView& view, uint64_t at, const char (&text)[N]) {
  if constexpr (N - 1 <= 16) return view.has(at, N - 1) && stl_words::sameBytes(view.data + at, text);
  else return bytesAt(view, at, text, N - 1);
}

void skipWhitespace(ByteCursor& cursor);
void skipBlanksAndTabs(ByteCursor& cursor);
// The keyword exactly, followed by whitespace or the end; the cursor moves only on a match.
template <uint64_t N>
inline bool matchKeyword(ByteCursor& cursor, const char (&keyword)[N]) {
  constexpr uint64_t length = N - 1;
  const ByteView& v = cursor.view;
  const uint64_t at = cursor.offset;
  if (!v.has(at, length) || !stl_words::sameBytes(v.data + at, keyword)) return false;
  if (at + length < v.size && !isStlWhitespace(v.data[at + length])) return false;
  cursor.offset = at + length;
  return true;
}

enum class StlRead : int { ok = 0, endOfFile = 1, failed = -1 };
// One number; at the end of the file warns (0x40000804) and answers endOfFile, or failed on "stop".
StlRead readStlNumber(float* out, ByteCursor& cursor, DiagnosticSink* sink);
// Three numbers on one line; a malformed one reports 0x80000804 with its offset.
StlRead readStlVector(float out[3], ByteCursor& cursor, DiagnosticSink* sink);

enum class FacetRead { complete, endOfFile, failed };
// The rest of a facet behind "facet normal": the normal, the "outer loop" block when there is
// one, and "endfacet". `nonZeroNormal` is set as soon as the normal is read, whatever follows.
// endOfFile: the file ended inside the facet and the sink was told (and said go on); failed: an
// error was reported, or the sink answered stop.
FacetRead readFacetBody(ByteCursor& cursor, StlTriangle* triangle, bool* nonZeroNormal, DiagnosticSink* sink);
