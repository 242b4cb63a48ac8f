// The POSIX stand-ins must answer as the Windows calls do: decoders, error numbers,
// system texts and the stack-trace line format.
#include <errno.h>
#include <gtest/gtest.h>
#include <string>
#include "foundation/platform.h"
#include "foundation/posix_text.h"

namespace {
// Runs the decoder into a fixed buffer of 64 units, so capacity must not exceed 64. The string is
// built from the returned count and not from a terminator, which keeps an embedded zero unit.
std::u16string decode(uint32_t codePage, const std::string& bytes, uint32_t capacity = 64) {
  char16_t out[64];
  uint32_t n = posixDecodeCodePage(codePage, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   uint32_t(bytes.size()), out, capacity);
  return std::u16string(out, n);
}
// The call that fills the buffer is an argument of the string's constructor, so it has finished
// before the constructor reads out. Its return value gives the length, and 0 makes an empty
// string.
std::u16string message(uint32_t error) {
  char16_t out[300];
  return std::u16string(out, platformSystemMessage(error, out, 300));
}
}  // namespace

TEST(PosixUtf8, IllFormedSequencesBecomeReplacementCharacters) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  };
  // One replacement character stands for a lead byte with the continuation bytes taken after it,
  // and the byte that breaks the sequence is looked at afresh. E1 80 C0 gives two: one for E1 80,
  // one for C0. In E0 C2 80 the C2 starts a new sequence, which decodes to U+0080. A continuation
  // byte outside the range its lead allows is still swallowed with the lead, so F4 90 80 80 gives
  // three and not four.
  const Case cases[] = {
      {"\x80", u"\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xC2", u"\uFFFD"},
      {"\xC2\x41", u"\uFFFDA"},
      {"\xE0\x80\x80", u"\uFFFD\uFFFD"},          // overlong: lead and first continuation
      {"\xE0\xA0\x41", u"\uFFFDA"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD"},          // surrogate
      {"\xF0\x90\x80\x41", u"\uFFFDA"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      {"\xC3\xA9\x80\xC3", u"\u00E9\uFFFD\uFFFD"},
      {"\xE1\x80\xC0", u"\uFFFD\uFFFD"},
      {"\xE0\xC2\x80", u"\uFFFD\u0080"},
      {"\xE2\x82", u"\uFFFD"},
      {"a\xC0\xAFz", u"a\uFFFD\uFFFDz"},
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  // The conversion from const char* ends at the first zero byte, so a case with a zero inside
  // would be cut short here.
  for (const Case& c : cases) EXPECT_EQ(decode(65001, c.bytes), c.expected) << c.bytes;
}

TEST(PosixUtf8, WellFormedSequencesDecodeIncludingSurrogatePairs) {
  EXPECT_EQ(decode(65001, "\xE2\x82\xAC"), u"\u20AC");
  // U+1F600 lies above U+FFFF and comes out as the two units D83D DE00.
  EXPECT_EQ(decode(65001, "\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(decode(65001, "\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
  // The last code point before the surrogate range and the first one after it: both must pass
  // while ED A0 80 is refused.
  EXPECT_EQ(decode(65001, "\xED\x9F\xBF\xEE\x80\x80"), u"\uD7FF\uE000");
  // Both strings carry an explicit length, as a plain literal would end at the zero.
  EXPECT_EQ(decode(65001, std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(PosixUtf8, OutputStopsAtCapacityWithoutSplittingAPair) {
  EXPECT_EQ(decode(65001, "abcd", 2), u"ab");
  // After "a" one unit is left, but the pair needs two, so neither half is written and the count
  // is 1.
  EXPECT_EQ(decode(65001, "a\xF0\x9F\x98\x80", 2), u"a");
}

TEST(PosixCodePages, WindowsTablesForTheHighHalf) {
  struct Case {
    uint32_t codePage;
    uint8_t byte;
    char16_t expected;
  };
  // Bytes without a character of their own in the table keep their number, such as 0x98 in 1251
  // and 0x81 in 1252. Code page 20127 has seven bits: 0xC1 loses its top bit and becomes 0x41.
  const Case cases[] = {
      {1251, 0x80, 0x0402}, {1251, 0x88, 0x20AC}, {1251, 0x98, 0x0098}, {1251, 0xA8, 0x0401},
      {1251, 0xB9, 0x2116}, {1251, 0xC0, 0x0410}, {1251, 0xFF, 0x044F}, {1252, 0x80, 0x20AC},
      {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x9F, 0x0178}, {1252, 0xA0, 0x00A0},
      {1252, 0xFF, 0x00FF}, {20127, 0xC1, 0x0041}, {1252, 0x41, 0x0041}, {1251, 0x00, 0x0000},
  };
  for (const Case& c : cases) {
    // The count constructor makes a string of one byte even for byte 0x00, which the 1251 case
    // with 0x00 relies on.
    std::string byte(1, char(c.byte));
    EXPECT_EQ(decode(c.codePage, byte), std::u16string(1, c.expected)) << c.codePage << " " << int(c.byte);
  }
  EXPECT_EQ(platformAnsiCodePage(), 1252u);
  char16_t out[4];
  // Code page 0 stands for the ANSI code page. Byte 0x80 tells the tables apart: 1252 gives
  // U+20AC, 1251 would give U+0402.
  EXPECT_EQ(platformMultiByteToWide(0, "\x80", 1, out, 4), 1u);
  EXPECT_EQ(out[0], 0x20AC);
}

TEST(PosixErrors, ErrnoBecomesTheWin32Number) {
  // Several errno values may share one number: EACCES, EPERM and EISDIR all give 5. A value
  // without an entry, here 12345, falls back to 31.
  const std::pair<int, uint32_t> cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5},
                                            {EMFILE, 4}, {ENOMEM, 8},  {EISDIR, 5}, {ENAMETOOLONG, 206},
                                            {ELOOP, 1921}, {EIO, 1117}, {EROFS, 19}, {12345, 31}};
  for (auto [error, win32] : cases) EXPECT_EQ(posixErrnoToWin32(error), win32) << error;
}

TEST(PosixErrors, SystemTextsEndWithABlankAsMaximumWidthFormattingGives) {
  EXPECT_EQ(message(2), u"The system cannot find the file specified. ");
  EXPECT_EQ(message(3), u"The system cannot find the path specified. ");
  EXPECT_EQ(message(5), u"Access is denied. ");
  EXPECT_EQ(message(8), u"Not enough memory resources are available to process this command. ");
  EXPECT_EQ(message(1010), u"The configuration registry key is invalid. ");
  // A number without a text gives length 0.
  EXPECT_EQ(message(9999), u"");
  char16_t small[4];
  // The text is cut at the capacity and the count is the units written. All four are text, so no
  // terminator can be relied on.
  EXPECT_EQ(platformSystemMessage(2, small, 4), 4u);
  EXPECT_EQ(std::u16string(small, 4), u"The ");
}

TEST(PosixErrors, MissingFileMapsToError2) {
  const uint8_t* view = nullptr;
  uint64_t size = 1;
  uint32_t error = 0;
  EXPECT_FALSE(platformMapFile(u"/tmp/plimm-no-such-file.bin", &view, &size, &error));
  EXPECT_EQ(error, 2u);
  EXPECT_EQ(view, nullptr);
  // /etc/passwd is a file used as a folder, so the error is 3 (path not found) and not 2.
  EXPECT_FALSE(platformMapFile(u"/etc/passwd/none", &view, &size, &error));
  EXPECT_EQ(error, 3u);
}

TEST(PosixStackTrace, LineFormatPadsAndCutsModuleNames) {
  struct Case {
    const char* path;
    std::u16string name;
  };
  // The name field is 32 units wide. Shorter names are padded with blanks, so one of 31 units gets
  // a single blank; a longer one keeps 31 units and ends in an ellipsis.
  const std::u16string name31(31, u'm');
  const Case cases[] = {
      {"/usr/lib/libc.so.6", u"libc.so.6                       "},
      {"/x/mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", name31 + u" "},
      {"C:\\w\\mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", name31 + u"\u2026"},
      {"plain", u"plain                           "},
  };
  for (const Case& c : cases) {
    char16_t line[64];
    char16_t* end = posixTraceLine(line, c.path, 0x1234ABCDEFull);
    // 32 units of name, a plus sign, 8 hexadecimal digits and the line feed make 42. Only the low
    // 32 bits of the offset are printed: 0x1234ABCDEF becomes 34ABCDEF.
    ASSERT_EQ(end - line, 42) << c.path;
    EXPECT_EQ(std::u16string(line, 42), c.name + u"+34ABCDEF\n") << c.path;
  }
}

TEST(PosixStackTrace, CapturedLinesAre42UnitsAndNameThisProgram) {
  char16_t trace[728];
  platformCaptureStackTrace(trace);
  std::u16string text(trace);
  ASSERT_FALSE(text.empty());
  ASSERT_LE(text.size(), 727u);
  size_t lines = 0;
  for (size_t start = 0; start < text.size(); ++lines) {
    size_t end = text.find(u'\n', start);
    // Must stop the test here: with npos, end + 1 would wrap to 0 and the loop would start over
    // without end.
    ASSERT_NE(end, std::u16string::npos);
    std::u16string line = text.substr(start, end - start);
    // The text for an unknown module has no padding or offset, so the fixed width holds only for
    // the other lines. Their 41 units exclude the line feed, and the plus sign follows the 32-unit
    // name.
    if (line != u"<unknown module>") {
      ASSERT_EQ(line.size(), 41u);
      EXPECT_EQ(line[32], u'+');
    }
    start = end + 1;
  }
  EXPECT_LE(lines, 16u);
  EXPECT_NE(text.find(u"test_foundation"), std::u16string::npos);
}
