// The general rows of the catalogue and the codes that readers raise without a text.
#include <gtest/gtest.h>
#include <string>
#include "loading/formatting_sink.h"
#include "viewer/export_codes.h"
#include "viewer/image_view_codes.h"

namespace {
// Turns codes into lines through a sink and compares them with the exact texts, or with the
// unknown line where a code has none. The callback leaves its result in one shared string. Before
// each code that string is set to a marker, so a code that sends nothing and one passed on
// unformatted can be told apart from a real line.
std::u16string lastText;
uint64_t keepText(void*, uint32_t code, uint64_t argument, const char16_t*) {
  lastText = code == 6 ? reinterpret_cast<const char16_t*>(uintptr_t(argument)) : u"(not a text)";
  return 1;
}
// Each call uses a new sink, so no cached state passes from one code to the next. The context is
// null because the callback ignores it.
std::u16string format(uint32_t code, uint64_t argument = 0) {
  FormattingSink sink;
  formattingSinkInit(&sink, nullptr, keepText);
  lastText = u"(nothing)";
  formatDiagnostic(&sink, code, argument, nullptr);
  return lastText;
}
}  // namespace

TEST(GeneralTexts, FamilyZeroRows) {
  EXPECT_EQ(format(0), u"BMP info: non-zero padding between headers and image data (some programs store "
                       u"additional information there)");
  EXPECT_EQ(format(1), u"BMP info: extra data after end of file");
  EXPECT_EQ(format(0x80000005u), u"out of memory");
  EXPECT_EQ(format(0x80000006u), u"out of GPU memory");
  EXPECT_EQ(format(0x80000007u), u"file not found");
}

TEST(GeneralTexts, CodesWithoutATextShowUnknown) {
  for (uint32_t code = 0x80000300u; code <= 0x8000030Au; ++code) EXPECT_EQ(format(code), u"<unknown>") << code;
  EXPECT_EQ(format(0x40000609u), u"<unknown>");
  EXPECT_EQ(format(0x10000d01u), u"<unknown>");
  // 2 and 0x80000001 are gaps in the general family: their neighbours have texts or special
  // handling, and they have neither.
  EXPECT_EQ(format(2), u"<unknown>");
  EXPECT_EQ(format(0x80000001u), u"<unknown>");
  // The free messages need their text; without one there is nothing to show.
  EXPECT_EQ(format(0x40000000u), u"<unknown>");
  // The default argument 0 arrives as a null text pointer.
  EXPECT_EQ(format(0x80000002u), u"<unknown>");
}

// The viewer's own family: the image view and Export, each failure one line.
TEST(GeneralTexts, ViewerRows) {
  EXPECT_EQ(format(image_view_code::pageTooLarge), u"Image view error: the page is too large to be shown on the screen");
  EXPECT_EQ(format(export_code::cannotCreateFile), u"Export error: the PNG file could not be created");
  EXPECT_EQ(format(export_code::encoderFailed),
            u"Export error: the Windows Imaging Component could not write the PNG file");
  EXPECT_EQ(format(export_code::viewNotRendered), u"Export error: the 3D view could not be rendered");
  EXPECT_EQ(format(export_code::pageNotConverted), u"Export error: the page could not be converted");
  // The codes come from two headers but must share one family number.
  for (uint32_t code : {image_view_code::pageTooLarge, export_code::cannotCreateFile, export_code::pageNotConverted})
    EXPECT_EQ(diag::familyOf(code), 0xCu);
}
