#include "formats/vrml/vrml2_lexer.h"
#include "formats/vrml/vrml_codes.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Byte classes: delimiter (ends a word) and gap (white space and comma; '#' starts a comment).
constexpr uint8_t delimiterBit = 1, gapBit = 2;
struct ByteClasses {
  uint8_t of[256];
  constexpr ByteClasses() : of() {
    for (int b = 0; b <= 0x20; ++b) of[b] = delimiterBit | gapBit;
    const char delimiters[] = "\"#',[]\\{}";
    for (int i = 0; delimiters[i]; ++i) of[uint8_t(delimiters[i])] |= delimiterBit;
    of[uint8_t(',')] |= gapBit;
  }
};
constexpr ByteClasses classes;

inline bool isDelimiter(uint8_t b) { return classes.of[b] & delimiterBit; }

const char* scanWord(const char* p, const char* end) {
  while (end - p >= 4) {  // unrolled: word bytes dominate number lists
    if (isDelimiter(uint8_t(p[0]))) return p;
    if (isDelimiter(uint8_t(p[1]))) return p + 1;
    if (isDelimiter(uint8_t(p[2]))) return p + 2;
    if (isDelimiter(uint8_t(p[3]))) return p + 3;
    p += 4;
  }
  while (p < end && !isDelimiter(uint8_t(*p))) ++p;
  return p;
}

inline bool equals(const char* p, const char* keyword, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] != keyword[i]) return false;
  return true;
}

VrmlTokenKind keywordKind(const char* p, uint64_t n) {
  if (p[0] >= '0' && p[0] <= '9') return tokenWord;
  if (p[0] == '-' || p[0] == '.') return tokenWord;
  switch (n) {
    case 2:
      if (equals(p, "IS", 2)) return tokenIs;
      if (equals(p, "TO", 2)) return tokenTo;
      break;
    case 3:
      if (equals(p, "DEF", 3)) return tokenDef;
      if (equals(p, "USE", 3)) return tokenUse;
      break;
    case 4:
      if (equals(p, "NULL", 4)) return tokenNull;
      if (equals(p, "TRUE", 4)) return tokenTrue;
      break;
    case 5:
      if (equals(p, "FALSE", 5)) return tokenFalse;
      if (equals(p, "field", 5)) return tokenField;
      if (equals(p, "PROTO", 5)) return tokenProto;
      if (equals(p, "ROUTE", 5)) return tokenRoute;
      break;
    case 7:
      if (equals(p, "eventIn", 7)) return tokenEventIn;
      break;
    case 8:
      if (equals(p, "eventOut", 8)) return tokenEventOut;
      break;
    case 11:
      if (equals(p, "EXTERNPROTO", 11)) return tokenExternProto;
      break;
    case 12:
      if (equals(p, "exposedField", 12)) return tokenExposedField;
      break;
  }
  return tokenWord;
}

#if defined(__SSE2__)
// Bytes classified 64 at a time, bit i for byte i: word bytes, gap bytes (white space and
// commas) and the four brackets. Token boundaries then come from bit scans on registers, so
// no token waits for the scan of the one before it.
struct BlockMasks {
  uint64_t word;
  uint64_t gap;
  uint64_t bracket;
};

inline BlockMasks classifyBlock(const char* p) {
  BlockMasks m{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x20)), b);  // 0x00-0x20
    __m128i comma = _mm_cmpeq_epi8(b, _mm_set1_epi8(','));
    __m128i quoteOrHash = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(1)), _mm_set1_epi8('#'));  // " #
    __m128i apostrophe = _mm_cmpeq_epi8(b, _mm_set1_epi8('\''));
    __m128i backslash = _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'));
    __m128i squares = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('[')), _mm_cmpeq_epi8(b, _mm_set1_epi8(']')));
    __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('{')), _mm_cmpeq_epi8(b, _mm_set1_epi8('}')));
    __m128i gap = _mm_or_si128(low, comma);
    __m128i bracket = _mm_or_si128(squares, braces);
    __m128i delimiter = _mm_or_si128(_mm_or_si128(gap, bracket),
                                     _mm_or_si128(_mm_or_si128(quoteOrHash, apostrophe), backslash));
    m.word |= uint64_t(uint16_t(~_mm_movemask_epi8(delimiter))) << (16 * i);
    m.gap |= uint64_t(uint16_t(_mm_movemask_epi8(gap))) << (16 * i);
    m.bracket |= uint64_t(uint16_t(_mm_movemask_epi8(bracket))) << (16 * i);
  }
  return m;
}

inline VrmlTokenKind bracketKind(char b) {
  return b == '[' ? tokenOpenBracket : b == ']' ? tokenCloseBracket : b == '{' ? tokenOpenBrace : tokenCloseBrace;
}

