/*
 * Turns VRML 1.0 text into words, numbers and typed values by moving the cursor that its functions
 * share through VrmlV1Reader. v1ReadFieldValue sends MF types through v1ReadMultipleValue to
 * readListOf, which calls v1ReadSingleValue for each element; other types go to v1ReadSingleValue
 * directly. Words and strings are slices pointing into the text, so the text must outlive them,
 * while arrays, pixels and matrices are allocated in the reader's arena. After a false return the
 * cursor may have moved and nothing is rolled back.
 */
#include "formats/vrml/vrml1_reader.h"
#include "formats/vrml/vrml_codes.h"
#include "formats/vrml/vrml_value_checks.h"
#include "foundation/numeric.h"

namespace {
bool isBlank(uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
// These bytes are blanks too, so v1SkipBlanks can stop a comment at one and take it in the next
// round of its loop.
bool isLineEnd(uint8_t b) { return b >= 0x0A && b <= 0x0D; }
bool endsWord(uint8_t b) {
  return isBlank(b) || b == '#' || b == '(' || b == ')' || b == ',' || b == '[' || b == ']' || b == '{' ||
         b == '}' || b == '|' || b == '~';
}

// Reports the questionable bytes of a name; false when the sink answers stop.
bool checkNameByte(VrmlV1Reader* reader, uint8_t b, bool ampersandAllowed) {
  if (b < 0x20 && !isBlank(b)) return warn(reader->sink, vrml_code::v1ControlCharacterInName);
  if (b == '\\' || b == '"' || b == '\'' || b == '+' || b == '.' || (b == '&' && !ampersandAllowed))
    return warn(reader->sink, vrml_code::v1PunctuationInName);
  return true;
}

bool readNumber(VrmlV1Reader* reader, double* value) {
  if (!v1SkipBlanksBeforeToken(reader)) return false;
  if (!readDouble(&reader->cursor, reader->end, value)) return fail(reader->sink, vrml_code::v1MissingNumber);
  return true;
}

// Blanks and comments may part the numbers, but a comma is not skipped here: readListOf takes
// commas, and only between whole elements.
bool readFloats(VrmlV1Reader* reader, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    double v;
    if (!readNumber(reader, &v)) return false;
    out[i] = float(v);
  }
  return true;
}

bool readLong(VrmlV1Reader* reader, int32_t* value) {
  if (!v1SkipBlanksBeforeToken(reader)) return false;
  if (!readInteger(&reader->cursor, reader->end, value)) return fail(reader->sink, vrml_code::v1MissingNumber);
  return true;
}

bool wordEquals(TextSlice word, const char* text) {
  uint64_t n = 0;
  while (text[n]) ++n;
  // The length test comes first, so byteCompare stays inside the slice and "TRUEX" does not match
  // "TRUE". Case counts.
  return n == word.length && byteCompare(word.bytes, text, n) == 0;
}

// Takes a quoted string or, without a quote, a bare word. At the end of the text that word is
// empty and the call still succeeds.
bool readString(VrmlV1Reader* reader, TextSlice* out) {
  v1SkipBlanks(reader);
  if (reader->cursor >= reader->end || *reader->cursor != '"') return v1ReadWord(reader, out);
  const char* start = ++reader->cursor;
  for (const char* p = start; p < reader->end; ++p) {
    // A quote right after a backslash belongs to the string, and the backslash stays in the slice:
    // "a\"b" gives the four bytes a, \, " and b.
    if (*p == '"' && !(p > start && p[-1] == '\\')) {
      *out = TextSlice{start, uint64_t(p - start)};
      reader->cursor = p + 1;
      return true;
    }
  }
  return fail(reader->sink, vrml_code::v1MissingString);
}

// Reads a bracketed list, or one bare element as a list of one. readElement receives the address
// for elementSize bytes; the outputs are set only on success.
template <class ReadElement>
bool readListOf(VrmlV1Reader* reader, uint32_t elementSize, uint64_t limit, ReadElement readElement, void** elements,
                uint32_t* count) {
  v1SkipBlanks(reader);
  if (reader->cursor >= reader->end || *reader->cursor != '[') {
    uint8_t* one = static_cast<uint8_t*>(allocateArray(reader->arena, 1, elementSize, reader->sink));
    if (!one || !readElement(one)) return false;
    *elements = one;
    *count = 1;
    return true;
  }
  ++reader->cursor;
  // With a limit of 20 the capacity goes 8, 16, 20. With a limit of 0 it starts at 0, so "[]" is
  // accepted and a first element fails as too long.
  uint64_t capacity = limit < 8 ? limit : 8, used = 0;
  uint8_t* data = static_cast<uint8_t*>(allocateArray(reader->arena, capacity ? capacity : 1, elementSize, reader->sink));
  if (!data) return false;
  for (;;) {
    if (!v1SkipBlanksBeforeToken(reader)) return false;
    char c = *reader->cursor;
    // Commas are skipped wherever they stand, so "[1 2]", "[1,2]" and "[1,,2,]" each give two
    // elements.
    if (c == ',') {
      ++reader->cursor;
      continue;
    }
    if (c == ']') {
      ++reader->cursor;
      break;
    }
    if (used == capacity) {
      if (used >= limit) return fail(reader->sink, vrml_code::arrayTooLong);
      uint64_t grown = capacity * 2 > limit ? limit : capacity * 2;
      void* moved = reallocateArray(reader->arena, data, grown, elementSize, reader->sink);
      if (!moved) return false;
      data = static_cast<uint8_t*>(moved);
      capacity = grown;
    }
    const char* before = reader->cursor;
    if (!readElement(data + used * elementSize)) return false;
    // An element that takes no input (an empty unquoted string before a brace) would
    // never reach the closing bracket.
    if (reader->cursor == before) return fail(reader->sink, vrml_code::v1MissingString);
    ++used;
  }
  // An unfilled array is cut to its exact size. An empty list keeps its first block, so it yields
  // a non-null pointer with a count of 0.
  if (used && used != capacity) {
    void* exact = reallocateArray(reader->arena, data, used, elementSize, reader->sink);
    if (!exact) return false;
    data = static_cast<uint8_t*>(exact);
  }
  *elements = data;
  *count = uint32_t(used);
  return true;
}
}  // namespace

