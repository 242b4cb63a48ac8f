// The VRML 2.0 tokenizer: cuts the text into batches of at most 255 tokens held in a fixed
// buffer; the parser walks a batch and the lexer refills it when the walk reaches its end.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"

enum VrmlTokenKind : uint8_t {
  tokenEnd = 0,  // end of batch or end of text
  tokenOpenBracket = 1,
  tokenCloseBracket = 2,
  tokenOpenBrace = 3,
  tokenCloseBrace = 4,
  tokenWord = 5,
  tokenString = 6,
  tokenDef = 7,
  tokenUse = 8,
  tokenProto = 9,
  tokenExternProto = 10,
  tokenNull = 11,
  tokenRoute = 12,
  tokenTo = 13,
  tokenIs = 14,
  tokenTrue = 15,
  tokenFalse = 16,
  tokenEventIn = 17,
  tokenEventOut = 18,
  tokenExposedField = 19,
  tokenField = 20,
};

#pragma pack(push, 1)
struct VrmlToken {
  uint8_t kind;
  uint16_t length;  // bytes of the token (a string token includes its quotes)
  uint16_t gap;     // bytes to the start of the next token
};
#pragma pack(pop)
static_assert(sizeof(VrmlToken) == 5);

inline constexpr uint32_t vrmlBatchTokens = 255;

struct VrmlLexer {
  const VrmlToken* current;
  const char* position;  // first byte of the current token
  DiagnosticSink* sink;
  const char* scan;      // where the next batch starts
  const char* textStart;  // progress base; also how far back the number readers may read
  const char* textEnd;
  // Set once the token stream has ended early (an error or a cancel): from then on every
  // refill answers the end token again without rescanning. `failed` says it was reported.
  bool stopped;
  bool failed;
  VrmlToken batch[vrmlBatchTokens + 1];
};

// `first` is the first token's byte (after the header line and its gap).
void lexerStart(VrmlLexer* lexer, const char* textStart, const char* textEnd, const char* first,
                DiagnosticSink* sink);
void lexerRefill(VrmlLexer* lexer);

inline VrmlTokenKind lexerKind(const VrmlLexer* lexer) { return VrmlTokenKind(lexer->current->kind); }
inline uint32_t lexerLength(const VrmlLexer* lexer) { return lexer->current->length; }
inline uint64_t lexerPositionArgument(const VrmlLexer* lexer) {
  return reinterpret_cast<uintptr_t>(lexer->position);
}
inline void lexerAdvance(VrmlLexer* lexer) {
  const VrmlToken* token = lexer->current;
  if (token->kind == tokenEnd) return;  // the end stays the end
  lexer->position += uint32_t(token->length) + token->gap;
  lexer->current = token + 1;
  if (lexer->current->kind == tokenEnd) lexerRefill(lexer);
}
// True when the current token is the end token and the text is really exhausted.
inline bool lexerAtTextEnd(const VrmlLexer* lexer) {
  return lexer->current->kind == tokenEnd && lexer->position >= lexer->textEnd;
}

// Bytes that end a word: 0x00-0x20 " # ' , [ ] \ { }.
bool isVrmlDelimiter(uint8_t byte);
// Skips white space (0x00-0x20), commas and comments from `from`; returns the first other byte.
const char* skipVrmlGap(const char* from, const char* end);
