// The formatter's rules with the exact texts the user reads.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "loading/catalogue.h"
#include "loading/formatting_sink.h"
#include "loading/vrml_messages.h"

namespace {
// Sends diagnostic codes through a formatting sink and compares the UTF-16 lines that come out. A
// Formatter ties a sink to its own record: the inner callback stores the code, argument and text
// of each call, and format returns the text stored last. A finished line arrives as code 6 with
// its address as the argument; other codes are stored with an empty text. The sink also carries
// the source text and a cached line position, so tests of line numbers set the text first. The
// closing tests read the catalogue's tables directly.
struct Lines {
  std::vector<std::u16string> texts;
  std::vector<uint32_t> codes;
  std::vector<uint64_t> arguments;
  uint64_t answer = 1;
};
// Copies the finished text during the call, so the record does not depend on how long the sink's
// buffer keeps it. The argument is read as an address for code 6 alone; elsewhere it may be a
// plain number. The answer goes back to the sink.
uint64_t keep(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  Lines* lines = static_cast<Lines*>(context);
  lines->codes.push_back(code);
  lines->arguments.push_back(argument);
  lines->texts.push_back(code == 6 ? std::u16string(reinterpret_cast<const char16_t*>(argument)) : u"");
  return lines->answer;
}

// The sink holds the address of this object's lines, so a copied or moved Formatter would still
// record into the old one. Keep it in place once built.
struct Formatter {
  Lines lines;
  FormattingSink sink;
  Formatter() { formattingSinkInit(&sink, &lines, keep); }
  // Relies on the callback having run: with no call yet, back() would be read from an empty
  // vector, and a code that sent nothing would return the line before it. A passed-on code other
  // than 6 returns an empty text.
  std::u16string format(uint32_t code, uint64_t argument = 0) {
    formatDiagnostic(&sink, code, argument, nullptr);
    return lines.texts.back();
  }
  template <class T>
  std::u16string format(uint32_t code, const T* pointer) { return format(code, argumentOf(pointer)); }
};

}  // namespace

TEST(Formatter, FixedAndGeneralTexts) {
  Formatter f;
  EXPECT_EQ(f.format(0x80000005u), u"out of memory");
  EXPECT_EQ(f.format(0x80000006u), u"out of GPU memory");
  EXPECT_EQ(f.format(0x80000007u), u"file not found");
  EXPECT_EQ(f.format(1), u"BMP info: extra data after end of file");
  EXPECT_EQ(f.format(0x80000d04u), u"Direct3D 11 error: GPU too old");
  EXPECT_EQ(f.format(0x80000d06u), u"Direct3D 11 is not available on this machine");
  // A code without a row still produces a line, so the user sees that something was reported.
  EXPECT_EQ(f.format(0x12345678u), u"<unknown>");
  EXPECT_EQ(f.format(0x10000d01u), u"<unknown>");
  EXPECT_EQ(f.format(0x80000300u), u"<unknown>");
}

TEST(Formatter, FreeTextsAndNullArguments) {
  Formatter f;
  // For these codes the message is the argument itself, a char text that comes out as UTF-16. A
  // null pointer gives the unknown line instead.
  EXPECT_EQ(f.format(4, "plain words"), u"plain words");
  EXPECT_EQ(f.format(0x40000000u, "a warning"), u"a warning");
  EXPECT_EQ(f.format(0x80000002u, "an error"), u"an error");
  EXPECT_EQ(f.format(4, uint64_t(0)), u"<unknown>");
}

TEST(Formatter, PassThroughCodesReachTheInnerCallbackUnchanged) {
  Formatter f;
  const char16_t* finished = u"already formatted";
  for (uint32_t code : {3u, 6u, 0x40000002u, 0x80000004u}) {
    // 1234 is no address. It shows that the argument is handed on as a number without being
    // followed.
    uint64_t argument = code == 6 ? argumentOf(finished) : 1234;
    formatDiagnostic(&f.sink, code, argument, nullptr);
    EXPECT_EQ(f.lines.codes.back(), code);
    EXPECT_EQ(f.lines.arguments.back(), argument);
  }
  // Code 6 is second in the list, so its text sits at index 1.
  EXPECT_EQ(f.lines.texts[1], finished);
  f.lines.answer = 0;
  // The inner callback's answer becomes the result of formatDiagnostic, also for a code whose text
  // the sink made itself.
  EXPECT_EQ(formatDiagnostic(&f.sink, 0x80000005u, 0, nullptr), 0u);
}

