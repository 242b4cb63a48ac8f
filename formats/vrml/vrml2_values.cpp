// VRML 2.0 names, field types and field values read from whole tokens.
#include "formats/vrml/vrml2_parse_context.h"
#include "formats/vrml/vrml_codes.h"
#include "formats/vrml/vrml_value_checks.h"
#include "foundation/numeric.h"

namespace {
// Eight digit bytes, zeros in front and the last digit in the top byte, to their value:
// pairs, then fours, then the whole.
inline uint64_t valueOfEightDigits(uint64_t d) {
  d = d * 10 + (d >> 8);
  return (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
}

// Bytes of `word` under `keep` that are decimal digits, as 0-9 (the rest zero); false when a
// kept byte is not a digit.
inline bool digitsOf(uint64_t word, uint64_t keep, uint64_t* digits) {
  uint64_t d = (word ^ 0x3030303030303030ull) & keep;  // '0'-'9' become 0-9
  *digits = d;
  return ((d | (d + 0x7676767676767676ull)) & 0x8080808080808080ull & keep) == 0;
}

// The eight text bytes that end with the current token (a word is never the first eight bytes
// of the text: the header comes first), little-endian: the token's last byte on top.
inline bool lastEightBytes(const VrmlLexer* lexer, const char* end, uint64_t* word) {
  if (end - lexer->textStart < 8) return false;
  __builtin_memcpy(word, end - 8, 8);
  return true;
}

// 1 / 10^k for k = 0..7, the factor the floating-point reader applies after k fraction digits.
constexpr double inversePowersOfTen[8] = {1.0, 1.0 / 10, 1.0 / 100, 1.0 / 1000, 1.0 / 10000, 1.0 / 100000,
                                          1.0 / 1000000, 1.0 / 10000000};

// Numbers such as "0.125", "-12.5" or "3" (sign, at most seven digits, at most one full stop,
// no exponent) that fill coordinate lists, read without a loop; the value is the one the
// floating-point reader gives. Anything else answers false and goes to that reader.
inline bool readShortDecimalToken(const VrmlLexer* lexer, double* value) {
  const char* p = lexer->position;
  uint32_t length = lexerLength(lexer);
  bool negative = p[0] == '-';
  uint32_t body = length - uint32_t(negative || p[0] == '+');  // bytes after the sign
  uint64_t word;
  if (body - 1 >= 8 || !lastEightBytes(lexer, p + length, &word)) return false;
  uint64_t keep = ~uint64_t(0) << (8 * (8 - body));
  // Full stops among the kept bytes: exactly the bytes equal to '.'.
  uint64_t t = word ^ 0x2E2E2E2E2E2E2E2Eull;
  uint64_t stops = ~(((t & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | t | 0x7F7F7F7F7F7F7F7Full) & keep;
  uint32_t fractionDigits = 0, digitCount = body;
  if (stops) {
    if (stops & (stops - 1)) return false;
    uint32_t stop = uint32_t(__builtin_ctzll(stops)) / 8;  // byte of the full stop
    fractionDigits = 7 - stop;
    digitCount = body - 1;
    if (digitCount == 0) return false;
    uint64_t above = stop == 7 ? 0 : ~uint64_t(0) << (8 * (stop + 1));
    word = (word & above) | ((word << 8) & ~above);  // the digits before the stop move up over it
    keep <<= 8;
  }
  uint64_t digits;
  if (!digitsOf(word, keep, &digits)) return false;
  double result = static_cast<double>(valueOfEightDigits(digits));
  if (fractionDigits) result *= inversePowersOfTen[fractionDigits];
  *value = negative ? -result : result;
  return true;
}

// Decimal integers of one to eight digits with an optional sign and no leading zero, which
// fill most index lists, read without a loop; the value is the one the integer reader gives.
// Anything else answers false and goes to that reader.
inline bool readShortDecimalToken(const VrmlLexer* lexer, int32_t* value) {
  const char* p = lexer->position;
  uint32_t length = lexerLength(lexer);
  bool negative = p[0] == '-';
  uint32_t digitCount = length - uint32_t(negative || p[0] == '+');
  uint64_t word, digits;
  if (digitCount - 1 >= 8 || p[length - digitCount] == '0' || !lastEightBytes(lexer, p + length, &word) ||
      !digitsOf(word, ~uint64_t(0) << (8 * (8 - digitCount)), &digits))
    return false;
  uint32_t magnitude = uint32_t(valueOfEightDigits(digits));
  *value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

// A number token: the short decimal form without a loop, anything else through the general
// reader, which must take the whole token.
template <typename T, bool (*readGeneral)(const char**, const char*, T*)>
inline bool readNumberToken(VrmlLexer* lexer, DiagnosticSink* sink, T* value, DiagnosticCode missing) {
  if (lexerKind(lexer) == tokenWord) {
    const char* p = lexer->position;
    const char* end = p + lexerLength(lexer);
    if (readShortDecimalToken(lexer, value) || (readGeneral(&p, end, value) && p == end)) {
      lexerAdvance(lexer);
      return true;
    }
  }
  return failAt(lexer, sink, missing);
}

inline bool readDoubleToken(VrmlLexer* lexer, DiagnosticSink* sink, double* value) {
  return readNumberToken<double, readDouble>(lexer, sink, value, vrml_code::missingFloat);
}

inline bool readFloats(VrmlLexer* lexer, DiagnosticSink* sink, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    double v;
    if (!readDoubleToken(lexer, sink, &v)) return false;
    out[i] = float(v);
  }
  return true;
}

inline bool readInt32Token(VrmlLexer* lexer, DiagnosticSink* sink, int32_t* value) {
  return readNumberToken<int32_t, readInteger>(lexer, sink, value, vrml_code::missingInteger);
}

bool readStringToken(VrmlLexer* lexer, DiagnosticSink* sink, TextSlice* out) {
  VrmlTokenKind kind = lexerKind(lexer);
  if (kind == tokenString) {
    *out = TextSlice{lexer->position + 1, uint64_t(lexerLength(lexer)) - 2};
  } else if (kind == tokenWord) {
    *out = TextSlice{lexer->position, lexerLength(lexer)};
  } else {
    failAt(lexer, sink, vrml_code::missingString);
    lexerAdvance(lexer);
    return false;
  }
  lexerAdvance(lexer);
  return true;
}

// Pixels grow with what the text holds, so a huge declared size commits nothing up front.
bool readImage(VrmlLexer* lexer, DiagnosticSink* sink, Arena arena, VrmlImage* image) {
  int32_t width, height, components;
  if (!readInt32Token(lexer, sink, &width)) return false;
  if (uint32_t(width) > 32767) return fail(sink, vrml_code::imageWidthInvalid);
  if (!readInt32Token(lexer, sink, &height)) return false;
  if (uint32_t(height) > 32767) return fail(sink, vrml_code::imageHeightInvalid);
  if (!readInt32Token(lexer, sink, &components)) return false;
  if (uint32_t(components) > 4) return fail(sink, vrml_code::imageComponentsInvalid);
  uint64_t total = uint64_t(width) * uint64_t(height);
  uint32_t* pixels = nullptr;
  uint64_t capacity = 0;
  for (uint64_t i = 0; i < total; ++i) {
    if (i == capacity) {
      capacity = capacity ? capacity * 2 : 64;
      if (capacity > total) capacity = total;
      void* grown = pixels ? reallocateArray(arena, pixels, capacity, 4, sink)
                           : allocateArray(arena, capacity, 4, sink);
      if (!grown) return false;
      pixels = static_cast<uint32_t*>(grown);
    }
    int32_t pixel;
    if (!readInt32Token(lexer, sink, &pixel)) return false;
    pixels[i] = uint32_t(pixel);
  }
  *image = VrmlImage{uint16_t(width), uint16_t(height), uint8_t(components), pixels};
  return true;
}

template <class ReadElement>
bool readListOf(VrmlLexer* lexer, VrmlParseContext* context, uint32_t elementSize, uint64_t limit,
                ReadElement readElement, void** elements, uint32_t* count) {
  Arena arena = context->arena;
  DiagnosticSink* sink = context->sink;
  if (lexerKind(lexer) != tokenOpenBracket) {
    uint8_t* one = static_cast<uint8_t*>(allocateArray(arena, 1, elementSize, sink));
    if (!one || !readElement(one)) return false;
    *elements = one;
    *count = 1;
    return true;
  }
  lexerAdvance(lexer);
  uint64_t capacity = limit < 8 ? limit : 8, used = 0;
  uint8_t* data = static_cast<uint8_t*>(allocateArray(arena, capacity ? capacity : 1, elementSize, sink));
  if (!data) return false;
  while (lexerKind(lexer) != tokenCloseBracket) {
    if (used == capacity) {
      if (used >= limit) return fail(sink, vrml_code::arrayTooLong);
      uint64_t grown = capacity * 2 > limit ? limit : capacity * 2;
      void* moved = reallocateArray(arena, data, grown, elementSize, sink);
      if (!moved) return false;
      data = static_cast<uint8_t*>(moved);
      capacity = grown;
    }
    if (!readElement(data + used * elementSize)) return false;
    ++used;
  }
  lexerAdvance(lexer);
  if (used && used != capacity) {
    void* exact = reallocateArray(arena, data, used, elementSize, sink);
    if (!exact) return false;
    data = static_cast<uint8_t*>(exact);
  }
  *elements = data;
  *count = uint32_t(used);
  return true;
}
}  // namespace

bool readName(VrmlLexer* lexer, DiagnosticSink* sink, TextSlice* name) {
  if (lexerKind(lexer) != tokenWord) return failAt(lexer, sink, vrml_code::missingName);
  *name = TextSlice{lexer->position, lexerLength(lexer)};
  lexerAdvance(lexer);
  uint64_t after = lexerPositionArgument(lexer);
  if (name->bytes[0] >= '0' && name->bytes[0] <= '9' && !warn(sink, vrml_code::nameStartsWithDigit, after))
    return false;
  if (name->length > 50 && !warn(sink, vrml_code::nameTooLong, after)) return false;
  return true;
}

bool readFieldType(VrmlLexer* lexer, DiagnosticSink* sink, VrmlFieldType* type) {
  int found = lexerKind(lexer) == tokenWord ? lookupVrmlFieldType(lexer->position, lexerLength(lexer)) : -1;
  if (found < 0) return failAt(lexer, sink, vrml_code::missingFieldType);
  *type = VrmlFieldType(found);
  lexerAdvance(lexer);
  return true;
}

bool readSingleValue(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldType type, uint8_t* out) {
  DiagnosticSink* sink = context->sink;
  float f[4];
  switch (type) {
    case SFVec3f:
      if (!readFloats(lexer, sink, f, 3) || !checkVector3(f, sink)) return false;
      byteCopy(out, f, 12);
      return true;
    case SFRotation:
      if (!readFloats(lexer, sink, f, 4) || !checkRotation(f, false, sink)) return false;
      byteCopy(out, f, 16);
      return true;
    case SFFloat:
      if (!readFloats(lexer, sink, f, 1)) return false;
      byteCopy(out, f, 4);
      return true;
    case SFColor:
      if (!readFloats(lexer, sink, f, 3) || !checkColor(f, sink)) return false;
      byteCopy(out, f, 12);
      return true;
    case SFInt32: {
      int32_t v;
      if (!readInt32Token(lexer, sink, &v)) return false;
      storePacked(out, v);
      return true;
    }
    case SFNode: {
      VrmlNode* node;
      if (!readNodeStatement(lexer, context, &node)) return false;
      storePacked(out, node);
      return true;
    }
    case SFString: {
      TextSlice s;
      if (!readStringToken(lexer, sink, &s)) return false;
      storePacked(out, s);
      return true;
    }
    case SFVec2f:
      if (!readFloats(lexer, sink, f, 2) || !checkVector2(f, sink)) return false;
      byteCopy(out, f, 8);
      return true;
    case SFBool: {
      VrmlTokenKind kind = lexerKind(lexer);
      if (kind != tokenTrue && kind != tokenFalse) return failAt(lexer, sink, vrml_code::missingBoolean);
      out[0] = kind == tokenTrue;
      lexerAdvance(lexer);
      return true;
    }
    case SFTime: {
      double v;
      if (!readDoubleToken(lexer, sink, &v)) return false;
      storePacked(out, v);
      return true;
    }
    case SFImage: {
      VrmlImage image;
      if (!readImage(lexer, sink, context->arena, &image)) return false;
      storePacked(out, image);
      return true;
    }
    default:
      return false;
  }
}

bool readList(VrmlLexer* lexer, VrmlParseContext* context, uint32_t elementSize,
              VrmlElementReader readElement, const void* data, uint64_t limit, void** elements,
              uint32_t* count) {
  return readListOf(lexer, context, elementSize, limit,
                    [&](void* element) { return readElement(lexer, context, element, data); },
                    elements, count);
}

bool readMultipleValue(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldType type,
                       void** elements, uint32_t* count) {
  DiagnosticSink* sink = context->sink;
  VrmlFieldType element = elementTypeOf(type);
  uint32_t size = vrmlValueSize[element];
  // Number lists are most of a large file: read them without going through the SF switch.
  switch (type) {
    case MFFloat:
      return readListOf(lexer, context, 4, vrmlArrayLimit,
                        [&](void* at) { return readFloats(lexer, sink, static_cast<float*>(at), 1); },
                        elements, count);
    case MFInt32:
      return readListOf(lexer, context, 4, vrmlArrayLimit,
                        [&](void* at) {
                          int32_t v;
                          if (!readInt32Token(lexer, sink, &v)) return false;
                          storePacked(at, v);
                          return true;
                        },
                        elements, count);
    case MFVec3f:
      return readListOf(lexer, context, 12, vrmlArrayLimit,
                        [&](void* at) {
                          float f[3];
                          if (!readFloats(lexer, sink, f, 3) || !checkVector3(f, sink)) return false;
                          byteCopy(at, f, 12);
                          return true;
                        },
                        elements, count);
    case MFVec2f:
      return readListOf(lexer, context, 8, vrmlArrayLimit,
                        [&](void* at) {
                          float f[2];
                          if (!readFloats(lexer, sink, f, 2) || !checkVector2(f, sink)) return false;
                          byteCopy(at, f, 8);
                          return true;
                        },
                        elements, count);
    default:
      return readListOf(lexer, context, size, vrmlArrayLimit,
                        [&](void* at) {
                          uint8_t value[16];
                          if (!readSingleValue(lexer, context, element, value)) return false;
                          byteCopy(at, value, size);
                          return true;
                        },
                        elements, count);
  }
}