void v1SkipBlanks(VrmlV1Reader* reader) {
  const char* p = reader->cursor;
  const char* end = reader->end;
  while (p < end) {
    if (isBlank(uint8_t(*p))) {
      ++p;
    } else if (*p == '#') {
      while (p < end && !isLineEnd(uint8_t(*p))) ++p;
    } else {
      break;
    }
  }
  reader->cursor = p;
}

bool v1SkipBlanksBeforeToken(VrmlV1Reader* reader) {
  v1SkipBlanks(reader);
  if (reader->cursor < reader->end) return true;
  return fail(reader->sink, vrml_code::v1UnexpectedEnd);
}

// Skips no blanks first, so a caller that wants the next word must do that. The cursor moves only
// on success, and not at all when it stands on a byte that ends words.
bool v1ReadWord(VrmlV1Reader* reader, TextSlice* word) {
  const char* start = reader->cursor;
  const char* p = start;
  while (p < reader->end && !endsWord(uint8_t(*p))) {
    if (!checkNameByte(reader, uint8_t(*p), false)) return false;
    ++p;
  }
  *word = TextSlice{start, uint64_t(p - start)};
  reader->cursor = p;
  return true;
}

// The name ends only at a blank, '#' or the end of the text, so braces join it: "Box{" is a name
// of four bytes. Since blanks and comments are skipped first, it has at least one byte.
bool v1ReadDefName(VrmlV1Reader* reader, TextSlice* name) {
  if (!v1SkipBlanksBeforeToken(reader)) return false;
  const char* start = reader->cursor;
  if (*start >= '0' && *start <= '9') return fail(reader->sink, vrml_code::v1NodeNameStartsWithDigit);
  const char* p = start;
  while (p < reader->end && !isBlank(uint8_t(*p)) && *p != '#') {
    if (!checkNameByte(reader, uint8_t(*p), true)) return false;
    ++p;
  }
  *name = TextSlice{start, uint64_t(p - start)};
  reader->cursor = p;
  return true;
}

bool v1ReadNodeTypeName(VrmlV1Reader* reader, TextSlice* name) {
  if (!v1SkipBlanksBeforeToken(reader)) return false;
  if (!(*reader->cursor >= 'A' && *reader->cursor <= 'Z')) return fail(reader->sink, vrml_code::v1NodeTypeNotUppercase);
  return v1ReadWord(reader, name);
}

