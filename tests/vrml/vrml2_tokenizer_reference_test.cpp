// The VRML 2.0 tokenizer against a byte-by-byte reading of its rules, on many generated
// texts: every token's kind, start and length, across batch ends, and the unclosed string.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "formats/vrml/vrml2_lexer.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// One token as seen by either reader. referenceTokens derives a list from the plain rules,
// lexerTokens collects one from the real lexer, and the generated texts must make both lists
// equal. Both measure from the first byte of the text, header included, so the values compare
// directly.
struct Token {
  int kind;
  // For a string the length includes its opening and closing bytes.
  size_t start, length;
  bool operator==(const Token&) const = default;
};
// Lets GoogleTest print the tokens when two lists differ.
std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.kind << " @" << t.start << " +" << t.length << "}";
}

// The parameter is unsigned so that bytes above 0x7F do not compare as negative and fall under
// 0x20; they belong to words.
bool isDelimiterByte(uint8_t b) {
  return b <= 0x20 || b == '"' || b == '#' || b == '\'' || b == ',' || b == '[' || b == ']' || b == '\\' ||
         b == '{' || b == '}';
}

// Returns the offset of the next token, or the text size when only white space, commas and
// comments remain.
size_t skipGap(const std::string& s, size_t p) {
  while (p < s.size()) {
    uint8_t b = uint8_t(s[p]);
    if (b <= 0x20 || b == ',') {
      ++p;
    } else if (b == '#') {
      while (p < s.size() && !(uint8_t(s[p]) >= 0x0A && uint8_t(s[p]) <= 0x0D)) ++p;
      // The line end belongs to the comment and is stepped over with it; a comment cut off by the
      // end of the text has none.
      if (p < s.size()) ++p;
    } else {
      break;
    }
  }
  return p;
}

int keywordOf(const std::string& w) {
  // Reads w[0], so the word must not be empty; the caller only passes words of at least one byte.
  // No keyword starts with these characters, so the shortcut never hides one.
  if ((w[0] >= '0' && w[0] <= '9') || w[0] == '-' || w[0] == '.') return tokenWord;
  static const std::pair<const char*, int> keywords[] = {
      {"IS", tokenIs},           {"TO", tokenTo},         {"DEF", tokenDef},         {"USE", tokenUse},
      {"NULL", tokenNull},       {"TRUE", tokenTrue},     {"FALSE", tokenFalse},     {"field", tokenField},
      {"PROTO", tokenProto},     {"ROUTE", tokenRoute},   {"eventIn", tokenEventIn}, {"eventOut", tokenEventOut},
      {"EXTERNPROTO", tokenExternProto}, {"exposedField", tokenExposedField}};
  // The whole word has to match, case included, so TRUEx and fieldx remain plain words.
  for (const auto& [word, kind] : keywords)
    if (w == word) return kind;
  return tokenWord;
}

// Tokens from `p` to the end; `unclosed` when a string runs off the end (the stream ends there).
std::vector<Token> referenceTokens(const std::string& s, size_t p, bool* unclosed) {
  std::vector<Token> out;
  *unclosed = false;
  // Each round expects p on the first byte of a token, with the gap before it already skipped.
  while (p < s.size()) {
    size_t start = p;
    int kind;
    while (p < s.size() && !isDelimiterByte(uint8_t(s[p]))) ++p;
    if (p > start) {
      kind = keywordOf(s.substr(start, p - start));
    } else if (s[p] == '[' || s[p] == ']' || s[p] == '{' || s[p] == '}') {
      kind = s[p] == '[' ? tokenOpenBracket : s[p] == ']' ? tokenCloseBracket : s[p] == '{' ? tokenOpenBrace : tokenCloseBrace;
      ++p;
    } else {
      // With gaps, brackets and words ruled out, the byte is a double quote, an apostrophe or a
      // backslash. All three open a string, but only a double quote closes it.
      kind = tokenString;
      ++p;
      for (;;) {
        if (p >= s.size()) {
          *unclosed = true;
          // The unfinished string is not added, so the list ends with the last complete token.
          return out;
        }
        if (s[p] == '"') {
          ++p;
          break;
        }
        // A backslash skips a following quote but not a second backslash. In the piece "tail\\"
        // the first backslash advances by one and the second then takes the quote with it, so the
        // string stays open into the next pieces.
        p += s[p] == '\\' && p + 1 < s.size() && s[p + 1] == '"' ? 2 : 1;
      }
    }
    out.push_back({kind, start, p - start});
    p = skipGap(s, p);
  }
  return out;
}