TEST(Formatter, VrmlPrefixesAndLineNumbers) {
  Formatter f;
  std::string file = "#VRML V2.0 utf8\nGroup {\n  \"bad\n}\n";
  const uint8_t* text = reinterpret_cast<const uint8_t*>(file.data());
  formattingSinkSetText(&f.sink, text, text + file.size());
  EXPECT_EQ(f.format(0x80000897u, text + file.find('"')), u"VRML 2 error (line 3): invalid string literal; aborting");
  EXPECT_EQ(f.format(0x80000897u, text), u"VRML 2 error (line 1): invalid string literal; aborting");
  EXPECT_EQ(f.format(0x80000897u, text + 16), u"VRML 2 error (line 2): invalid string literal; aborting");
  // A line break counts as part of the line it ends.
  EXPECT_EQ(f.format(0x80000897u, text + 15), u"VRML 2 error (line 1): invalid string literal; aborting");
  // Without a position the "(line N)" part is dropped and the rest of the message stays.
  EXPECT_EQ(f.format(0x80000897u, uint64_t(0)), u"VRML 2 error: invalid string literal; aborting");
  EXPECT_EQ(f.format(0x800008B1u, text + file.size()), u"VRML error (line 5): 'USE' without 'DEF'; aborting");
  EXPECT_EQ(f.format(0x40000885u), u"VRML 1 warning: duplicate 'BackgroundColor'; ignoring");
  // The position lies inside the text, yet this message is shown without a line number.
  EXPECT_EQ(f.format(0x80000883u, text + 20), u"VRML 1 compatibility warning: control character in name; loading anyway");
  EXPECT_EQ(f.format(0x80000884u), u"VRML 1 compatibility warning: name contains ', \", \\, +, or .; loading anyway");
  EXPECT_EQ(f.format(0x800008C0u), u"VRML error: too many triangles in a mesh; aborting");
  EXPECT_EQ(f.format(0x400008AEu), u"VRML 2 warning: node has too many children (conformance limit is 500); loading anyway");
}

TEST(Formatter, VrmlCodesPastTheirTableAreUnknown) {
  Formatter f;
  // Row numbers start at 0x880 and the top two bits of the code choose the table. The warning
  // table has 0x35 rows, so 0x8B5 is the first code past it; the error table has 0x42, so 0x8C2
  // is; the info table has 4, so 0x884 is.
  EXPECT_EQ(f.format(0x400008B5u), u"<unknown>");
  EXPECT_EQ(f.format(0x800008C2u), u"<unknown>");
  EXPECT_EQ(f.format(0x800008FFu), u"<unknown>");
  EXPECT_EQ(f.format(0x10000884u), u"<unknown>");
  EXPECT_EQ(f.format(0xC00008C2u), u"<unknown>");
  EXPECT_EQ(f.format(0xC0000880u), u"VRML 1 error: unexpected end of file; aborting");  // class 11 reads the error table
}

TEST(Formatter, LineNumbersCountOnFromTheLastPositionAndBackFromTheStart) {
  Formatter f;
  std::string file;
  // Each line takes 5 bytes, so offset 5 * n is the first character of line n + 1. The calls below
  // share one cached position, so their order decides which way the count runs.
  for (int i = 0; i < 1000; ++i) file += "line\n";
  const uint8_t* text = reinterpret_cast<const uint8_t*>(file.data());
  formattingSinkSetText(&f.sink, text, text + file.size());
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 500), 501u);
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 500 + 4), 501u);
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 900), 901u);
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 10), 11u);  // nearer the start than the cached position
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 990), 991u);
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 980 + 2), 981u);  // backward from the cached position
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 980), 981u);
  EXPECT_EQ(formatLineNumber(&f.sink, text + 5 * 980 - 1), 980u);
  EXPECT_EQ(formatLineNumber(&f.sink, text + file.size()), 1001u);
  // 0 stands for no line number, and the message below then leaves the number out.
  EXPECT_EQ(formatLineNumber(&f.sink, text + file.size() + 1), 0u);  // outside the text
  EXPECT_EQ(f.format(0x80000897u, text + file.size() + 1), u"VRML 2 error: invalid string literal; aborting");
}