bool v1ReadFieldName(VrmlV1Reader* reader, TextSlice* name) {
  if (!v1SkipBlanksBeforeToken(reader)) return false;
  if (!(*reader->cursor >= 'a' && *reader->cursor <= 'z')) return fail(reader->sink, vrml_code::v1FieldNameNotLowercase);
  return v1ReadWord(reader, name);
}

// Takes one bare word or a list in parentheses: "(A | B)" gives two words and "()" none. Words are
// gathered on the stack and copied to the arena once their number is known.
bool v1ReadBitMask(VrmlV1Reader* reader, TextSlice** words, uint32_t* count) {
  if (!v1SkipBlanksBeforeToken(reader)) return false;
  TextSlice found[32];
  uint32_t n = 0;
  if (*reader->cursor != '(') {
    if (!v1ReadWord(reader, &found[0])) return false;
    n = 1;
  } else {
    ++reader->cursor;
    for (;;) {
      if (!v1SkipBlanksBeforeToken(reader)) return false;
      if (*reader->cursor == ')') {
        ++reader->cursor;
        break;
      }
      if (*reader->cursor == '|') {
        ++reader->cursor;
        if (!v1SkipBlanksBeforeToken(reader)) return false;
      }
      // This keeps n inside found. It also ends the loop at a byte such as ',', where v1ReadWord
      // takes nothing while n still rises.
      if (n == 32) return fail(reader->sink, vrml_code::v1BitMaskTooLong);
      if (!v1ReadWord(reader, &found[n++])) return false;
      v1SkipBlanks(reader);
    }
  }
  TextSlice* stored = allocateOf<TextSlice>(reader->arena, n ? n : 1, reader->sink);
  if (!stored) return false;
  byteCopy(stored, found, uint64_t(n) * sizeof(TextSlice));
  *words = stored;
  *count = n;
  return true;
}

bool v1ReadImage(VrmlV1Reader* reader, VrmlImage* image) {
  int32_t width, height, components;
  if (!readLong(reader, &width)) return false;
  if (width < 1 || width > 32767) return fail(reader->sink, vrml_code::imageWidthInvalid);
  if (!readLong(reader, &height)) return false;
  if (height < 1 || height > 32767) return fail(reader->sink, vrml_code::imageHeightInvalid);
  if (!readLong(reader, &components)) return false;
  if (components < 1 || components > 4) return fail(reader->sink, vrml_code::imageComponentsInvalid);
  // Pixels grow with what the text holds, so a huge declared size commits nothing up front.
  uint64_t total = uint64_t(width) * uint64_t(height), capacity = 0;
  uint32_t* pixels = nullptr;
  for (uint64_t i = 0; i < total; ++i) {
    // An image of 10 by 10 grows to 64 pixels, then to 100. Because the capacity is capped at the
    // total, the finished array has the exact size and needs no trimming.
    if (i == capacity) {
      capacity = capacity ? capacity * 2 : 64;
      if (capacity > total) capacity = total;
      void* grown = pixels ? reallocateArray(reader->arena, pixels, capacity, 4, reader->sink)
                           : allocateArray(reader->arena, capacity, 4, reader->sink);
      if (!grown) return false;
      pixels = static_cast<uint32_t*>(grown);
    }
    int32_t pixel;
    if (!readLong(reader, &pixel)) return false;
    // A negative number keeps its bit pattern, so -1 is stored as 0xFFFFFFFF.
    pixels[i] = uint32_t(pixel);
  }
  *image = VrmlImage{uint16_t(width), uint16_t(height), uint8_t(components), pixels};
  return true;
}

bool v1ReadMatrix(VrmlV1Reader* reader, float** matrix) {
  float* m = allocateOf<float>(reader->arena, 16, reader->sink);
  if (!m || !readFloats(reader, m, 16)) return false;
  *matrix = m;
  return true;
}

