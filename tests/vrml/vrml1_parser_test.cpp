// The VRML 1.0 parser: the node tree, custom nodes with "fields", the "~" marker, DEF/USE,
// nesting limits and every error of the grammar.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "formats/vrml/vrml1_node_table.h"
#include "formats/vrml/vrml1_parser.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// A copy of a field of a packed record, so that no reference binds to a misaligned field.
template <class T>
T val(T value) {
  return value;
}

// One parse, run by the constructor, with what it needs and what it leaves: the text, the recorded
// reports, the arena and the scene. The object owns the arena, so nodes reached through root() may
// be used only while it lives.
struct V1Parse {
  ExactText text;
  RecordingSink recorder;
  Arena arena = arenaCreate();
  VrmlV1Scene scene{};
  bool ok = false;
  // `answer` is what the recorder replies to a report: 1 lets the parse go on after a report that
  // permits it, 0 makes it stop there.
  explicit V1Parse(const std::string& body, uint64_t answer = 1) : text("#VRML V1.0 ascii\n" + body) {
    recorder.answer = answer;
    ok = parseVrml1(&scene, text.begin(), text.end(), arena, &recorder.sink);
  }
  ~V1Parse() { arenaDestroy(arena); }
  // The reported codes in order, each as eight upper-case hex digits, with a blank between them;
  // "" when nothing was reported. The buffer needs 10 characters at most: blank, digits and
  // terminator.
  std::string codes() const {
    std::string out;
    char buffer[16];
    for (const RecordedReport& r : recorder.reports) {
      snprintf(buffer, sizeof buffer, "%s%08X", out.empty() ? "" : " ", r.code);
      out += buffer;
    }
    return out;
  }
  const VrmlV1Node* root() const { return scene.root; }
};

// Copies by length and so does not depend on a terminating zero.
std::string text(TextSlice s) { return std::string(s.bytes, s.length); }
const VrmlV1Node* child(const VrmlV1Node* node, uint32_t i) { return v1ChildAt(node, i); }

// nested(2) gives "Group { Group { } } ", with the braces balanced, so that depth is the one thing
// that can be wrong with it.
std::string nested(int depth, const std::string& type = "Group") {
  std::string out;
  for (int i = 0; i < depth; ++i) out += type + " { ";
  for (int i = 0; i < depth; ++i) out += "} ";
  return out;
}

// `codes` is compared with the whole text of V1Parse::codes(), so "" demands a parse without
// reports.
struct ParseCase {
  const char* what;
  std::string body;
  bool ok;
  const char* codes;
};

// The two "field after children" rows share a body and a code and differ in the recorder's answer:
// the report is a warning that the sink may turn into a stop. "USE A}" fails because the name runs
// on to the next blank and takes the brace with it; likewise "DEF{" lacks the blank that makes DEF
// a keyword and is read as a type name. The binding word SOMETIMES passes here, since the parser
// keeps the word and the loader judges it later. 126 levels are the most that pass.
const ParseCase parseCases[] = {
    {"header only", "", true, ""},
    {"comment only", "# nothing here\n", true, ""},
    {"missing brace", "Cube width 2 }", false, "80000881"},
    {"end inside a body", "Separator { Cube {", false, "80000880"},
    {"stray closing brace", "Cube { } }", false, "8000088C"},
    {"item of neither letter", "Group { 12 }", false, "8000088C"},
    {"type name lower case at top", "cube { }", false, "8000088C"},
    {"unknown field", "Cube { size 2 }", false, "8000088C"},
    {"field of Group", "Group { width 1 }", false, "8000088C"},
    {"field at the top level", "width 1", false, "8000088C"},
    {"custom field before fields", "Thing { radius 1 fields [ SFFloat radius ] }", false, "8000088B"},
    {"invalid field type", "Thing { fields [ SFDouble radius ] }", false, "80000887"},
    {"field name upper case in fields", "Thing { fields [ SFFloat Radius ] }", false, "80000885"},
    {"field after children", "Separator { Cube { } renderCulling ON }", true, "8000088A"},
    {"field after children, stop", "Separator { Cube { } renderCulling ON }", false, "8000088A"},
    {"USE without DEF", "Separator { USE Nothing }", false, "800008B1"},
    {"USE name takes the brace", "DEF A Cube { } Separator { USE A}\n}", false, "800008B1"},
    {"DEF name starts with a digit", "DEF 1a Cube { }", false, "80000882"},
    {"DEF without blank is a type name", "DEF{ }", true, ""},
    {"bad boolean", "PointLight { on yes }", false, "80000890"},
    {"bad number", "Sphere { radius big }", false, "80000888"},
    {"bad binding words parse", "MaterialBinding { value SOMETIMES }", true, ""},
    {"nesting 126", nested(126), true, ""},
    {"nesting 127", nested(127), false, "800008B0"},
    {"nesting 127 with DEF", "DEF x " + nested(127, "Separator"), false, "800008B0"},
};