TEST(Formatter, VrmlNoticesWithCodedTexts) {
  Formatter f;
  const uint8_t cyrillic[] = {0xCC, 0xEE, 0xE4, 0xE5, 0xEB, 0xFC};  // "Модель" in Windows-1251
  // The last field is the code page, and 0 leaves the choice to detection. These six high bytes
  // are not valid UTF-8 and are read as Windows-1251.
  CodedText russian{cyrillic, 6, 0};
  EXPECT_EQ(f.format(0x10000883u, &russian), u"VRML info: exported from \"Модель\"");
  const char* utf8 = "caf\xC3\xA9";
  // The size counts bytes: the four characters take five, since the last one is coded in two.
  CodedText french{reinterpret_cast<const uint8_t*>(utf8), 5, 0};
  EXPECT_EQ(f.format(0x10000882u, &french), u"VRML info: originally stored at \"café\"");
  const char* latin = "caf\xE9!";  // no UTF-8 sequence, not mostly high bytes: the ANSI code page
  CodedText ansi{reinterpret_cast<const uint8_t*>(latin), 5, 0};
  // The expected letter needs an ANSI code page that maps 0xE9 to it, as 1252 does.
  EXPECT_EQ(f.format(0x10000881u, &ansi), u"VRML info: written caf\u00E9!");
  // A null pointer with size 0 is an accepted empty text; the line keeps its beginning.
  CodedText empty{nullptr, 0, 0};
  EXPECT_EQ(f.format(0x10000881u, &empty), u"VRML info: written ");
  EXPECT_EQ(f.format(0x10000880u, "Exporter 1.0"), u"VRML info: written by Exporter 1.0");
}

TEST(Formatter, CodePageDetection) {
  struct Case {
    std::string bytes;
    uint32_t codePage;
  };
  // Complete UTF-8 sequences give 65001. Three high bytes out of four give 1251, while two out of
  // four give 0. The literals are split before "a" and "ab" because a hex escape would take those
  // letters in as further digits.
  const Case cases[] = {
      {"\xC3\xA9", 65001},         {"abc\xE2\x82\xAC", 65001}, {"\xF0\x9F\x98\x80", 65001},
      {"\xCC\xEE\xE4", 1251},      {"\xCC\xEE\xE4" "a", 1251}, {"\xCC\xEE" "ab", 0},
      {"plain", 0},                {"\xC3", 1251},             {"\xE2\x82", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detectCodePage(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size())), c.codePage)
        << c.bytes;
}

TEST(Formatter, StlAndIffFormattedCodes) {
  Formatter f;
  EXPECT_EQ(f.format(0x10000800u, "SolidWorks"), u"STL info: written by SolidWorks");
  const char* date = "2024-01-02";
  // 20127 is the Windows number for US-ASCII, and 10 counts the characters without the closing
  // zero.
  CodedText when{reinterpret_cast<const uint8_t*>(date), 10, 20127};
  EXPECT_EQ(f.format(0x10000801u, &when), u"STL info: written 2024-01-02");
  EXPECT_EQ(f.format(0x10000802u, &when), u"STL info: written to \"2024-01-02\"");
  EXPECT_EQ(f.format(0x10000400u, "hello"), u"IFF comment: hello");
  EXPECT_EQ(f.format(0x10000401u, "me"), u"IFF author: me");
  EXPECT_EQ(f.format(0x10000402u, "(c)"), u"IFF copyright: (c)");
  EXPECT_EQ(f.format(0x10000403u, "pic"), u"IFF name: pic");
  // Four characters are taken as the chunk's name and the rest is left, so an identifier needs no
  // zero after it.
  EXPECT_EQ(f.format(0x40000401u, "ANNOmore"), u"IFF warning: unknown chunk 'ANNO'; skipping");
}

