// VRML 2.0 token rules seen through the values they give: what opens and ends a string, what
// ends a word or a comment, where the header line ends, commas as white space.
#include <gtest/gtest.h>
#include "tests/vrml/vrml_test_support.h"

namespace {
// The title of the first root (a WorldInfo), or "<failed codes>" when the parse fails.
std::string titleOf(const std::string& text) {
  // The parse object is local, so whatever is read from the scene has to be copied before this
  // function returns.
  Vrml2Parse parse(text, false);
  if (!parse.parsed) return "<failed " + parse.codes() + ">";
  // Guards the access to roots[0] below. A text with only a header and comments parses but has no
  // roots, and gives "<roots 0>".
  if (parse.scene.rootCount != 1) return "<roots " + std::to_string(parse.scene.rootCount) + ">";
  // The position is fixed: slot 1 is read as the title without checking that the root is a
  // WorldInfo, so each text must put one first.
  TextSlice title = slotString(parse.scene.roots[0]->slots[1]);
  // The slice carries its own length, so the string is built from pointer and length and not from
  // a terminator.
  return std::string(title.bytes, title.length);
}

struct TitleCase {
  const char* what;
  // The complete text, header included, so that rows can vary how the header line ends.
  std::string text;
  std::string title;
};

// Escapes stay as written: the title of the escaped-quote row keeps its backslash and is four
// bytes long. The string limit counts the quotes, so 65533 bytes plus two make 65535 and pass,
// while one more fails. The white space row needs an explicit length because it contains a zero
// byte; its 21 covers 20 written bytes and the literal's closing zero.
const TitleCase titleCases[] = {
    {"quoted", vrml2("WorldInfo { title \"a b\" }"), "a b"},
    {"an apostrophe opens a string that a double quote ends", vrml2("WorldInfo { title 'ab\" }"), "ab"},
    {"a backslash opens one too", vrml2("WorldInfo { title \\ab\" }"), "ab"},
    {"a backslash keeps a double quote inside", vrml2("WorldInfo { title \"a\\\"b\" }"), "a\\\"b"},
    {"unquoted word", vrml2("WorldInfo { title abc }"), "abc"},
    {"word bytes above 0x7F", vrml2("WorldInfo { title \xC3\xA9t\xC3\xA9 }"), "\xC3\xA9t\xC3\xA9"},
    {"lower-case true is a word", vrml2("WorldInfo { title true }"), "true"},
    {"TRUE is a keyword, not a string", vrml2("WorldInfo { title\nTRUE }"), "<failed 800008A3@3>"},
    {"a number sign ends a word and starts a comment", vrml2("WorldInfo { title ab#c }\n}"), "ab"},
    {"an apostrophe ends a word and opens a string", vrml2("WorldInfo { info [ ab'c\" ] title x }"), "x"},
    {"a comment ends at a vertical tab", vrml2("# c\x0BWorldInfo { title a }"), "a"},
    {"a comment ends at a form feed", vrml2("# c\x0CWorldInfo { title a }"), "a"},
    {"a comment ends at a carriage return", vrml2("# c\rWorldInfo { title a }"), "a"},
    {"the header line ends at a carriage return", "#VRML V2.0 utf8 more\rWorldInfo { title a }", "a"},
    {"the header line ends at a vertical tab", "#VRML V2.0 utf8\x0BWorldInfo { title a }", "a"},
    {"without a line end nothing follows the header", "#VRML V2.0 utf8 WorldInfo { title a }", "<roots 0>"},
    {"bytes up to 0x20 are white space", vrml2(std::string("WorldInfo\x01{\x1Ftitle\x00z}", 21)), "z"},
    {"a string of 65535 bytes with its quotes", vrml2("WorldInfo { title \"" + std::string(65533, 's') + "\" }"),
     std::string(65533, 's')},
    {"a string of 65536 bytes", vrml2("WorldInfo {\ntitle \"" + std::string(65534, 's') + "\" }"),
     "<failed 80000898@3>"},
    {"only a header and comments", vrml2("# nothing\n  # more\n"), "<roots 0>"},
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.what; }
class TokenRules : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TokenRules, GiveTheseTitles) {
  const TitleCase& c = GetParam();
  // One comparison covers titles, failures and root counts, since titleOf turns all three into
  // strings.
  EXPECT_EQ(titleOf(c.text), c.title);
}

INSTANTIATE_TEST_SUITE_P(Vrml2, TokenRules, ::testing::ValuesIn(titleCases), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.what)) name += isalnum(uint8_t(ch)) ? ch : '_';
  return name;
});

TEST(TokenRules, CommasAreWhiteSpaceAndListsOfOneNeedNoBrackets) {
  Vrml2Parse parse(vrml2("Transform { translation 1,2,,3 }\nCoordinate { point 4 5 6 }\nCoordinate { point [] }\n"
                         "Group{children[Group{}Group{}]}"),
                   false);
  // ASSERT is used here and for the root count, because the lines below index four roots and must
  // not run without them.
  ASSERT_TRUE(parse.parsed) << parse.codes();
  ASSERT_EQ(parse.scene.rootCount, 4u);
  const VrmlFieldSlot& translation = parse.scene.roots[0]->slots[1];
  EXPECT_EQ(slotFloat(translation, 0), 1.0f);
  EXPECT_EQ(slotFloat(translation, 1), 2.0f);
  EXPECT_EQ(slotFloat(translation, 2), 3.0f);
  // The count is in elements, not numbers: "point 4 5 6" is one vector and gives 1, and the empty
  // brackets give 0.
  int32_t single = parse.scene.roots[1]->slots[0].count, empty = parse.scene.roots[2]->slots[0].count;
  EXPECT_EQ(single, 1);
  EXPECT_EQ(empty, 0);
  // This group is written without any spaces, so two children also show that braces and brackets
  // end a word by themselves.
  int32_t children = parse.scene.roots[3]->slots[0].count;
  EXPECT_EQ(children, 2);
}
}  // namespace
