// The text primitives of the ASCII STL reader. Every read is checked against the end of the view.
#pragma once
#include <cstdint>
#include "foundation/byte_view.h"
#include "foundation/diagnostics.h"

// Tab, LF, VT, FF, CR and blank.
inline bool isStlWhitespace(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
// LF, VT, FF and CR end a line (and a solid's name).
inline bool isStlLineBreak(uint8_t c) { return c >= 10 && c <= 13; }

// The bytes of `text` at `at`, all of them inside the view.
bool bytesAt(const ByteView& view, uint64_t at, const char* text, uint64_t length);
template <uint64_t N>
inline bool bytesAt(const ByteView& view, uint64_t at, const char (&text)[N]) {
  return bytesAt(view, at, text, N - 1);
}

void skipWhitespace(ByteCursor& cursor);
void skipBlanksAndTabs(ByteCursor& cursor);
// The keyword exactly, followed by whitespace or the end; the cursor moves only on a match.
bool matchKeyword(ByteCursor& cursor, const char* keyword, uint32_t length);
template <uint32_t N>
inline bool matchKeyword(ByteCursor& cursor, const char (&keyword)[N]) {
  return matchKeyword(cursor, keyword, N - 1);
}

enum class StlRead : int { ok = 0, endOfFile = 1, failed = -1 };
// One number; at the end of the file warns (0x40000804) and answers endOfFile, or failed on "stop".
StlRead readStlNumber(float* out, ByteCursor& cursor, DiagnosticSink* sink);
// Three numbers on one line; a malformed one reports 0x80000804 with its offset.
StlRead readStlVector(float out[3], ByteCursor& cursor, DiagnosticSink* sink);