TEST(Formatter, PcxPaddingCharacters) {
  Formatter f;
  // The 48 bytes have no closing zero, so the formatter has to go by the fixed length. The first
  // six probe the limits: 0x1E, 0x1F and 0x7F are kept, while 0x80, 0x1D and 0x00 become U+FFFD.
  // The zero does not end the text.
  uint8_t padding[48];
  for (int i = 0; i < 48; ++i) padding[i] = uint8_t('A' + i % 26);
  padding[0] = 0x1E;
  padding[1] = 0x1F;
  padding[2] = 0x7F;
  padding[3] = 0x80;
  padding[4] = 0x1D;
  padding[5] = 0x00;
  std::u16string expected = u"\u001E\u001F\u007F\uFFFD\uFFFD\uFFFD";
  for (int i = 6; i < 48; ++i) expected += char16_t('A' + i % 26);
  EXPECT_EQ(f.format(0x40000605u, padding), u"PCX warning: non-zero padding in palette: " + expected);
  EXPECT_EQ(f.format(0x40000602u, padding),
            u"PCX warning: non-zero padding in header (some programs might refuse to load the image): " + expected);
}

TEST(Formatter, Direct3DFeatureLevels) {
  Formatter f;
  // The level travels as a number in the argument. Values without a name of their own, such as
  // 0x9000 and 0, are shown as 11.
  const std::pair<uint32_t, const char16_t*> levels[] = {
      {0x9100, u"9"},     {0x9200, u"9.0b"}, {0x9300, u"9.0c"}, {0xA000, u"10"},  {0xA100, u"10.1"},
      {0xB000, u"11"},    {0xB100, u"11.1"}, {0xB200, u"11.2"}, {0xB300, u"11.3"}, {0xB400, u"11.4"},
      {0xB500, u"12.1"},  {0xC000, u"12"},   {0xC100, u"12.1"}, {0x9000, u"11"},  {0, u"11"}};
  for (auto [level, name] : levels)
    EXPECT_EQ(f.format(0x10000d00u, level), std::u16string(u"D3D info: GPU supports Direct3D ") + name) << level;
}

TEST(Formatter, WindowsAndRegistryErrorsUseTheSystemText) {
  Formatter f;
  // 2 and 5 are Windows error numbers whose text comes from the system, so these expectations hold
  // where Windows gives its messages in English.
  EXPECT_EQ(f.format(0x80000b00u, 2), u"The system cannot find the file specified. ");
  // A number the system has no text for gives an empty line here, not the unknown one.
  EXPECT_EQ(f.format(0x80000b00u, 9999), u"");
  RegistryKeyError key{0x80000001u, u"Software\\Plimm", 5};
  EXPECT_EQ(f.format(0x80000b01u, &key), u"Windows Registry Error: \"HKCU\\Software\\Plimm\": Access is denied. ");
  RegistryKeyError machine{0x80000006u, u"X", 2};
  EXPECT_EQ(f.format(0x80000b01u, &machine),
            u"Windows Registry Error: \"HKDD\\X\": The system cannot find the file specified. ");
  // 64-bit Windows sign-extends the predefined keys, so this form must be named like the plain
  // 0x80000002.
  RegistryKeyError signExtended{0xFFFFFFFF80000002ull, u"Software", 5};
  EXPECT_EQ(f.format(0x80000b01u, &signExtended), u"Windows Registry Error: \"HKLM\\Software\": Access is denied. ");
  // The low half equals the value of HKCU, but the upper half is 1. The whole 64-bit value is
  // compared, so no root name is shown.
  RegistryKeyError notPredefined{0x180000001ull, u"X", 5};
  EXPECT_EQ(f.format(0x80000b01u, &notPredefined), u"Windows Registry Error: \"X\": Access is denied. ");
  RegistryKeyError odd{0x80000007u, u"X", 9999};
  EXPECT_EQ(f.format(0x80000b01u, &odd), u"Windows Registry Error: \"X\": ");
  // Errors about a value show the key as 16 hexadecimal digits, with zeros in front.
  RegistryValueError named{0x1A2Bu, u"FlipZoom", 5};
  EXPECT_EQ(f.format(0x80000b02u, &named),
            u"Windows Registry Error: \"0000000000001A2B\\FlipZoom\": Access is denied. ");
  // A null name means the key's default value. The handle is printed as a number here, even though
  // it is a predefined key.
  RegistryValueError unnamed{0xFFFFFFFF80000001ull, nullptr, 2};
  EXPECT_EQ(f.format(0x80000b02u, &unnamed),
            u"Windows Registry Error: \"FFFFFFFF80000001\\(Default)\": The system cannot find the file specified. ");
}

