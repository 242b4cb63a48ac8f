// The line that a VRML 2.0 parse diagnostic carries is that of the token the parser stands on
// when it reports: after a name, the token that follows it; for a bad value, the value itself.
// Each text puts the two on different lines.
#include <gtest/gtest.h>
#include "tests/vrml/vrml_test_support.h"

namespace {
// A row gives a text, whether it parses and the one report expected. The test checks the parsed
// flag instead of ok(), so a row that parses says nothing about its expansion.
struct PositionCase {
  // Has to stay unique once punctuation becomes underscores, because the test names below carry no
  // index.
  const char* what;
  std::string body;  // after the header line (line 1)
  bool parses;
  const char* codes;
};

const PositionCase cases[] = {
    {"name with a leading digit: the token after it", "DEF 1a\nGroup {}", true, "8000089D@3"},
    {"long name: the token after it", "DEF " + std::string(51, 'n') + "\n\nGroup {}", true, "8000089E@4"},
    {"field given twice: its new value", "Sphere { radius 1 radius\n 2 }", true, "800008AB@3"},
    {"boolean: the word", "Cylinder { side\n yes }", false, "800008A0@3"},
    {"integer: the word", "Switch { whichChoice\n\n 1.5 }", false, "800008A1@4"},
    {"float: the word after two good ones", "Transform { translation 1\n 2\n x }", false, "800008A2@4"},
    {"string: the token", "WorldInfo { title\n { }", false, "800008A3@3"},
    {"missing brace: the token after the type", "Group\n\n[", false, "8000089F@4"},
    {"route without TO: the token after the first name", "ROUTE a.b\n\nFROM c.d", false, "800008A4@4"},
    {"statement: the token", "Group {}\n\n}", false, "800008A5@4"},
    {"USE followed by a keyword", "Group { children USE\n TRUE }", false, "8000089C@3"},
    {"exposedField in a Script: the keyword", "Script { exposedField\n SFBool b TRUE }", true, "800008A9@2"},
    {"field role", "PROTO P [\n foo SFBool x ] {}", false, "8000089A@3"},
    {"field type", "PROTO P [ field\n SFFoo x ] {}", false, "8000089B@3"},
    {"IS outside a prototype: the token after the name", "Sphere { radius IS\n r\n }", false, "800008AC@4"},
    {"IS name not found: the token after it", "PROTO P [ field SFFloat r 1 ] { Sphere { radius IS\n q\n } }", false,
     "800008AD@4"},
    {"IS of another type: the token after it", "PROTO P [ field SFBool r TRUE ] { Sphere { radius IS\n r\n } }",
     false, "800008AE@4"},
    {"string not closed: the text end", "WorldInfo { title \"abc\n\n", false, "80000897@4"},
    {"body without its end: no position", "Group {\n\n", false, "80000896@0"},
    {"PROTO body without its end", "PROTO P [] {\n Group {}\n", false, "800008A5@4"},
};

// Lets a failing row show its description instead of raw bytes.
void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.what; }
class ReportPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ReportPositions, AreThoseOfTheCurrentToken) {
  const PositionCase& c = GetParam();
  // Passing false goes with reading parsed below, as this suite is about the parser's own reports.
  Vrml2Parse parse(vrml2(c.body), false);
  EXPECT_EQ(parse.parsed, c.parses);
  // Code and line are compared as one string, so the right code at a neighbouring line still
  // fails.
  EXPECT_EQ(parse.codes(), c.codes);
}

// Descriptions that give the same name would make GoogleTest abort at registration.
INSTANTIATE_TEST_SUITE_P(Vrml2, ReportPositions, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.what)) name += isalnum(uint8_t(ch)) ? ch : '_';
  return name;
});
}  // namespace
