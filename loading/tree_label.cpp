/*
 * Writes names as labels into the caller's buffer and finds the name part of a path. Both label
 * functions cut their text to the capacity, then swap control characters in place, and use a fixed
 * text for empty input. No terminator is written, so the returned length alone marks the end.
 */
#include "loading/tree_label.h"

#include "foundation/platform.h"
#include "loading/formatting_sink.h"

namespace {
constexpr char16_t unnamed[] = u"(Unnamed)";
constexpr char16_t controlPictures = 0x2400;
constexpr char16_t deletePicture = 0x2421;

uint32_t writeUnnamed(char16_t* out, uint32_t capacity) {
  uint32_t n = capacity < unnamedLabelLength ? capacity : unnamedLabelLength;
  for (uint32_t i = 0; i < n; ++i) out[i] = unnamed[i];
  return n;
}

void showControlCharacters(char16_t* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    // One unit replaces one, so the length holds: a tab, 0x09, becomes 0x2409.
    if (text[i] < 0x20) text[i] = char16_t(controlPictures + text[i]);
    else if (text[i] == 0x7F) text[i] = deletePicture;
  }
}

}  // namespace

uint32_t treeLabelFromBytes(const uint8_t* bytes, uint32_t length, uint32_t codePage, char16_t* out,
                            uint32_t capacity) {
  if (length == 0) return writeUnnamed(out, capacity);
  if (codePage == 0) codePage = detectCodePage(bytes, length);
  uint32_t n = platformMultiByteToWide(codePage, reinterpret_cast<const char*>(bytes), length, out, capacity);
  if (n == 0) return writeUnnamed(out, capacity);
  showControlCharacters(out, n);
  return n;
}

uint32_t treeLabelFromUtf16(const char16_t* text, uint32_t length, char16_t* out, uint32_t capacity) {
  if (length == 0) return writeUnnamed(out, capacity);
  uint32_t n = length < capacity ? length : capacity;
  for (uint32_t i = 0; i < n; ++i) out[i] = text[i];
  showControlCharacters(out, n);
  return n;
}

const char16_t* fileNameOfPath(const char16_t* path) {
  const char16_t* name = path;
  // Each separator moves the start, so the last one wins; a path ending in one gives an empty
  // name.
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  return name;
}