TEST(Vrml1Parse, Outcomes) {
  for (const ParseCase& c : parseCases) {
    // The label is also input: ", stop" in it makes the recorder answer 0.
    bool stop = std::string(c.what).find(", stop") != std::string::npos;
    V1Parse parse(c.body, stop ? 0 : 1);
    EXPECT_EQ(parse.ok, c.ok) << c.what << ": " << parse.codes();
    EXPECT_EQ(parse.codes(), c.codes) << c.what;
  }
}

// Nodes written side by side at the top level become children of a root that the parser adds, in
// file order.
TEST(Vrml1Parse, TopLevelNodesAreRootChildrenInOrder) {
  V1Parse parse("Cube { } Sphere { radius 2 } DEF Hat Cone { }\nCustom { }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  const VrmlV1Node* root = parse.root();
  EXPECT_EQ(val(root->type), uint8_t(VrmlV1NodeType::Root));
  ASSERT_EQ(val(root->childCount), 4u);
  EXPECT_EQ(val(child(root, 0)->type), uint8_t(VrmlV1NodeType::Cube));
  EXPECT_EQ(val(child(root, 1)->type), uint8_t(VrmlV1NodeType::Sphere));
  EXPECT_EQ(val(child(root, 2)->type), uint8_t(VrmlV1NodeType::Cone));
  EXPECT_EQ(val(text(child(root, 2)->defName)), "Hat");
  EXPECT_EQ(val(child(root, 3)->type), vrmlV1CustomNode);
  // An unknown type without a "fields" list has no descriptor; compare the Gadget below, which has
  // a list and gets one.
  EXPECT_EQ(val(child(root, 3)->descriptor), nullptr);
  const VrmlV1Node* sphere = child(root, 1);
  ASSERT_EQ(val(sphere->fieldCount), 1);
  // The count of a slot is the number of values given.
  EXPECT_EQ(val(sphere->slots[0].count), 1);
  EXPECT_EQ(val(v1SlotFloat(sphere->slots[0])), 2.0f);
  EXPECT_EQ(val(child(root, 0)->slots[0].count), -1);  // width not given
}

TEST(Vrml1Parse, HeaderOnlyGivesEmptyRoot) {
  V1Parse parse("");
  ASSERT_TRUE(parse.ok);
  EXPECT_EQ(val(parse.root()->childCount), 0u);
  // With no children the array is null, so childCount must be looked at before `children`.
  EXPECT_EQ(val(parse.root()->children), nullptr);
}

// A later DEF takes over the name for the USEs that follow, while the earlier node stays in the
// tree and keeps its name.
TEST(Vrml1Parse, DefRebindsAndUseTakesTheNewerNode) {
  V1Parse parse("DEF A Cube { } DEF A Sphere { } Group { USE A USE A }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  const VrmlV1Node* root = parse.root();
  ASSERT_EQ(val(root->childCount), 3u);
  EXPECT_EQ(val(text(child(root, 0)->defName)), "A");
  EXPECT_EQ(val(text(child(root, 1)->defName)), "A");
  const VrmlV1Node* group = child(root, 2);
  ASSERT_EQ(val(group->childCount), 2u);
  EXPECT_EQ(child(group, 0), child(root, 1));  // the same record, not a copy
  EXPECT_EQ(child(group, 1), child(root, 1));
}

// The name is bound only once the node is complete. USE A inside the second A therefore finds the
// Cube; bound any sooner, the Separator would contain itself.
TEST(Vrml1Parse, UseInsideItsOwnDefRefersToTheOlderBinding) {
  V1Parse parse("DEF A Cube { } DEF A Separator { USE A }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  const VrmlV1Node* separator = child(parse.root(), 1);
  EXPECT_EQ(child(separator, 0), child(parse.root(), 0));
}

// Takes the first, a middle and the last of 3000 names, so that entries made early must survive
// the growth of the name store. The Cubes are root children 0 to 2999, which makes the Group child
// 3000.
TEST(Vrml1Parse, ManyDefNamesStayDistinct) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "DEF n" + std::to_string(i) + " Cube { }\n";
  body += "Group { USE n0 USE n1234 USE n2999 }";
  V1Parse parse(body);
  ASSERT_TRUE(parse.ok) << parse.codes();
  const VrmlV1Node* group = child(parse.root(), 3000);
  ASSERT_EQ(val(group->childCount), 3u);
  EXPECT_EQ(child(group, 0), child(parse.root(), 0));
  EXPECT_EQ(child(group, 1), child(parse.root(), 1234));
  EXPECT_EQ(child(group, 2), child(parse.root(), 2999));
}

// Slots follow the order in the "fields" list: size is 0 and teeth is 1. In the name table "size"
// takes 4 + 4 bytes and "teeth" 5 + 3, which are the 16 bytes compared below. Children are allowed
// after the fields, as in built-in nodes.
TEST(Vrml1Parse, CustomNodeWithFields) {
  V1Parse parse("Gadget { fields [ SFFloat size, SFLong teeth ] size 2.5 teeth 12 Cube { } }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  const VrmlV1Node* gadget = child(parse.root(), 0);
  EXPECT_EQ(val(gadget->type), vrmlV1CustomNode);
  ASSERT_NE(val(gadget->descriptor), nullptr);
  ASSERT_EQ(val(gadget->fieldCount), 2);
  EXPECT_EQ(val(gadget->descriptor->types[0]), V1SFFloat);
  EXPECT_EQ(val(gadget->descriptor->types[1]), V1SFLong);
  // The name table: each name padded to a multiple of 4 with at least one zero, then four zeros.
  EXPECT_EQ(val(std::string(gadget->descriptor->names, 16)), std::string("size\0\0\0\0teeth\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(val(gadget->slots[0].count), 1);
  EXPECT_EQ(val(v1SlotFloat(gadget->slots[0])), 2.5f);
  EXPECT_EQ(val(v1SlotLong(gadget->slots[1])), 12);
  EXPECT_EQ(val(gadget->childCount), 1u);
}

// The first "fields" list decides. A second one is read past without a report, and so is a list in
// a built-in node, which keeps pointing at the shared descriptor of its type.
TEST(Vrml1Parse, SecondFieldsListAndFieldsOfBuiltinsAreDropped) {
  V1Parse parse("Gadget { fields [ SFFloat size ] fields [ SFLong other, SFLong more ] size 1 }"
                " Sphere { fields [ SFLong extra ] radius 3 }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  EXPECT_EQ(val(child(parse.root(), 0)->fieldCount), 1);
  EXPECT_EQ(val(child(parse.root(), 1)->fieldCount), 1);
  EXPECT_EQ(val(child(parse.root(), 1)->descriptor), &vrmlV1Descriptors[uint8_t(VrmlV1NodeType::Sphere)]);
  // "other" was declared only in the dropped list, so giving it a value is an unknown field.
  V1Parse later("Gadget { fields [ SFFloat size ] fields [ SFLong other ] other 1 }");
  EXPECT_FALSE(later.ok);
  EXPECT_EQ(later.codes(), "8000088C");
}

// 255 fields are the most a custom node may declare; the 256th ends the parse with a code of its
// own.
TEST(Vrml1Parse, CustomFieldLimit) {
  auto declare = [](int n) {
    std::string body = "Gadget { fields [";
    for (int i = 0; i < n; ++i) body += " SFLong f" + std::to_string(i);
    return body + " ] }";
  };
  V1Parse most(declare(255));
  EXPECT_TRUE(most.ok) << most.codes();
  EXPECT_EQ(val(child(most.root(), 0)->fieldCount), 255);
  V1Parse tooMany(declare(256));
  EXPECT_FALSE(tooMany.ok);
  EXPECT_EQ(tooMany.codes(), "80000893");
}

// An empty list is valid, but it declares nothing, so any field given afterwards is unknown.
TEST(Vrml1Parse, EmptyFieldsListLeavesNoFields) {
  V1Parse parse("Gadget { fields [ ] }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  EXPECT_EQ(val(child(parse.root(), 0)->fieldCount), 0);
  V1Parse given("Gadget { fields [ ] size 1 }");
  EXPECT_FALSE(given.ok);
  EXPECT_EQ(given.codes(), "8000088C");
}

// A "~" after a value keeps the value and marks it in the count: n values become -(n + 1). One
// radius gives -2; two points, or the two words SIDES and TOP, give -3. That leaves -1 for a slot
// that was not given at all, as in the first Sphere.
TEST(Vrml1Parse, TildeMarksIgnoredValues) {
  V1Parse parse("Sphere { radius ~ } Sphere { radius 2 ~ } Coordinate3 { point [ 1 2 3, 4 5 6 ] ~ }"
                " Cylinder { parts (SIDES | TOP) ~ } Sphere { radius 3 radius ~ }");
  ASSERT_TRUE(parse.ok) << parse.codes();
  const VrmlV1Node* root = parse.root();
  EXPECT_EQ(val(child(root, 0)->slots[0].count), -1);
  EXPECT_EQ(val(child(root, 1)->slots[0].count), -2);
  EXPECT_EQ(val(v1SlotFloat(child(root, 1)->slots[0])), 2.0f);
  EXPECT_EQ(val(child(root, 2)->slots[0].count), -3);
  EXPECT_EQ(val(child(root, 3)->slots[0].count), -3);
  EXPECT_EQ(val(child(root, 4)->slots[0].count), 1);  // "~" in place of a value leaves the slot as it was
}

// The report for a late field is a warning: with the default answer 1 the parse goes on and the
// value is stored. Enumeration fields are kept as the word from the file.
TEST(Vrml1Parse, FieldAfterChildIsKept) {
  V1Parse parse("Separator { Cube { } renderCulling OFF }");
  ASSERT_TRUE(parse.ok);
  EXPECT_EQ(parse.codes(), "8000088A");
  const VrmlV1Node* separator = child(parse.root(), 0);
  EXPECT_EQ(val(separator->slots[0].count), 1);
  EXPECT_EQ(val(text(v1SlotText(separator->slots[0]))), "OFF");
}

// The second value replaces the first in the same slot, without a report.
TEST(Vrml1Parse, FieldGivenTwiceKeepsTheLater) {
  V1Parse parse("Cube { width 1 width 4 }");
  ASSERT_TRUE(parse.ok);
  EXPECT_EQ(parse.codes(), "");
  EXPECT_EQ(val(v1SlotFloat(child(parse.root(), 0)->slots[0])), 4.0f);
}

TEST(Vrml1Parse, RootTypeNameIsReadAsRoot) {
  V1Parse parse("__root__ { Cube { } }");
  ASSERT_FALSE(parse.ok);  // "__root__" does not start with an upper-case letter
  EXPECT_EQ(parse.codes(), "8000088C");
  // The name does have a row in the table; it is the parser's check of the first letter that keeps
  // a file from using it.
  EXPECT_EQ(lookupVrmlV1NodeType("__root__", 8), uint8_t(VrmlV1NodeType::Root));
}

// Checks the row table against the descriptors: the same field counts, names and types under the
// same numbers.
TEST(Vrml1Parse, NodeTableSlotsMatchDescriptors) {
  for (uint32_t t = 0; t < vrmlV1BuiltinTypeCount; ++t) {
    const VrmlV1NodeRow& row = vrmlV1NodeTable[t];
    EXPECT_EQ(lookupVrmlV1NodeType(row.name, std::string(row.name).size()), t) << row.name;
    EXPECT_EQ(val(vrmlV1Descriptors[t].fieldCount), val(row.fieldCount));
    for (int i = 0; i < row.fieldCount; ++i) {
      EXPECT_EQ(lookupVrmlV1Field(&vrmlV1Descriptors[t], row.fields[i].name, std::string(row.fields[i].name).size()), i)
          << row.name << "." << row.fields[i].name;
      EXPECT_EQ(vrmlV1Descriptors[t].types[i], row.fields[i].type);
    }
  }
  // A name that is not built in gives the custom type, not an error, and neither a shorter nor a
  // longer name counts as "Cube".
  EXPECT_EQ(lookupVrmlV1NodeType("Cub", 3), vrmlV1CustomNode);
  EXPECT_EQ(lookupVrmlV1NodeType("Cubes", 5), vrmlV1CustomNode);
  // Material's slots are ambientColor 0, diffuseColor 1, specularColor 2, emissiveColor 3,
  // shininess 4 and transparency 5. A field the type lacks gives -1.
  EXPECT_EQ(vrmlV1FieldSlot(VrmlV1NodeType::Material, "transparency"), 5);
  EXPECT_EQ(vrmlV1FieldSlot(VrmlV1NodeType::Cube, "radius"), -1);
}

// Further words and a carriage return on the first line are skipped with it. A text that ends
// right after the header, without a line break, is a valid file with an empty root. The same scene
// variable serves both parses, each with its own arena.
TEST(Vrml1Parse, HeaderLineIsSkippedWhateverItEndsWith) {
  ExactText crlf(std::string("#VRML V1.0 ascii extra words\r\nCube { }"));
  Arena arena = arenaCreate();
  VrmlV1Scene scene{};
  ASSERT_TRUE(parseVrml1(&scene, crlf.begin(), crlf.end(), arena, nullptr));
  EXPECT_EQ(val(scene.root->childCount), 1u);
  arenaDestroy(arena);
  ExactText bare(std::string("#VRML V1.0 ascii"));
  arena = arenaCreate();
  ASSERT_TRUE(parseVrml1(&scene, bare.begin(), bare.end(), arena, nullptr));
  EXPECT_EQ(val(scene.root->childCount), 0u);
  arenaDestroy(arena);
}

// Cuts the file after each byte from 16 on, the length of the bare header. Some cuts are complete
// files and parse, so success is not judged; what must hold is that a failed parse has reported
// something.
TEST(Vrml1Parse, EveryPrefixOfAGoodFileEndsCleanly) {
  const std::string good =
      "#VRML V1.0 ascii\nSeparator { DEF M Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
      "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] }  IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n"
      "  Gadget { fields [ SFFloat a ] a 1 ~ }  Cylinder { parts ( SIDES | TOP ) }  USE M\n}\n";
  for (size_t n = 16; n <= good.size(); ++n) {
    ExactText cut(good.substr(0, n));
    RecordingSink recorder;
    Arena arena = arenaCreate();
    VrmlV1Scene scene{};
    bool ok = parseVrml1(&scene, cut.begin(), cut.end(), arena, &recorder.sink);
    if (!ok) {
      EXPECT_FALSE(recorder.reports.empty()) << n;
    }
    arenaDestroy(arena);
  }
}

// 2000 nodes must give more than 100 progress calls but at most 1000, so progress is reported
// regularly yet not for each node.
TEST(Vrml1Parse, ProgressIsReportedAndAStopEndsTheParse) {
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "Cube { }\n";
  V1Parse parse(body);
  ASSERT_TRUE(parse.ok);
  EXPECT_GT(parse.recorder.progress.size(), 100u);
  EXPECT_LE(parse.recorder.progress.size(), 1000u);
  ExactText text("#VRML V1.0 ascii\n" + body);
  RecordingSink stopper;
  stopper.progressAnswer = 0;
  Arena arena = arenaCreate();
  VrmlV1Scene scene{};
  EXPECT_FALSE(parseVrml1(&scene, text.begin(), text.end(), arena, &stopper.sink));
  // An answer of 0 ends the parse at the first progress call. The result is false with no report,
  // which tells a stop by the user from an error in the file.
  EXPECT_EQ(stopper.progress.size(), 1u);
  EXPECT_TRUE(stopper.reports.empty());
  arenaDestroy(arena);
}
}  // namespace
