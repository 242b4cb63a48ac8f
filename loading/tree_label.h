// Names as the document tree and the textures list show them: control characters as the
// Unicode Control Pictures (U+2400 + c, U+2421 for DEL) so that line breaks and tabs stay
// visible, and "(Unnamed)" for an empty name or one that cannot be converted.
#pragma once
#include <cstdint>

inline constexpr uint32_t unnamedLabelLength = 9;  // "(Unnamed)"

// Room a label of a name of `length` bytes or UTF-16 units needs: every byte or unit gives
// at most one unit of the label.
inline uint64_t treeLabelCapacity(uint64_t length) {
  return length > unnamedLabelLength ? length : unnamedLabelLength;
}

// From 8-bit text of a code page (0 = chosen from the bytes as the diagnostics texts choose it:
// UTF-8, Windows-1251 or the ANSI code page). Returns the label's length in units; at most `capacity` are written.
uint32_t treeLabelFromBytes(const uint8_t* bytes, uint32_t length, uint32_t codePage, char16_t* out,
                            uint32_t capacity);
// From UTF-16 text.
uint32_t treeLabelFromUtf16(const char16_t* text, uint32_t length, char16_t* out, uint32_t capacity);

// The file's name within a path (after the last '\' or '/').
const char16_t* fileNameOfPath(const char16_t* path);
