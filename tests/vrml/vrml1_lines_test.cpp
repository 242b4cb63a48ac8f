// Whole VRML 1.0 loads through the loader and the message formatter: the exact lines a user
// reads, and the scene the loader keeps.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "loading/formatting_sink.h"
#include "loading/load.h"
#include "tests/support/formatted_lines.h"
#include "mesh/mesh_scene.h"

namespace {
// A copy of a field of a packed record, so that no reference binds to a misaligned field.
template <class T>
T val(T value) {
  return value;
}

using formatted_lines::Lines;
using formatted_lines::keepText;

// One load: `body` is the file without its header line, `loads` the expected result of loadModel,
// and `lines` the exact messages in order, empty for a silent load.
struct LineCase {
  const char* what;
  std::string body;
  bool loads;
  std::vector<std::u16string> lines;
};

// deep(2) gives two "Separator {" lines and two "}" lines. The table uses 127, the first depth
// that is refused.
std::string deep(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "Separator {\n";
  for (int i = 0; i < depth; ++i) out += "}\n";
  return out;
}

// Makes depth through references instead of braces: each Ln holds only a USE of the one before, so
// the braces nest at most two deep. useChain(125) defines L0 to L125, and following L125 passes
// 126 Separators and then the Cube, 127 nodes in a row.
std::string useChain(int links) {
  std::string out = "DEF L0 Separator { Cube { } }\n";
  for (int i = 1; i <= links; ++i)
    out += "DEF L" + std::to_string(i) + " Separator { USE L" + std::to_string(i - 1) + " }\n";
  return out;
}

// Cases that do not load end in a line with "aborting"; cases that load have warnings at most.
// Where a body has several faults, the lines follow their order in the file: "extensions" gets one
// each for DrawStyle, BackgroundColor, LightModel and renderCaching. In "switch", -3 is accepted
// as an old spelling, while 4 is out of range for a single child and hides it. "background colour
// twice" holds three definitions and still expects one warning.
std::vector<LineCase> lineCases() {
  return {
      {"clean", "Separator { Material { diffuseColor 1 0 0 } Cube { } }\n", true, {}},
      {"missing brace", "Separator {\n  Cube width 2\n}\n", false, {u"VRML 1 error: missing '{'; aborting"}},
      {"end of file", "Separator {\n  Cube {\n", false, {u"VRML 1 error: unexpected end of file; aborting"}},
      {"unknown field", "Cube { size 2 }\n", false, {u"VRML 1 error: missing node or field definition; aborting"}},
      {"field before fields", "Gadget { size 2 }\n", false, {u"VRML 1 error: missing 'fields' keyword; aborting"}},
      {"bad field type", "Gadget { fields [ SFWord size ] }\n", false, {u"VRML 1 error: invalid field type; aborting"}},
      {"digit in DEF name", "DEF 2x Cube { }\n", false, {u"VRML 1 error: node name begins with a digit; aborting"}},
      {"USE without DEF", "Separator { USE Ghost }\n", false, {u"VRML error: 'USE' without 'DEF'; aborting"}},
      {"nesting", deep(127), false, {u"VRML error: nesting is too deep (limit is 127); aborting"}},
      {"USE chain too deep", useChain(125), false, {u"VRML error: nesting is too deep (limit is 127); aborting"}},
      {"children before fields", "Separator { Cube { } renderCulling ON }\n", true,
       {u"VRML 1 compatibility warning: encountered child nodes before fields; loading anyway"}},
      {"unknown wrap word", "Texture2 { wrapS ROUND wrapT ROUND }\n", true,
       {u"VRML 1 warning: 'Texture2.wrapS' is neither 'REPEAT' nor 'CLAMP'; assuming 'REPEAT'",
        u"VRML 1 warning: 'Texture2.wrapT' is neither 'REPEAT' nor 'CLAMP'; assuming 'REPEAT'"}},
      {"extensions", "DrawStyle { } BackgroundColor { } LightModel { } Separator { renderCaching ON }\n", true,
       {u"VRML 1 compatibility warning: 'OpenInventor' extension; ignoring",
        u"VRML 1 compatibility warning: 'Live3D' extension; ignoring",
        u"VRML 1 compatibility warning: 'VRWeb' extension; ignoring",
        u"VRML 1 compatibility warning: 'OpenInventor' extension; ignoring"}},
      {"matrix", "MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 3 }\n", true,
       {u"VRML 1 compatibility warning: 4x4 matrices are deprecated; ignoring last column"}},
      {"switch", "Switch { whichChild -3 Cube { } } Switch { whichChild 4 Cube { } }\n", true,
       {u"VRML 1 compatibility warning: 'Switch.whichChoice -3' is deprecated (use a 'Group' node instead); loading anyway",
        u"VRML 1 warning: invalid 'Switch.whichChoice'; treating children as hidden"}},
      {"background colour twice",
       "DEF BackgroundColor Info { string \"1 0 0\" } Separator { DEF BackgroundColor Info { string \"0 1 0\" } }\n"
       "DEF BackgroundColor Info { string \"0 0 1\" }\n",
       true, {u"VRML 1 warning: duplicate 'BackgroundColor'; ignoring"}},
      {"shape hints", "ShapeHints { vertexOrdering ODD shapeType ROUND }\n", true,
       {u"VRML 1 warning: invalid 'ShapeHints.vertexOrdering'; assuming 'COUNTERCLOCKWISE'",
        u"VRML 1 warning: invalid 'ShapeHints.shapeType'; assuming 'UNKNOWN'"}},
      {"parts", "Cylinder { parts LID } Cone { parts LID }\n", true,
       {u"VRML 1 warning: invalid 'Cylinder.parts'; assuming no parts",
        u"VRML 1 warning: invalid 'Cone.parts'; assuming no parts"}},
      {"bad binding", "MaterialBinding { value SOMETIMES }\n", false, {u"VRML 1 error: bad binding; aborting"}},
      {"seem like",
       "NormalBinding { value PER_FACE } MaterialBinding { value PER_VERTEX_INDEXED }\n"
       "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
       "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] normalIndex [ 0, 0, 0, -1 ] }\n",
       true,
       {u"VRML 1 warning: normals are 'PER_FACE' but seem like 'PER_VERTEX_INDEXED'; assuming the latter",
        u"VRML 1 warning: materials are 'PER_VERTEX_INDEXED' but seem like 'PER_VERTEX'; assuming the latter"}},
      {"collapsed polygon", "Coordinate3 { point [ 0 0 0, 1 0 0 ] } IndexedFaceSet { coordIndex [ 0, 1, -1 ] }\n", true,
       {u"VRML warning: collapsed polygon; ignoring"}},
      {"bright colour", "Material { diffuseColor 255 128 0 }\n", true,
       {u"VRML warning: color too bright; assuming integer"}},
  };
}

TEST(Vrml1Lines, WhatTheUserReads) {
  for (const LineCase& c : lineCases()) {
    // The loader tells the format by this header, so the bodies in the table leave it out and
    // begin on the file's second line.
    std::string file = "#VRML V1.0 ascii\n" + c.body;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(file.data());
    Lines lines;
    FormattingSink sink;
    // The sink passes its finished lines to keepText together with `lines`. It is also given the
    // same text range that the loader reads, and both are set before the load starts.
    formattingSinkInit(&sink, &lines, keepText);
    formattingSinkSetText(&sink, first, first + file.size());
    Arena arena = arenaCreate();
    ModelRecord record{};
    EXPECT_EQ(loadModel(&record, 0, first, first + file.size(), arena, &sink.head), c.loads) << c.what;
    // Checked for failed loads too: the kind is set even when no scene comes out.
    EXPECT_EQ(record.kind, 2) << c.what;
    // Compares the whole list, so an extra, missing or reordered message fails as well as a wrong
    // word.
    EXPECT_EQ(lines.texts, c.lines) << c.what;
    if (c.loads) {
      // ASSERT, because the next checks read through the pointer.
      ASSERT_NE(record.scene, nullptr) << c.what;
      EXPECT_EQ(val(record.scene->codePage), 0u) << c.what;
      // The scene remembers the arena it was loaded into.
      EXPECT_EQ(val(record.scene->arena), arena) << c.what;
    }
    // Comes last in the round, after the checks that read the scene; each case gets a new arena.
    arenaDestroy(arena);
  }
}

// Loads one group twice, first by its DEF and then by USE at the top level, and checks that the
// second occurrence gets nodes, meshes and a texture of its own.
TEST(Vrml1Lines, LoadedSceneCounts) {
  std::string file =
      "#VRML V1.0 ascii\n"
      "DEF Robot Separator {\n"
      "  DEF Title Info { string \"Robot\" }\n"
      "  Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
      "  MaterialBinding { value PER_PART }\n"
      "  Texture2 { filename \"metal.bmp\" }\n"
      "  Separator { Translation { translation 0 2 0 } Sphere { radius 0.5 } }\n"
      "  Cube { } Cylinder { parts SIDES } Cone { }\n"
      "}\n"
      "USE Robot\n";
  const uint8_t* first = reinterpret_cast<const uint8_t*>(file.data());
  Arena arena = arenaCreate();
  ModelRecord record{};
  // A null sink is accepted: the load then runs without reporting to anyone.
  ASSERT_TRUE(loadModel(&record, 0, first, first + file.size(), arena, nullptr));
  const MeshScene* scene = record.scene;
  // root, twice (Robot, its inner Separator, sphere, cube, cylinder, cone)
  EXPECT_EQ(val(scene->nodeCount), 13u);
  // Four shapes (sphere, cube, cylinder, cone) in each of the two occurrences. The node count
  // above is built the same way: 1 root + 2 × 6 nodes = 13.
  EXPECT_EQ(val(scene->meshCount), 8u);
  EXPECT_EQ(val(scene->materialCount), 3u);
  // The file has one Texture2 node, yet there is a texture for each occurrence of Robot; the last
  // mesh, in the second occurrence, therefore uses index 1.
  EXPECT_EQ(val(scene->textureCount), 2u);
  // Meshes follow the order of the shapes in the file: 0 is the sphere and 2 the cylinder, here
  // with its sides only.
  EXPECT_EQ(val(scene->meshes[0].vertexCount), 561u);
  EXPECT_EQ(val(scene->meshes[2].vertexCount), 66u);
  EXPECT_EQ(val(scene->meshes[7].textureIndex), 1u);
  // Node 0 is the root and 1 to 6 are the first Robot with its content, so node 1 is the first
  // Robot and node 7 the second.
  EXPECT_EQ(std::string(scene->nodes[1]->title.bytes, scene->nodes[1]->title.length), "Robot");
  EXPECT_EQ(std::string(scene->nodes[7]->name.bytes, scene->nodes[7]->name.length), "Robot");
  arenaDestroy(arena);
}
}  // namespace
