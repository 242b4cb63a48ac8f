/*
 * Drives readStlNumber, readStlVector and matchKeyword over short literal texts, mainly from
 * tables of cases. A text is wrapped in a ByteCursor at offset 0 and handed to the reader; the
 * outcome is judged by the result, by where the cursor stopped and, where a RecordingSink is
 * passed, by the diagnostics that arrived. Malformed text gives StlRead::failed, while text that
 * runs out too early gives StlRead::endOfFile. The later tests cut the text at every length to
 * probe the end of the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "formats/stl/stl_text.h"
#include "stl_test_support.h"

namespace {
// Comparing representations instead of floats tells -0 from 0 and lets a NaN be checked, since a
// NaN never compares equal to itself.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct NumberCase {
  const char* text;
  StlRead result;
  float value;        // compared when result is ok and bits is 0
  uint32_t bits;      // exact bits when non-zero
  // Checked for ok rows alone: failed rows must leave the cursor at 0, and for endOfFile rows the
  // position is not checked.
  uint64_t consumed;  // where the cursor stops
};

// Sign bit, all eight exponent bits and the top mantissa bit set. Each NaN spelling in the table,
// with or without a minus, must give this one pattern.
constexpr uint32_t negativeQuietNan = 0xFFC00000u;
const float inf = INFINITY;

// Where a digit is still needed, the end of the text gives endOfFile ("1e") but another character
// gives failed ("1ex"). A number ends at the first character that cannot continue it: "-1.#IND000
// " takes the three zeros too and stops at 10. Overflow and underflow are ok, as infinity and
// zero.
const NumberCase numberCases[] = {
    {"1.5", StlRead::ok, 1.5f, 0, 3},
    {"1,5", StlRead::ok, 1.5f, 0, 3},
    {"-2.25 ", StlRead::ok, -2.25f, 0, 5},
    {"+7", StlRead::ok, 7.0f, 0, 2},
    {"-+7", StlRead::ok, -7.0f, 0, 3},
    {".5", StlRead::ok, 0.5f, 0, 2},
    {",25", StlRead::ok, 0.25f, 0, 3},
    {"5.", StlRead::ok, 5.0f, 0, 2},
    {"1e3", StlRead::ok, 1000.0f, 0, 3},
    {"1E+3x", StlRead::ok, 1000.0f, 0, 4},
    {"25e-2", StlRead::ok, 0.25f, 0, 5},
    {"0.1", StlRead::ok, 0.1f, 0, 3},
    {"3.14159265358979", StlRead::ok, 3.14159265f, 0, 16},
    {"1.5abc", StlRead::ok, 1.5f, 0, 3},
    {"-1.#IND", StlRead::ok, 0, negativeQuietNan, 7},
    {"-1.#IND000 ", StlRead::ok, 0, negativeQuietNan, 10},
    {"1.#IND", StlRead::ok, 0, negativeQuietNan, 6},
    {"nan", StlRead::ok, 0, negativeQuietNan, 3},
    {"NaN", StlRead::ok, 0, negativeQuietNan, 3},
    {"-nan", StlRead::ok, 0, negativeQuietNan, 4},
    {"Infinity", StlRead::ok, inf, 0, 8},
    {"-Infinity", StlRead::ok, -inf, 0, 9},
    {"1e400", StlRead::ok, inf, 0, 5},
    {"-1e400", StlRead::ok, -inf, 0, 6},
    {"1e-400", StlRead::ok, 0, 0, 6},
    {"0e400", StlRead::ok, 0, 0, 5},   // zero stays zero however large the exponent
    {"-0", StlRead::ok, 0, 0x80000000u, 2},
    {"1e99999999999", StlRead::ok, inf, 0, 13},  // exponent digits past the limit are read and ignored
    // 25 digits: those past the mantissa's limit only scale.
    {"1234567890123456789012345", StlRead::ok, 1.23456789e24f, 0, 25},
    // Fraction digits past the limit are ignored.
    {"0.12345678901234567890123", StlRead::ok, 0.123456789f, 0, 25},
    {"abc", StlRead::failed, 0, 0, 0},
    {"-x", StlRead::failed, 0, 0, 0},
    {".x", StlRead::failed, 0, 0, 0},
    {"1e", StlRead::endOfFile, 0, 0, 0},
    {"1ex", StlRead::failed, 0, 0, 0},
    {"1e+ ", StlRead::failed, 0, 0, 0},
    {".", StlRead::endOfFile, 0, 0, 0},
    {"-", StlRead::endOfFile, 0, 0, 0},
    {"", StlRead::endOfFile, 0, 0, 0},
    {"Inf", StlRead::failed, 0, 0, 0},
};

TEST(StlNumber, ReadsEverySpelling) {
  for (const NumberCase& c : numberCases) {
    RecordingSink recorder;
    ByteCursor cursor{ByteView(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), 0};
    // No row expects 12345, so a reader that answers ok without storing a value is caught.
    float value = 12345.0f;
    StlRead result = readStlNumber(&value, cursor, &recorder.sink);
    ASSERT_EQ(int(result), int(c.result)) << c.text;
    if (c.result == StlRead::endOfFile) {
      EXPECT_EQ(recorder.codes(), std::vector<uint32_t>{stl_code::unexpectedEnd}) << c.text;
      continue;
    }
    // A malformed number is not reported by readStlNumber itself; expectedNumber appears only
    // through readStlVector.
    EXPECT_TRUE(recorder.reports.empty()) << c.text;
    if (c.result != StlRead::ok) {
      // Even "1e+ ", which looks like a number for three characters, must leave the cursor where
      // it began.
      EXPECT_EQ(cursor.offset, 0u) << c.text;
      continue;
    }
    EXPECT_EQ(cursor.offset, c.consumed) << c.text;
    if (c.bits) EXPECT_EQ(bitsOf(value), c.bits) << c.text;
    else EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << c.text;
  }
}

TEST(StlNumber, StopAnswerAtEndOfFileFails) {
  RecordingSink recorder;
  // The sink now answers 0 to this code, which turns what would be endOfFile into failed.
  recorder.stopAt = stl_code::unexpectedEnd;
  ByteCursor cursor{ByteView(reinterpret_cast<const uint8_t*>("-"), 1), 0};
  float value;
  EXPECT_EQ(readStlNumber(&value, cursor, &recorder.sink), StlRead::failed);
  ByteCursor again{ByteView(reinterpret_cast<const uint8_t*>("-"), 1), 0};
  EXPECT_EQ(readStlNumber(&value, again, nullptr), StlRead::endOfFile);  // no sink: go on
}

// Blanks and tabs may separate the three numbers, a line break may not. In "1 2\n3" the report
// carries offset 3, that of the line break, not that of the digit behind it.
TEST(StlVector, NumbersMustShareTheLine) {
  struct Case {
    const char* text;
    StlRead result;
    std::vector<uint32_t> codes;
    uint64_t errorOffset;
  };
  const Case cases[] = {
      {"1 2 3\n", StlRead::ok, {}, 0},
      {" \t1\t2  3", StlRead::ok, {}, 0},
      {"1 2\n3", StlRead::failed, {stl_code::expectedNumber}, 3},
      {"\n1 2 3", StlRead::failed, {stl_code::expectedNumber}, 0},
      {"1 2", StlRead::endOfFile, {stl_code::unexpectedEnd}, 0},
      {"1 2 x", StlRead::failed, {stl_code::expectedNumber}, 4},
  };
  for (const Case& c : cases) {
    RecordingSink recorder;
    ByteCursor cursor{ByteView(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), 0};
    float v[3];
    EXPECT_EQ(int(readStlVector(v, cursor, &recorder.sink)), int(c.result)) << c.text;
    EXPECT_EQ(recorder.codes(), c.codes) << c.text;
    if (c.result == StlRead::failed) {
      EXPECT_EQ(recorder.reports[0].argument, c.errorOffset) << c.text;
    }
  }
}

// The one space inside the keyword must match exactly, so two spaces fail. Tab, vertical tab and
// form feed end the word as a space does.
TEST(StlKeyword, NeedsWhitespaceOrEndAfterIt) {
  struct Case {
    const char* text;
    bool matches;
  };
  const Case cases[] = {{"facet normal 0", true}, {"facet  normal 0", false}, {"facet normal", true},
                        {"facet normalx", false}, {"facet norma", false}, {"facet normal\t", true},
                        {"facet normal\v", true}, {"facet normal\f", true}};
  for (const Case& c : cases) {
    ByteCursor cursor{ByteView(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), 0};
    EXPECT_EQ(matchKeyword(cursor, "facet normal"), c.matches) << c.text;
    // A match moves the cursor past the 12 characters of the keyword and leaves the whitespace
    // after it unread; a mismatch does not move it.
    EXPECT_EQ(cursor.offset, c.matches ? 12u : 0u) << c.text;
  }
}
// A copy of the text in a heap block of exactly its size, so that a read past its end is caught
// by the address sanitizer.
struct ExactBytes {
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t size;
  explicit ExactBytes(const std::string& text) : bytes(new uint8_t[text.size()]), size(text.size()) {
    std::memcpy(bytes.get(), text.data(), text.size());
  }
  // The cursor looks into this object's block, so the object must outlive it.
  ByteCursor cursor() const { return ByteCursor{ByteView(bytes.get(), size), 0}; }
};

// Keywords are compared as whole words: every byte of them counts, and a keyword cut by the
// end of the text matches nothing and reads nothing past it.
template <uint64_t N>
void checkKeywordBytes(const char (&keyword)[N]) {
  const std::string whole(keyword, N - 1);
  for (uint64_t cut = 0; cut <= whole.size(); ++cut) {
    ExactBytes text(whole.substr(0, cut));
    ByteCursor cursor = text.cursor();
    EXPECT_EQ(matchKeyword(cursor, keyword), cut == whole.size()) << whole << " cut to " << cut;
    EXPECT_EQ(cursor.offset, cut == whole.size() ? whole.size() : 0u) << whole << " cut to " << cut;
  }
  for (uint64_t at = 0; at < whole.size(); ++at) {
    // The trailing space would complete a match, so the changed byte is the only reason left to
    // fail.
    std::string changed = whole + " ";
    changed[at] ^= 0x01;
    ExactBytes text(changed);
    ByteCursor cursor = text.cursor();
    EXPECT_FALSE(matchKeyword(cursor, keyword)) << whole << " changed at " << at;
    EXPECT_EQ(cursor.offset, 0u);
  }
}

TEST(StlKeyword, EveryByteCountsAndNoneIsReadPastTheEnd) {
  checkKeywordBytes("solid");
  checkKeywordBytes("facet normal");
  checkKeywordBytes("outer loop");
  checkKeywordBytes("vertex");
  checkKeywordBytes("endloop");
  checkKeywordBytes("endfacet");
  checkKeywordBytes("endsolid");
  checkKeywordBytes("end solid");
}

// The spelled-out values cut by the end of the text are no such values; whole, they are.
TEST(StlNumber, SpelledValuesCutByTheEndOfTheText) {
  const char* spellings[] = {"-1.#IND", "1.#IND", "NaN", "nan", "-nan", "Infinity", "-Infinity", "+Infinity"};
  for (const char* spelling : spellings) {
    const std::string whole = spelling;
    for (uint64_t cut = 0; cut <= whole.size(); ++cut) {
      ExactBytes text(whole.substr(0, cut));
      ByteCursor cursor = text.cursor();
      float value = 0;
      StlRead result = readStlNumber(&value, cursor, nullptr);
      // An ok result is not enough to tell: "-1.#IND" cut to "-1." is a proper number, -1. Only a
      // NaN or an infinity shows that the spelling was recognised.
      bool special = result == StlRead::ok && (std::isnan(value) || std::isinf(value));
      EXPECT_EQ(special, cut == whole.size()) << whole << " cut to " << cut;
      if (special) {
        EXPECT_EQ(cursor.offset, whole.size()) << whole;
      }
    }
  }
}
}  // namespace