// The tokens of the 64 bytes from `p` (a token start at least 64 bytes before the text end)
// whose gap ends inside the block at the start of a word or bracket, before the first byte
// that is neither word, gap nor bracket (a string, a comment); at most until the batch is
// full. Returns the start of the first token left, `p` itself when none was taken: the
// byte-wise scan then reads that one.
inline const char* tokensOfBlock(const char* p, VrmlToken* out, uint32_t* count) {
  BlockMasks m = classifyBlock(p);
  uint64_t starts = (m.word & ~(m.word << 1)) | m.bracket;
  uint64_t ends = (~m.word & (m.word << 1)) | (m.bracket << 1);
  uint64_t other = ~(m.word | m.gap | m.bracket);
  if (other) {
    uint64_t before = (other & (0 - other)) - 1;  // the bytes before the first other one
    starts &= before;
    ends &= before;
  }
  if (!(starts & 1)) return p;
  starts &= starts - 1;
  uint32_t n = *count, current = 0;
  while (starts && n < vrmlBatchTokens) {
    uint32_t next = uint32_t(__builtin_ctzll(starts));
    uint32_t end = uint32_t(__builtin_ctzll(ends));
    starts &= starts - 1;
    ends &= ends - 1;
    VrmlTokenKind kind = (m.bracket >> current) & 1 ? bracketKind(p[current]) : keywordKind(p + current, end - current);
    out[n++] = VrmlToken{uint8_t(kind), uint16_t(end - current), uint16_t(next - end)};
    current = next;
  }
  *count = n;
  return p + current;
}
#endif
}  // namespace

bool isVrmlDelimiter(uint8_t byte) { return isDelimiter(byte); }

const char* skipVrmlGap(const char* p, const char* end) {
  while (p < end) {
    uint8_t b = uint8_t(*p);
    if (classes.of[b] & gapBit) {
      ++p;
    } else if (b == '#') {
      ++p;
      while (p < end && !(uint8_t(*p) >= 0x0A && uint8_t(*p) <= 0x0D)) ++p;
      if (p < end) ++p;  // the line end belongs to the comment
    } else {
      break;
    }
  }
  return p;
}

void lexerStart(VrmlLexer* lexer, const char* textStart, const char* textEnd, const char* first,
                DiagnosticSink* sink) {
  lexer->sink = sink;
  lexer->textStart = textStart;
  lexer->textEnd = textEnd;
  lexer->scan = first;
  lexer->position = first;
  lexer->stopped = false;
  lexer->failed = false;
  lexerRefill(lexer);
}

void lexerRefill(VrmlLexer* lexer) {
  VrmlToken* out = lexer->batch;
  lexer->current = out;
  out[0] = VrmlToken{tokenEnd, 0, 0};
  if (lexer->stopped) return;
  const char* p = lexer->scan;
  const char* end = lexer->textEnd;
  if (lexer->sink) {
    uint64_t total = uint64_t(end - lexer->textStart);
    uint64_t done = uint64_t(p - lexer->textStart);
    uint64_t perMille = total ? uint64_t((unsigned __int128)done * 1000 / total) : 1000;
    if (!reportProgress(lexer->sink, uint32_t(perMille))) {
      lexer->stopped = true;  // cancelled: the parse sees the end of the tokens
      return;
    }
  }
  uint32_t count = 0;
  while (p < end && count < vrmlBatchTokens) {
#if defined(__SSE2__)
    if (end - p >= 64) {  // the block scan goes on from the first token it left
      const char* next = tokensOfBlock(p, out, &count);
      if (next != p) {
        p = next;
        continue;
      }
    }
#endif
    const char* start = p;
    VrmlTokenKind kind;
    const char* wordEnd = scanWord(p, end);
    if (wordEnd != p) {
      kind = keywordKind(p, uint64_t(wordEnd - p));
      p = wordEnd;
    } else {
      uint8_t b = uint8_t(*p);
      if (b == '{') {
        kind = tokenOpenBrace, ++p;
      } else if (b == '}') {
        kind = tokenCloseBrace, ++p;
      } else if (b == '[') {
        kind = tokenOpenBracket, ++p;
      } else if (b == ']') {
        kind = tokenCloseBracket, ++p;
      } else {
        // Any other delimiter opens a string that runs to the next double quote; only a
        // backslash directly before a double quote escapes it.
        kind = tokenString;
        ++p;
        for (;;) {
          if (p >= end) {
            lexer->stopped = lexer->failed = true;
            report(lexer->sink, vrml_code::invalidStringLiteral, argumentOf(end));
            out[count] = VrmlToken{tokenEnd, 0, 0};
            lexer->scan = end;
            return;
          }
          if (*p == '"') {
            ++p;
            break;
          }
          if (*p == '\\' && end - p >= 2 && p[1] == '"') p += 2;
          else ++p;
        }
      }
    }
    const char* gapStart = p;
    p = skipVrmlGap(p, end);
    uint64_t length = uint64_t(gapStart - start), gap = uint64_t(p - gapStart);
    if (length > 0xFFFF || gap > 0xFFFF) {
      lexer->stopped = lexer->failed = true;
      if (length > 0xFFFF) report(lexer->sink, vrml_code::identifierTooLong, argumentOf(start));
      else report(lexer->sink, vrml_code::whitespaceTooLong, argumentOf(gapStart));
      out[count] = VrmlToken{tokenEnd, 0, 0};
      lexer->scan = end;
      return;
    }
    out[count++] = VrmlToken{kind, uint16_t(length), uint16_t(gap)};
  }
  out[count] = VrmlToken{tokenEnd, 0, 0};
  lexer->scan = p;
}
