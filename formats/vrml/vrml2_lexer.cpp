#include "formats/vrml/vrml2_lexer.h"
#include "formats/vrml/vrml_codes.h"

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
            if (lexer->sink) report(lexer->sink, vrml_code::invalidStringLiteral, argumentOf(end));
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
      if (lexer->sink) {
        if (length > 0xFFFF) report(lexer->sink, vrml_code::identifierTooLong, argumentOf(start));
        else report(lexer->sink, vrml_code::whitespaceTooLong, argumentOf(gapStart));
      }
      out[count] = VrmlToken{tokenEnd, 0, 0};
      lexer->scan = end;
      return;
    }
    out[count++] = VrmlToken{kind, uint16_t(length), uint16_t(gap)};
  }
  out[count] = VrmlToken{tokenEnd, 0, 0};
  lexer->scan = p;
}