TEST(Formatter, ArgumentTextsLongerThanTheBufferAreCut) {
  Formatter f;
  std::string comment(200000, 'x');
  std::u16string line = f.format(0x10000400u, comment.c_str());
  // One unit of the buffer stays free for the zero that ends the line, since the callback gets no
  // length.
  EXPECT_EQ(line.size(), formatBufferUnits - 1);
  EXPECT_EQ(line.substr(0, 13), u"IFF comment: ");
  std::vector<uint8_t> bytes(200000, 'y');
  CodedText text{bytes.data(), uint32_t(bytes.size()), 65001};
  line = f.format(0x10000883u, &text);
  EXPECT_EQ(line.size(), formatBufferUnits - 1);
  EXPECT_EQ(line.back(), u'y');  // cut before the closing quotation mark
  EXPECT_EQ(f.format(4, comment.c_str()).size(), comment.size());  // free texts are copied whole
}

TEST(Catalogue, EveryVrmlRowHasAPrefixAndAText) {
  for (uint32_t table = 1; table <= 2; ++table) {
    VrmlMessageTable rows = vrmlMessageTable(table);
    // These counts set the limits of the unknown codes: 0x880 + 0x35 = 0x8B5 and 0x880 + 0x42 =
    // 0x8C2. A new row moves them and the tests of those limits.
    EXPECT_EQ(rows.count, table == 1 ? 0x35u : 0x42u);
    for (uint32_t i = 0; i < rows.count; ++i) {
      EXPECT_LT(rows.rows[i].prefix, vrmlNoPrefix) << table << " " << i;
      EXPECT_NE(rows.rows[i].text, nullptr);
    }
  }
  EXPECT_EQ(vrmlMessageTable(0).count, 4u);
}

TEST(Catalogue, FixedTextsAreFoundInEveryFamilyTable) {
  EXPECT_STREQ(findFixedText(0x80000005u), "out of memory");
  EXPECT_STREQ(findFixedText(0x80000d07u), "Direct3D 11 error: lost GPU (may be overload or driver problems)");
  // No fixed text exists for this code because its message is fetched from the system by error
  // number.
  EXPECT_EQ(findFixedText(0x80000b00u), nullptr);
  using Provider = FixedTextTable (*)();
  // A code listed by two families must carry the same text in both, and texts are pure ASCII.
  for (Provider provider : {generalFixedTexts, stlFixedTexts, bmpFixedTexts, iffFixedTexts, pcxTimFixedTexts,
                            wadSpriteFixedTexts, d3dFixedTexts, viewerFixedTexts, gzipFixedTexts}) {
    FixedTextTable table = provider();
    for (uint32_t i = 0; i < table.count; ++i) {
      // The lookup takes a code alone, so one listed twice with different texts would fail for one
      // of its tables.
      EXPECT_STREQ(findFixedText(table.rows[i].code), table.rows[i].text) << std::hex << table.rows[i].code;
      for (const char* c = table.rows[i].text; *c; ++c) EXPECT_LT(static_cast<uint8_t>(*c), 0x80u);
      // The mask removes the top four bits, so 0x80000897 and 0x40000897 both compare as 0x897.
      uint32_t low = table.rows[i].code & 0x0FFFFFFFu;
      EXPECT_FALSE(low >= 0x880 && low <= 0x8FF) << "VRML codes come from their own tables";
    }
  }
}