// Vectors, colors and rotations are checked in f before the copy, so a failed check leaves `out`
// untouched. Slot values are packed and may be unaligned, hence byteCopy and storePacked. Only the
// bytes of the type are written: SFBool sets out[0] alone.
bool v1ReadSingleValue(VrmlV1Reader* reader, VrmlV1FieldType type, uint8_t* out, int32_t* count) {
  DiagnosticSink* sink = reader->sink;
  float f[4];
  *count = 1;
  switch (type) {
    case V1SFLong: {
      int32_t v;
      if (!readLong(reader, &v)) return false;
      storePacked(out, v);
      return true;
    }
    case V1SFFloat:
      if (!readFloats(reader, f, 1)) return false;
      byteCopy(out, f, 4);
      return true;
    case V1SFString: {
      TextSlice s;
      if (!readString(reader, &s)) return false;
      storePacked(out, s);
      return true;
    }
    case V1SFVec2f:
      if (!readFloats(reader, f, 2) || !checkVector2(f, sink)) return false;
      byteCopy(out, f, 8);
      return true;
    case V1SFVec3f:
      if (!readFloats(reader, f, 3) || !checkVector3(f, sink)) return false;
      byteCopy(out, f, 12);
      return true;
    case V1SFColor:
      if (!readFloats(reader, f, 3) || !checkColor(f, sink)) return false;
      byteCopy(out, f, 12);
      return true;
    case V1SFBool: {
      TextSlice word;
      if (!v1SkipBlanksBeforeToken(reader) || !v1ReadWord(reader, &word)) return false;
      if (wordEquals(word, "FALSE") || wordEquals(word, "0")) out[0] = 0;
      else if (wordEquals(word, "TRUE") || wordEquals(word, "1")) out[0] = 1;
      else return fail(sink, vrml_code::v1BadBoolean);
      return true;
    }
    case V1SFRotation:
      if (!readFloats(reader, f, 4) || !checkRotation(f, true, sink)) return false;
      byteCopy(out, f, 16);
      return true;
    case V1SFEnum: {
      TextSlice word;
      if (!v1SkipBlanksBeforeToken(reader) || !v1ReadWord(reader, &word)) return false;
      storePacked(out, word);
      return true;
    }
    case V1SFMatrix: {
      float* m;
      if (!v1ReadMatrix(reader, &m)) return false;
      storePacked(out, m);
      return true;
    }
    case V1SFImage: {
      VrmlImage image;
      if (!v1ReadImage(reader, &image)) return false;
      storePacked(out, image);
      return true;
    }
    case V1SFBitMask: {
      TextSlice* words;
      uint32_t n;
      if (!v1ReadBitMask(reader, &words, &n)) return false;
      storePacked(out, words);
      *count = int32_t(n);
      return true;
    }
    default:
      // MF types end here too; this false comes without a report to the sink.
      return false;
  }
}

bool v1ReadList(VrmlV1Reader* reader, uint32_t elementSize, VrmlV1ElementReader readElement, const void* data,
                uint64_t limit, void** elements, uint32_t* count) {
  return readListOf(reader, elementSize, limit, [&](void* at) { return readElement(reader, at, data); }, elements,
                    count);
}

bool v1ReadMultipleValue(VrmlV1Reader* reader, VrmlV1FieldType type, void** elements, uint32_t* count) {
  if (type < V1MFLong || type > V1MFColor) return false;
  // The MF types 11 to 16 lie 11 above their element types, so 11 becomes 0 and 16 becomes 5. The
  // element size is looked up by the MF type, not by this one.
  VrmlV1FieldType element = VrmlV1FieldType(type - 11);
  uint32_t size = vrmlV1ValueSize[type];
  return readListOf(reader, size, vrmlArrayLimit,
                    [&](void* at) {
                      // v1ReadSingleValue expects room for 16 bytes, which a smaller list element
                      // lacks, so the value lands here first and only `size` bytes are copied on.
                      uint8_t value[16];
                      int32_t ignored;
                      if (!v1ReadSingleValue(reader, element, value, &ignored)) return false;
                      byteCopy(at, value, size);
                      return true;
                    },
                    elements, count);
}

bool v1ReadFieldValue(VrmlV1Reader* reader, VrmlV1FieldType type, uint8_t* out, int32_t* count) {
  if (type >= V1MFLong && type <= V1MFColor) {
    void* elements;
    uint32_t n;
    if (!v1ReadMultipleValue(reader, type, &elements, &n)) return false;
    // The pointer fills only the first 8 of the 16 bytes; zeroing first gives the rest a defined
    // value.
    byteFill(out, 0, 16);
    storePacked(out, elements);
    *count = int32_t(n);
    return true;
  }
  return v1ReadSingleValue(reader, type, out, count);
}
