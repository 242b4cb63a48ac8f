// The VRML 1.0 character readers: words, names, values and lists.
#include <gtest/gtest.h>
#include "formats/vrml/vrml1_reader.h"
#include "formats/vrml/vrml_codes.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// Feeds short texts to the VRML 1.0 value, name and list readers, then compares the outcome, the
// stored bytes and the sequence of diagnostic codes. A V1Read holds what one read needs: the text,
// a recording sink, an arena, and a reader whose cursor and end point into that text. The
// parameterised test checks outcomes over a table; the tests after it look at stored bytes, names,
// the list limit and comments. The destructor releases the arena, so values read through the
// object are examined while it is in scope.
struct V1Read {
  ExactText text;
  RecordingSink recorder;
  Arena arena = arenaCreate();
  VrmlV1Reader reader;
  explicit V1Read(const std::string& source) : text(source) {
    reader = VrmlV1Reader{reinterpret_cast<const char*>(text.begin()), reinterpret_cast<const char*>(text.end()),
                          arena, &recorder.sink};
  }
  ~V1Read() { arenaDestroy(arena); }
  std::string codes() const {
    std::string out;
    char buffer[16];
    for (const RecordedReport& r : recorder.reports) {
      // A blank, eight hex digits and the terminator take 10 bytes, so the buffer has room to
      // spare. Two reports come out as "80000884 80000884".
      snprintf(buffer, sizeof buffer, "%s%08X", out.empty() ? "" : " ", r.code);
      out += buffer;
    }
    return out;
  }
  size_t consumed() const { return size_t(reader.cursor - reinterpret_cast<const char*>(text.begin())); }
};

struct ValueCase {
  const char* what;
  std::string text;
  VrmlV1FieldType type;
  bool ok;
  // Joined as V1Read::codes() does it. This is compared whether or not the read succeeds, so a row
  // with ok set can still name a code, as the zero-axis rotation does with 800008B2.
  const char* reports;
  int32_t count;  // slot count on success
};