std::vector<Token> lexerTokens(const std::string& s, size_t first, bool* failed) {
  ExactText text(s);
  const char* base = reinterpret_cast<const char*>(text.begin());
  VrmlLexer lexer;
  lexerStart(&lexer, base, reinterpret_cast<const char*>(text.end()), base + first, nullptr);
  std::vector<Token> out;
  // Kind, position and length are read before each advance, since they describe the current token.
  while (lexerKind(&lexer) != tokenEnd) {
    out.push_back({lexerKind(&lexer), size_t(lexer.position - base), lexerLength(&lexer)});
    lexerAdvance(&lexer);
  }
  *failed = lexer.failed;
  // After a failure the tokens read so far are still returned, to be compared with the reference's
  // shortened list.
  return out;
}

// Pieces that a text is made of, chosen at random: words, numbers, keywords, brackets,
// strings with escapes, comments with every line end, gaps of every kind.
const char* const pieces[] = {
    "Group", "children", "1.5", "-2", ".5e3", "0x1F", "a.b", "TRUE", "FALSE", "NULL", "DEF", "USE", "IS", "TO",
    "PROTO", "EXTERNPROTO", "ROUTE", "eventIn", "eventOut", "field", "exposedField", "fieldx", "TRUEx", "ISO",
    "[", "]", "{", "}", "\"str\"", "\"a\\\"b\"", "\"tail\\\\\"", "'q\"", "\\z\"", "\"\"", "# note\n", "# vt\x0B",
    "# ff\x0C", "# cr\r", "#", " ", "  ", "\t", "\n", "\r\n", ",", ",,", "\x02", "\x01",
    "\xC3\xA9", "\x7F", "!$%&()*+/:;<=>?@^_`|~", "x",
};
constexpr size_t pieceCount = sizeof pieces / sizeof pieces[0];

TEST(TokenizerReference, GeneratedTextsGiveTheSameTokens) {
  // The seed is fixed and the generator's sequence is set by the standard, so a failing round can
  // be repeated.
  std::mt19937 random(20261218);
  int closedTexts = 0, longTexts = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    // The first 2000 rounds aim below 400 bytes, the last 1000 below 12000. Zero is possible and
    // leaves only the header.
    size_t wanted = random() % (round < 2000 ? 400 : 12000);
    while (body.size() < wanted) {
      // One index beyond the table stands for a single random byte, which reaches values that no
      // piece contains.
      size_t i = random() % (pieceCount + 1);
      std::string piece = i == pieceCount ? std::string(1, char(random() % 256)) : std::string(pieces[i]);
      // Long texts keep few string openers, so that their tokens run over several batches.
      bool opensString = piece.find_first_of("\"'\\") != std::string::npos;
      // In long rounds about 15 of 16 such pieces are dropped, because an unclosed string would
      // end the token stream early and a lone number sign would swallow text up to the next line
      // end.
      if (round >= 2000 && (opensString || piece == "#") && random() % 16) continue;
      body += piece;
    }
    std::string text = "#VRML V2.0 utf8\n" + body;
    // The header line with its line feed is 16 bytes long, so scanning starts right behind it.
    size_t first = skipGap(text, 16);
    bool unclosed = false, failed = false;
    std::vector<Token> expected = referenceTokens(text, first, &unclosed);
    std::vector<Token> found = lexerTokens(text, first, &failed);
    ASSERT_EQ(found, expected) << "round " << round;
    ASSERT_EQ(failed, unclosed) << "round " << round;
    closedTexts += !unclosed;
    // More tokens than one batch holds means that the lexer had to cross a batch boundary in this
    // text.
    longTexts += expected.size() > vrmlBatchTokens;
  }
  // The rounds must reach both ends of the token stream and several batches.
  EXPECT_GT(closedTexts, 300);
  // Without these minimums, a change to the pieces could leave batch crossings untested while the
  // test still passed.
  EXPECT_GT(longTexts, 100);
}

TEST(TokenizerReference, GapSkipperFollowsTheSameRules) {
  // In the first text the gap is four bytes of white space and comma, then "#c" and its vertical
  // tab, so both skippers must return 7, the offset of x. The last two texts have no gap and give
  // 0.
  for (const std::string& s : {std::string(" , \t#c\x0Bx"), std::string("#c"), std::string("#c\rx"),
                               std::string("\x01\x20,y"), std::string("z"), std::string("")}) {
    ExactText text(s);
    const char* base = reinterpret_cast<const char*>(text.begin());
    EXPECT_EQ(size_t(skipVrmlGap(base, base + s.size()) - base), skipGap(s, 0)) << s;
  }
}
}  // namespace
