// The VRML rows of the catalogue as the user reads them: the prefix, then a line number exactly
// where the row asks for one (the argument points into the text), then the message. The rows
// are walked from the tables themselves; a few lines are given word for word.
#include <gtest/gtest.h>
#include <string>
#include "loading/formatting_sink.h"
#include "loading/vrml_messages.h"

namespace {
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string lastText;
uint64_t keepText(void*, uint32_t code, uint64_t argument, const char16_t*) {
  lastText = code == 6 ? reinterpret_cast<const char16_t*>(uintptr_t(argument)) : u"(not a text)";
  return 1;
}
std::u16string format(FormattingSink* sink, uint32_t code, const uint8_t* argument) {
  formatDiagnostic(sink, code, reinterpret_cast<uintptr_t>(argument), nullptr);
  return lastText;
}

const std::string file = "#VRML V1.0 ascii\n\nSeparator {\n}\n";
const uint8_t* text() { return reinterpret_cast<const uint8_t*>(file.data()); }
const uint8_t* onLine3() { return text() + file.find('S'); }

// A sink whose line numbers count in `file`.
struct Formatter {
  FormattingSink sink;
  Formatter() {
    formattingSinkInit(&sink, nullptr, keepText);
    formattingSinkSetText(&sink, text(), text() + file.size());
  }
  std::u16string operator()(uint32_t code, const uint8_t* argument = nullptr) { return format(&sink, code, argument); }
};
}  // namespace

TEST(VrmlCatalogue, ALineNumberWhereTheRowAsksForOne) {
  Formatter f;
  for (uint32_t table = 1; table <= 2; ++table) {
    VrmlMessageTable rows = vrmlMessageTable(table);
    for (uint32_t i = 0; i < rows.count; ++i) {
      const VrmlMessage& row = rows.rows[i];
      uint32_t code = table << 30 | (0x880 + i);
      std::string head = vrmlPrefixes[row.prefix], tail = std::string(": ") + row.text;
      size_t named = tail.find("%s");
      if (named != std::string::npos) {  // a file name, quoted, whose bytes give the line
        const CodedText name{onLine3(), 9, 0};
        tail.replace(named, 2, "\"Separator\"");
        EXPECT_EQ(f(code, reinterpret_cast<const uint8_t*>(&name)), widen(head + " (line 3)" + tail)) << std::hex << code;
        continue;
      }
      EXPECT_EQ(f(code), widen(head + tail)) << std::hex << code;
      EXPECT_EQ(f(code, onLine3()), widen(row.lineFlag ? head + " (line 3)" + tail : head + tail)) << std::hex << code;
    }
    // One past the end of the table has no text.
    EXPECT_EQ(f(table << 30 | (0x880 + rows.count), onLine3()), u"<unknown>");
  }
}

TEST(VrmlCatalogue, AFewLinesWordForWord) {
  Formatter f;
  EXPECT_EQ(f(0x40000885u, onLine3()), u"VRML 1 warning: duplicate 'BackgroundColor'; ignoring");
  EXPECT_EQ(f(0x4000088Fu), u"VRML warning: invalid vector; assuming zero");
  EXPECT_EQ(f(0x40000884u), u"VRML 1 compatibility warning: 'Switch.whichChoice -3' is deprecated (use a 'Group' node instead); loading anyway");
  EXPECT_EQ(f(0x80000897u, onLine3()), u"VRML 2 error (line 3): invalid string literal; aborting");
  EXPECT_EQ(f(0x80000883u), u"VRML 1 compatibility warning: control character in name; loading anyway");
  // The name of an included file is shown in its code page (UTF-8 in VRML 2.0).
  const std::string url = "parts/\xC3\xA4.wrl";
  const CodedText name{reinterpret_cast<const uint8_t*>(url.data()), uint32_t(url.size()), 65001};
  EXPECT_EQ(f(0x400008B0u, reinterpret_cast<const uint8_t*>(&name)),
            u"VRML warning: included file \"parts/\u00E4.wrl\" not found; ignoring");
}

TEST(VrmlCatalogue, NoticeBitAndClassElevenReadTheSameRows) {
  Formatter f;
  for (uint32_t table = 1; table <= 2; ++table) {
    VrmlMessageTable rows = vrmlMessageTable(table);
    for (uint32_t i = 0; i < rows.count; ++i) {
      uint32_t code = table << 30 | (0x880 + i);
      std::u16string expected = f(code);
      EXPECT_EQ(f(code | 0x10000000u), expected) << std::hex << code;
      if (table == 2) {
        EXPECT_EQ(f(code | 0xC0000000u), expected) << std::hex << code;
      }
    }
  }
}

TEST(VrmlCatalogue, PrefixNumbers) {
  const char* const expected[12] = {
      "VRML info",    "VRML 1 info",    "VRML 2 info",    "VRML warning",
      "VRML 1 warning", "VRML 2 warning", "VRML compatibility warning", "VRML 1 compatibility warning",
      "VRML 2 compatibility warning", "VRML error", "VRML 1 error", "VRML 2 error"};
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(vrmlPrefixes[i], expected[i]) << i;
  EXPECT_EQ(vrmlNoPrefix, 12);
  for (uint32_t table = 1; table <= 2; ++table) {
    VrmlMessageTable rows = vrmlMessageTable(table);
    for (uint32_t i = 0; i < rows.count; ++i) EXPECT_LT(rows.rows[i].prefix, vrmlNoPrefix) << table << " " << i;
  }
  VrmlMessageTable notices = vrmlMessageTable(0);
  for (uint32_t i = 0; i < notices.count; ++i) EXPECT_EQ(notices.rows[i].prefix, vrmlNoPrefix);
}