// Several rows differ from another by a single rule: commas fail inside one vec3f but pass between
// the elements of a list. The oversized image announces 32767 * 32767 = 1073676289 pixels and
// supplies two, so the read must end with 80000880, the code of the other texts that run out.
const ValueCase valueCases[] = {
    {"long", " 0x1F ", V1SFLong, true, "", 1},
    {"long missing", " x", V1SFLong, false, "80000888", 0},
    {"long at the end", "  # only a comment", V1SFLong, false, "80000880", 0},
    {"float needs no delimiter", "1.5}", V1SFFloat, true, "", 1},
    {"vec3f with commas fails", "1, 2, 3", V1SFVec3f, false, "80000888", 0},
    {"vec3f", "1 2 3", V1SFVec3f, true, "", 1},
    {"vec3f not finite", "1e39 0 0", V1SFVec3f, true, "4000088F", 1},
    {"vec2f", "1 2", V1SFVec2f, true, "", 1},
    {"color bright", "255 128 0", V1SFColor, true, "40000891", 1},
    {"color negative", "-1 0 0", V1SFColor, true, "40000890", 1},
    {"rotation normalised quietly", "0 0 2 1", V1SFRotation, true, "", 1},
    {"rotation zero axis", "0 0 0 1", V1SFRotation, true, "800008B2", 1},
    {"bool TRUE", " TRUE", V1SFBool, true, "", 1},
    {"bool 0", "0", V1SFBool, true, "", 1},
    {"bool true", "true", V1SFBool, false, "80000890", 0},
    {"enum word", " PER_VERTEX }", V1SFEnum, true, "", 1},
    {"string quoted", " \"a\\\"b\" ", V1SFString, true, "", 1},
    {"string unquoted", " word ", V1SFString, true, "", 1},
    {"string unterminated", " \"abc", V1SFString, false, "80000889", 0},
    {"string empty word", " }", V1SFString, true, "", 1},
    {"matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", V1SFMatrix, true, "", 1},
    {"matrix short", "1 0 0 0", V1SFMatrix, false, "80000880", 0},
    {"image", "2 1 1 0xFF 0x7F", V1SFImage, true, "", 1},
    {"image of zero width", "0 0 0", V1SFImage, false, "800008B5", 0},
    {"image too wide", "32768 1 1", V1SFImage, false, "800008B5", 0},
    {"image height", "1 0 1", V1SFImage, false, "800008B6", 0},
    {"image components", "1 1 5", V1SFImage, false, "800008B7", 0},
    {"image bigger than its text", "32767 32767 4 1 2", V1SFImage, false, "80000880", 0},
    {"bit mask word", " ALL ", V1SFBitMask, true, "", 1},
    {"bit mask with bars", "(SIDES | BOTTOM)", V1SFBitMask, true, "", 2},
    {"bit mask without bars", "( SIDES BOTTOM TOP )", V1SFBitMask, true, "", 3},
    {"bit mask of 32 words", [] {
       // Gives "( W0 W1 ... W31)", 32 words, the largest mask that is accepted.
       std::string s = "(";
       for (int i = 0; i < 32; ++i) s += " W" + std::to_string(i);
       return s + ")";
     }(), V1SFBitMask, true, "", 32},
    {"bit mask unterminated", "( SIDES", V1SFBitMask, false, "80000880", 0},
    {"bit mask of 33 words", [] {
       // W32 is the 33rd word, one past the limit, so the read fails with 80000892.
       std::string s = "(";
       for (int i = 0; i < 33; ++i) s += " W" + std::to_string(i);
       return s + ")";
     }(), V1SFBitMask, false, "80000892", 0},
    {"MF longs", "[ 1, 2 3, ]", V1MFLong, true, "", 3},
    {"MF single", " 7", V1MFLong, true, "", 1},
    {"MF empty", "[ ]", V1MFFloat, true, "", 0},
    {"MF strings", "[ \"a\", b, \"c d\" ]", V1MFString, true, "", 3},
    {"MF string list ends at a brace", "[ a }", V1MFString, false, "80000889", 0},
    {"MF vec3f with commas between elements", "[ 1 2 3, 4 5 6 ]", V1MFVec3f, true, "", 2},
    {"MF unterminated", "[ 1 2", V1MFFloat, false, "80000880", 0},
    {"MF colours", "[ 1 0 0, 0 1 0 ]", V1MFColor, true, "", 2},
    {"MF vec2f", "[ 1 0 ]", V1MFVec2f, true, "", 1},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueCase. Failures then show the row's description in place of a raw byte dump.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.what; }
class V1Values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(V1Values, ReadAsTheRulesSay) {
  const ValueCase& c = GetParam();
  V1Read read(c.text);
  uint8_t value[16] = {};
  // No row expects -1, so a successful read that leaves the count unwritten fails the comparison
  // below.
  int32_t count = -1;
  EXPECT_EQ(v1ReadFieldValue(&read.reader, c.type, value, &count), c.ok);
  EXPECT_EQ(read.codes(), c.reports);
  if (c.ok) {
    EXPECT_EQ(count, c.count);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, V1Values, ::testing::ValuesIn(valueCases), [](const auto& info) {
  std::string name;
  // GoogleTest accepts letters, digits and underscores in these names: "MF single" becomes
  // "MF_single". Two descriptions that differ in punctuation alone would collide. The cast keeps
  // isalnum from getting a negative char, which is undefined.
  for (char ch : std::string(info.param.what)) name += isalnum(uint8_t(ch)) ? ch : '_';
  return name;
});

TEST(V1Reader, StoredValues) {
  {
    V1Read read(" \"a\\\"b\" ");
    uint8_t value[16];
    int32_t count;
    ASSERT_TRUE(v1ReadFieldValue(&read.reader, V1SFString, value, &count));
    // The slot holds a slice, not characters. The backslash of the escape stays in the text, so
    // the slice is the four bytes a\"b.
    TextSlice s = loadPacked<TextSlice>(value);
    EXPECT_EQ(std::string(s.bytes, s.length), "a\\\"b");
  }
  {
    V1Read read("(SIDES | BOTTOM)");
    uint8_t value[16];
    int32_t count;
    ASSERT_TRUE(v1ReadFieldValue(&read.reader, V1SFBitMask, value, &count));
    // A mask is stored as a pointer to an array of slices, and its length comes back through
    // count. The bar separates words and is not stored as one.
    const TextSlice* words = loadPacked<const TextSlice*>(value);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::string(words[0].bytes, words[0].length), "SIDES");
    EXPECT_EQ(std::string(words[1].bytes, words[1].length), "BOTTOM");
  }
  {
    V1Read read("0 0 2 1");
    uint8_t value[16];
    int32_t count;
    ASSERT_TRUE(v1ReadFieldValue(&read.reader, V1SFRotation, value, &count));
    // The axis 0 0 2 has length 2, so z becomes 2 / 2 = 1. It is the third float, at byte 8.
    EXPECT_EQ(loadPacked<float>(value + 8), 1.0f);
  }
  {
    V1Read read("[ 1 2 3, 4 5 6 ]");
    uint8_t value[16];
    int32_t count;
    ASSERT_TRUE(v1ReadFieldValue(&read.reader, V1MFVec3f, value, &count));
    const uint8_t* elements = loadPacked<const uint8_t*>(value);
    // A list slot holds a pointer to tightly packed elements. The second vector starts at byte 12
    // and its z lies 8 further on, which is the sixth number of the text.
    EXPECT_EQ(loadPacked<float>(elements + 12 + 8), 6.0f);
  }
}

TEST(V1Reader, NamesAndWords) {
  // The readers differ in where they stop and what they report. A word ends before "{" and reports
  // "&" yet succeeds, while a DEF name takes both characters quietly. Node type names need a
  // capital first letter and field names a small one. The literal with \x01 is split in two
  // because b is a hex digit and would otherwise join the escape.
  struct Row {
    const char* text;
    int reader;  // 0 word, 1 DEF name, 2 node type name, 3 field name
    bool ok;
    const char* reports;
    const char* name;
  } rows[] = {
      {"Separator{", 0, true, "", "Separator"},
      {"a.b+c", 0, true, "80000884 80000884", "a.b+c"},
      {"a\x01" "b", 0, true, "80000883", "a\x01" "b"},
      {"a&b", 0, true, "80000884", "a&b"},
      {" name{x ", 1, true, "", "name{x"},
      {" a&b ", 1, true, "", "a&b"},
      {" 1abc", 1, false, "80000882", ""},
      {"   ", 1, false, "80000880", ""},
      {" Cube {", 2, true, "", "Cube"},
      {" cube {", 2, false, "80000886", ""},
      {" radius 1", 3, true, "", "radius"},
      {" Radius 1", 3, false, "80000885", ""},
      {"", 3, false, "80000880", ""},
  };
  for (const Row& row : rows) {
    V1Read read(row.text);
    TextSlice name{};
    bool ok = row.reader == 0   ? v1ReadWord(&read.reader, &name)
              : row.reader == 1 ? v1ReadDefName(&read.reader, &name)
              : row.reader == 2 ? v1ReadNodeTypeName(&read.reader, &name)
                                : v1ReadFieldName(&read.reader, &name);
    EXPECT_EQ(ok, row.ok) << row.text;
    EXPECT_EQ(read.codes(), row.reports) << row.text;
    if (ok) {
      EXPECT_EQ(std::string(name.bytes, name.length), row.name);
    }
  }
}

TEST(V1Reader, ListLimit) {
  V1Read read("[ 1 2 3 4 5 ]");
  // The value is read into a 16-byte scratch buffer and just the four bytes of the long are copied
  // out, so a list slot of four bytes is enough.
  auto readLong = [](VrmlV1Reader* reader, void* at, const void*) {
    uint8_t value[16];
    int32_t count;
    if (!v1ReadSingleValue(reader, V1SFLong, value, &count)) return false;
    byteCopy(at, value, 4);
    return true;
  };
  void* elements;
  uint32_t count;
  // The fifth number passes the limit of four and fails the list. The second list has exactly four
  // and must succeed, which pins the boundary from both sides.
  EXPECT_FALSE(v1ReadList(&read.reader, 4, readLong, nullptr, 4, &elements, &count));
  EXPECT_EQ(read.codes(), "800008B4");
  V1Read exact("[ 1 2 3 4 ]");
  EXPECT_TRUE(v1ReadList(&exact.reader, 4, readLong, nullptr, 4, &elements, &count));
  EXPECT_EQ(count, 4u);
}

TEST(V1Reader, CommentsAreBlanks) {
  // The comment ends at the line break, and the tab and blank after it are skipped as well. The 5
  // is the last of 15 bytes, so the cursor must finish exactly at the end of the text.
  V1Read read("  # comment\n\t 5");
  uint8_t value[16];
  int32_t count;
  ASSERT_TRUE(v1ReadFieldValue(&read.reader, V1SFLong, value, &count));
  EXPECT_EQ(loadPacked<int32_t>(value), 5);
  EXPECT_EQ(read.consumed(), read.text.bytes.size());
}
}  // namespace
