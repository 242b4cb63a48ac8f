/*
 * Feeds chunk trees built in memory to read3dsModel and compares the resulting model, or the
 * fault, with what is expected. Most single cases stand in one table, whose rows go through read()
 * and come back as a line of text per record; other tests look at exact values, array growth,
 * groups and transparency. richFile is the common base for the truncation and random-change tests,
 * so a change to it also moves the counts pinned there. Models live in an arena and their names
 * point into the input, so both must outlast every look at a model.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <cstdio>
#include <limits>
#include <string>
#include "formats/3ds/model3ds.h"
#include "tests/3ds/chunk_builder.h"

using namespace chunk3ds;

namespace {

// Takes the length from the record and does not look for a zero; the length leaves the closing
// zero out, so "Box01" gives five characters.
std::string nameOf(const Name3ds& n) { return std::string(reinterpret_cast<const char*>(n.bytes), n.length); }

std::string triple(const float* v) {
  char buffer[64];
  // %g keeps six significant digits, so 128/255 appears as 0.501961. The text is for the table;
  // bit-exact values are compared in ExactColourValues.
  std::snprintf(buffer, sizeof buffer, "(%g,%g,%g)", v[0], v[1], v[2]);
  return buffer;
}

// Everything the reader keeps, in one line per record.
std::string describe(const Model3ds& model) {
  // Large enough for the short names used here; snprintf would cut a longer mesh line at 159
  // characters instead of overrunning.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "scale %g", model.masterScale);
  std::string out = buffer;
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    const Mesh3ds& m = model.meshes[i];
    std::snprintf(buffer, sizeof buffer, "\nmesh '%s' v%u f%u uv%d mat%d", nameOf(m.name).c_str(), m.vertexCount,
                  m.faceCount, m.textureCoordinates != nullptr, m.materialIndex);
    out += buffer;
    // The count is tested first because a mesh without vertices has a null pointer. The first
    // vertex is shown only if its x is not 0, so a mesh starting at the origin has no "first" in
    // its expected text.
    if (m.vertexCount && m.vertices[0] != 0) out += " first" + triple(m.vertices);
  }
  // Materials follow all meshes whatever their order in the file, so expected texts list them
  // last.
  for (uint32_t i = 0; i < model.materialCount; ++i) {
    const Material3ds& m = model.materials[i];
    out += "\nmaterial '" + nameOf(m.name) + "' tex '" + nameOf(m.textureFileName) + "' " + triple(m.ambient) +
           triple(m.diffuse) + triple(m.specular);
  }
  return out;
}

struct Outcome {
  bool ok;
  Fault3ds fault;
  std::string description;
};

// Runs one whole read and keeps nothing but plain values, so that the outcome can be compared
// after the arena and the input are gone.
Outcome read(const Bytes& bytes) {
  // An exact-size copy, so that the sanitizers see any read past the end.
  std::vector<uint8_t> exact(bytes);
  Arena arena = arenaCreate();
  Model3ds model{};
  // Starts as a real fault, so a successful read has to set it to none itself; if it did not, the
  // comparison with Fault3ds::none would fail.
  Fault3ds fault = Fault3ds::outOfMemory;
  bool ok = read3dsModel(&model, ByteView(exact.data(), exact.size()), arena, nullptr, &fault);
  // The description is made before arenaDestroy, since the records it reads live in the arena. On
  // failure it stays empty and the model is not looked at.
  Outcome outcome{ok, fault, ok ? describe(model) : std::string()};
  arenaDestroy(arena);
  return outcome;
}

// Its first x is 1, so describe() prints first(1,2,3) for it. These constants stand above
// treeCases because the table is built from them, and objects with run-time initialisers in one
// source file are initialised in the order they are defined.
const Bytes triangle = vertexList({1, 2, 3, 4, 5, 6, 7, 8, 9});
const Bytes oneFace = faceList({0, 1, 2});
// Ambient, diffuse and specular of a material that sets no colour, in the order describe() prints
// them.
const std::string defaults = "(0,0,0)(1,1,1)(0.2,0.2,0.2)";
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// One file and its result. A row with a fault has an empty expected text, because read() describes
// only models that loaded.
struct TreeCase {
  const char* what;
  Bytes file;
  Fault3ds fault;        // Fault3ds::none: loads
  std::string expected;  // describe() of the loaded model
};

// Some rows work in pairs. Three stray bytes are chunkHeaderCut inside the main chunk but
// chunkShorterThanData when they are the whole file. Vertex lists must match their count exactly,
// while a face list may run on, because chunks can follow its records; it is short only when
// records are missing, such as 8 bytes for a count of 2, which needs 16. Faces may come before
// their vertices, but a material must come before the group that names it. A later unknown group
// does not undo an earlier known one: Blue, Red, Gold gives Red, index 0.
const TreeCase treeCases[] = {
    // Minimal files.
    {"version only", file(version()), Fault3ds::none, "scale 1"},
    {"empty main chunk", file(), Fault3ds::none, "scale 1"},
    {"empty editor", file(version() + editor(meshVersion())), Fault3ds::none, "scale 1"},
    {"master scale", file(editor(masterScale(2.5f))), Fault3ds::none, "scale 2.5"},
    {"keyframer skipped whole", file(chunk(0xB000, chunk(0xB002, Bytes(3, 0xEE)))), Fault3ds::none, "scale 1"},
    // Meshes.
    {"one triangle", file(editor(object("Box01", triangleMesh(triangle + oneFace)))), Fault3ds::none,
     "scale 1\nmesh 'Box01' v3 f1 uv0 mat-1 first(1,2,3)"},
    {"empty name", file(editor(object("", triangleMesh(triangle)))), Fault3ds::none, "scale 1\nmesh '' v3 f0 uv0 mat-1 first(1,2,3)"},
    {"faces before vertices", file(editor(object("A", triangleMesh(oneFace + triangle)))), Fault3ds::none,
     "scale 1\nmesh 'A' v3 f1 uv0 mat-1 first(1,2,3)"},
    {"light and camera objects", file(editor(object("Sun", chunk(0x4600, f32s({1, 2, 3}))) + object("Cam", chunk(0x4700, Bytes(32, 1))))),
     Fault3ds::none, "scale 1\nmesh 'Sun' v0 f0 uv0 mat-1\nmesh 'Cam' v0 f0 uv0 mat-1"},
    {"second vertex list replaces the first",
     file(editor(object("A", triangleMesh(vertexList({9, 9, 9}) + triangle + oneFace)))), Fault3ds::none,
     "scale 1\nmesh 'A' v3 f1 uv0 mat-1 first(1,2,3)"},
    {"vertex flags", file(editor(object("A", triangleMesh(triangle + chunk(0x4111, u16(0) + u16(0) + u16(0)))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f0 uv0 mat-1 first(1,2,3)"},
    {"mapping and smoothing", file(editor(object("A", triangleMesh(triangle + mapping({0, 0, 1, 0, 1, 1}) + faceList({0, 1, 2}, smoothing(1)))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f1 uv1 mat-1 first(1,2,3)"},
    {"local axis and 4165", file(editor(object("A", triangleMesh(chunk(0x4160, Bytes(48, 0)) + chunk(0x4165, u8s({1})))))),
     Fault3ds::none, "scale 1\nmesh 'A' v0 f0 uv0 mat-1"},
    // Materials.
    {"material defaults", file(editor(material())), Fault3ds::none, "scale 1\nmaterial '' tex '' " + defaults},
    {"material colours",
     file(editor(material(materialName("Red") + ambient(colourBytes(255, 128, 0)) + diffuse(colourFloats(0.25f, 0.5f, 2)) +
                          specular(chunk(0x0012, u8s({0, 51, 255})))))),
     Fault3ds::none, "scale 1\nmaterial 'Red' tex '' (1,0.501961,0)(0.25,0.5,2)(0,0.2,1)"},
    {"linear colour through sRGB", file(editor(material(diffuse(linearColourFloats(0, 0.5f, 1))))), Fault3ds::none,
     "scale 1\nmaterial '' tex '' (0,0,0)(0,0.737255,1)(0.2,0.2,0.2)"},
    {"both colour forms, last wins", file(editor(material(diffuse(colourBytes(0, 0, 255) + linearColourFloats(1, 1, 0))))),
     Fault3ds::none, "scale 1\nmaterial '' tex '' (0,0,0)(1,1,0)(0.2,0.2,0.2)"},
    {"percentages and properties ignored",
     file(editor(material(chunk(0xA040, chunk(0x0030, u16(50))) + chunk(0xA041, chunk(0x0031, f32s({0.5f}))) +
                          chunk(0xA087, f32s({1})) + chunk(0xA08A) + chunk(0xA100, u16(3)) + chunk(0xA081) +
                          chunk(0xA240, Bytes(9, 1)) + chunk(0xA250, Bytes(2, 1))))),
     Fault3ds::none, "scale 1\nmaterial '' tex '' " + defaults},
    {"texture name", file(editor(material(materialName("Wood") + map(0xA200, "wood.gif")))), Fault3ds::none,
     "scale 1\nmaterial 'Wood' tex 'wood.gif' " + defaults},
    {"bump map after texture map wins", file(editor(material(map(0xA200, "tex.bmp") + map(0xA230, "bump.bmp")))),
     Fault3ds::none, "scale 1\nmaterial '' tex 'bump.bmp' " + defaults},
    {"map parameters", file(editor(material(chunk(0xA204, chunk(0xA351, u16(0)) + chunk(0xA353, f32s({1})) + chunk(0xA35C, f32s({1})) +
                                                             chunk(0xA300, name("shine.png")))))),
     Fault3ds::none, "scale 1\nmaterial '' tex 'shine.png' " + defaults},
    {"background colour does not touch a material",
     file(editor(material(diffuse(colourBytes(0, 255, 0))) + chunk(0x1200, colourFloats(9, 9, 9) + linearColourFloats(nan, 1, 1)))),
     Fault3ds::none, "scale 1\nmaterial '' tex '' (0,0,0)(0,1,0)(0.2,0.2,0.2)"},
    // Mesh groups naming materials.
    {"group names a material", file(editor(material(materialName("Red")) + material(materialName("Blue")) +
                                           object("A", triangleMesh(triangle + faceList({0, 1, 2}, materialGroup("Blue", {0})))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f1 uv0 mat1 first(1,2,3)\nmaterial 'Red' tex '' " + defaults + "\nmaterial 'Blue' tex '' " + defaults},
    {"group names no material", file(editor(material(materialName("Red")) + object("A", triangleMesh(triangle + faceList({0, 1, 2}, materialGroup("Green", {0})))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f1 uv0 mat-1 first(1,2,3)\nmaterial 'Red' tex '' " + defaults},
    {"last known group wins", file(editor(material(materialName("Red")) + material(materialName("Blue")) +
                                          object("A", triangleMesh(triangle + faceList({0, 1, 2}, materialGroup("Blue", {0}) + materialGroup("Red", {}) + materialGroup("Gold", {0})))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f1 uv0 mat0 first(1,2,3)\nmaterial 'Red' tex '' " + defaults + "\nmaterial 'Blue' tex '' " + defaults},
    {"shorter name decides the match", file(editor(material(materialName("Red")) + object("A", triangleMesh(triangle + faceList({0, 1, 2}, materialGroup("RedLight", {0})))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f1 uv0 mat0 first(1,2,3)\nmaterial 'Red' tex '' " + defaults},
    {"material after the group is not found", file(editor(object("A", triangleMesh(triangle + faceList({0, 1, 2}, materialGroup("Red", {0})))) + material(materialName("Red")))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f1 uv0 mat-1 first(1,2,3)\nmaterial 'Red' tex '' " + defaults},
    // Unknown chunks are skipped at every level.
    {"unknown chunks", file(chunk(0x1234, Bytes(5, 0)) + editor(chunk(0x9999) + object("A", chunk(0x4777, Bytes(4, 0)) + triangleMesh(chunk(0x4199, Bytes(2, 0)) + triangle))) +
                            chunk(0x0003, u8s({1}))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f0 uv0 mat-1 first(1,2,3)"},
    // Chunk structure faults.
    {"unknown chunk past its parent", file(editor(chunkClaiming(0x9999, 20, Bytes(4, 0)))), Fault3ds::chunkLength, ""},
    {"chunk length below 6", file(editor(chunkClaiming(0x9999, 5, Bytes(0)))), Fault3ds::chunkLength, ""},
    {"chunk length zero", file(chunkClaiming(0x0002, 0, u32(3))), Fault3ds::chunkLength, ""},
    {"object runs past the editor", editor(chunkClaiming(0x4000, 40, name("A"))) + Bytes(4, 0), Fault3ds::chunkLength, ""},
    {"cut chunk header", file(version() + Bytes{0x02, 0x00, 0x10}), Fault3ds::chunkHeaderCut, ""},
    {"known chunk shorter than its data", file(editor(chunk(0x0100, u16(0)))), Fault3ds::chunkShorterThanData, ""},
    {"version shorter than its data", file(chunk(0x0002, u16(3))), Fault3ds::chunkShorterThanData, ""},
    {"local axis shorter than its data", file(editor(object("A", triangleMesh(chunk(0x4160, Bytes(40, 0)))))), Fault3ds::chunkShorterThanData, ""},
    {"file shorter than a header", Bytes{0x4D, 0x4D, 0x06}, Fault3ds::chunkShorterThanData, ""},
    {"empty file", Bytes{}, Fault3ds::chunkShorterThanData, ""},
    // Field faults.
    {"two master scales", file(editor(masterScale(1) + masterScale(1))), Fault3ds::secondMasterScale, ""},
    {"infinite master scale", file(editor(masterScale(inf))), Fault3ds::masterScaleNotFinite, ""},
    {"NaN master scale", file(editor(masterScale(nan))), Fault3ds::masterScaleNotFinite, ""},
    {"mesh version 2", file(editor(meshVersion(2))), Fault3ds::meshVersion, ""},
    {"NaN colour", file(editor(material(ambient(colourFloats(1, nan, 1))))), Fault3ds::colourNaN, ""},
    {"NaN linear colour", file(editor(material(specular(linearColourFloats(nan, 0, 0))))), Fault3ds::colourNaN, ""},
    {"object name without zero", file(editor(chunk(0x4000, text("Box")))), Fault3ds::unterminatedName, ""},
    {"material name without zero", file(editor(material(chunk(0xA000, text("Red"))))), Fault3ds::unterminatedName, ""},
    {"map name without zero", file(editor(material(chunk(0xA200, chunk(0xA300, text("a.bmp")))))), Fault3ds::unterminatedName, ""},
    {"vertex list longer than its count", file(editor(object("A", triangleMesh(chunk(0x4110, u16(1) + f32s({1, 2, 3, 4})))))), Fault3ds::listLength, ""},
    {"vertex list shorter than its count", file(editor(object("A", triangleMesh(chunk(0x4110, u16(2) + f32s({1, 2, 3})))))), Fault3ds::listLength, ""},
    {"vertex flags for other vertices", file(editor(object("A", triangleMesh(triangle + chunk(0x4111, u16(0)))))), Fault3ds::listLength, ""},
    {"face list short", file(editor(object("A", triangleMesh(triangle + chunk(0x4120, u16(2) + Bytes(8, 0)))))), Fault3ds::faceListShort, ""},
    {"mapping length wrong", file(editor(object("A", triangleMesh(triangle + chunk(0x4140, u16(3) + f32s({0, 0, 0, 0, 0})))))), Fault3ds::listLength, ""},
    {"mapping count differs", file(editor(object("A", triangleMesh(triangle + mapping({0, 0, 1, 1}))))), Fault3ds::textureCoordinateCount, ""},
    {"group too short for its count", file(editor(object("A", triangleMesh(triangle + faceList({0, 1, 2}, chunk(0x4130, name("M") + u16(2) + u16(0))))))), Fault3ds::groupShort, ""},
    {"group without its count", file(editor(object("A", triangleMesh(triangle + faceList({0, 1, 2}, chunk(0x4130, name("M") + u8s({1}))))))), Fault3ds::groupShort, ""},
    {"group name without zero", file(editor(object("A", triangleMesh(triangle + faceList({0, 1, 2}, chunk(0x4130, text("M"))))))), Fault3ds::unterminatedName, ""},
    {"bytes after the face records that are no chunk", file(editor(object("A", triangleMesh(triangle + faceList({0, 1, 2}, u8s({1, 2})))))), Fault3ds::chunkHeaderCut, ""},
    // Faces and texture coordinates must fit the object's final vertices.
    {"face index past the vertices", file(editor(object("A", triangleMesh(triangle + faceList({0, 1, 3}))))), Fault3ds::faceIndex, ""},
    {"faces without vertices", file(editor(object("A", triangleMesh(faceList({0, 0, 0}))))), Fault3ds::faceIndex, ""},
    {"second vertex list leaves faces behind", file(editor(object("A", triangleMesh(triangle + oneFace + vertexList({1, 1, 1}))))), Fault3ds::faceIndex, ""},
    {"faces in one mesh chunk, fewer vertices in the next", file(editor(object("A", triangleMesh(triangle + oneFace) + triangleMesh(vertexList({0, 0, 0, 1, 1, 1})))) ), Fault3ds::faceIndex, ""},
    {"second vertex list after the mapping", file(editor(object("A", triangleMesh(triangle + mapping({0, 0, 1, 0, 1, 1}) + vertexList({1, 1, 1, 2, 2, 2}))))), Fault3ds::textureCoordinateCount, ""},
    {"second vertex list of the same count keeps the mapping", file(editor(object("A", triangleMesh(triangle + mapping({0, 0, 1, 0, 1, 1}) + vertexList({5, 5, 5, 0, 0, 0, 1, 1, 1}))))),
     Fault3ds::none, "scale 1\nmesh 'A' v3 f0 uv1 mat-1 first(5,5,5)"},
};

TEST(Read3ds, ChunkTrees) {
  for (const TreeCase& c : treeCases) {
    Outcome outcome = read(c.file);
    EXPECT_EQ(outcome.ok, c.fault == Fault3ds::none) << c.what;
    // Cast to int so that a mismatch prints as a number.
    EXPECT_EQ(int(outcome.fault), int(c.fault)) << c.what;
    EXPECT_EQ(outcome.description, c.expected) << c.what;
  }
}

// Every chunk with fixed data, inside each parent that lists it: with its fixed data complete
// it loads, one byte short it fails (a chunk its parent did not list would be skipped instead).
TEST(Read3ds, EveryFixedSizeUnderEveryParent) {
  using Wrap = std::function<Bytes(const Bytes&)>;
  // The wrappers build all parents through chunk(), whose lengths match their contents. So when
  // the tested chunk is cut, its parents shrink with it and nothing else in the tree is wrong.
  const Wrap inFile = [](const Bytes& c) { return file(c); };
  const Wrap inEditor = [](const Bytes& c) { return file(editor(c)); };
  const Wrap inBackground = [](const Bytes& c) { return file(editor(chunk(0x1200, c))); };
  // The mesh here has no vertices, which is why the list chunks below use a count of 0: an empty
  // mapping then agrees with the empty vertex list.
  const Wrap inMesh = [](const Bytes& c) { return file(editor(object("A", triangleMesh(c)))); };
  const Wrap inMaterial = [](const Bytes& c) { return file(editor(material(c))); };
  auto inMaterialChunk = [](uint16_t parent) {
    return Wrap([parent](const Bytes& c) { return file(editor(material(chunk(parent, c)))); });
  };
  struct Entry {
    std::string where;
    Wrap wrap;
    uint16_t id;
    // Counts the 6 header bytes: 0x0100 holds one float, so 6 + 4 = 10.
    uint8_t fixedSize;
    Bytes body;  // valid data, at least fixedSize - 6 bytes
  };
  // The bodies must load as they stand, so size alone decides the result. Zeros do for most
  // chunks, but 0x3D3E needs 3, since version 2 is a fault of its own.
  std::vector<Entry> entries = {
      {"file", inFile, 0x0002, 10, u32(3)},
      {"editor", inEditor, 0x0100, 10, f32s({1})},
      {"editor", inEditor, 0x1400, 10, Bytes(4, 0)},
      {"editor", inEditor, 0x1420, 8, Bytes(2, 0)},
      {"editor", inEditor, 0x1450, 10, Bytes(4, 0)},
      {"editor", inEditor, 0x1460, 10, Bytes(4, 0)},
      {"editor", inEditor, 0x1500, 18, Bytes(12, 0)},
      {"editor", inEditor, 0x3D3E, 10, u32(3)},
      {"background", inBackground, 0x0010, 18, f32s({0, 0, 0})},
      {"background", inBackground, 0x0013, 18, f32s({0, 0, 0})},
      {"mesh", inMesh, 0x4110, 8, u16(0)},
      {"mesh", inMesh, 0x4120, 8, u16(0)},
      {"mesh", inMesh, 0x4140, 8, u16(0)},
      {"mesh", inMesh, 0x4160, 54, Bytes(48, 0)},
      {"mesh", inMesh, 0x4165, 7, Bytes(1, 0)},
      {"material", inMaterial, 0xA087, 10, Bytes(4, 0)},
      {"material", inMaterial, 0xA100, 8, Bytes(2, 0)},
  };
  using Children = std::vector<std::pair<uint16_t, uint8_t>>;
  // Three bytes make 6 + 3 = 9 and three floats make 6 + 12 = 18.
  const Children colours = {{0x0011, 9}, {0x0010, 18}, {0x0012, 9}, {0x0013, 18}};
  const Children percentages = {{0x0030, 8}, {0x0031, 10}};
  const Children mapChildren = {{0x0030, 8},  {0x0031, 10}, {0xA351, 8},  {0xA353, 10}, {0xA354, 10},
                                {0xA356, 10}, {0xA358, 10}, {0xA35A, 10}, {0xA35C, 10}};
  // Pairs a set of parents with the children that all of them accept. The lists are held by
  // pointer, so they must outlive this table, as the locals above do.
  const std::vector<std::pair<std::vector<uint16_t>, const Children*>> nested = {
      {{0xA010, 0xA020, 0xA030}, &colours},
      {{0xA040, 0xA041, 0xA050, 0xA052, 0xA053, 0xA084}, &percentages},
      {{0xA200, 0xA204, 0xA230, 0xA220}, &mapChildren},
  };
  // Adds one entry for each parent and child: 3 × 4 colours, 6 × 2 percentages and 4 × 9 map
  // children make 60, next to the 17 written out above.
  for (const auto& [parents, children] : nested)
    for (uint16_t parent : parents)
      for (auto [id, size] : *children) {
        char where[16];
        std::snprintf(where, sizeof where, "in %04X", parent);
        // Zero bytes are valid data for all these children: as colours they are black and not NaN.
        // The label is copied into a std::string, so the buffer may go with the loop.
        entries.push_back({where, inMaterialChunk(parent), id, size, Bytes(size - 6, 0)});
      }
  for (const Entry& e : entries) {
    char label[64];
    std::snprintf(label, sizeof label, "%s: %04X", e.where.c_str(), e.id);
    Outcome whole = read(e.wrap(chunk(e.id, e.body)));
    EXPECT_TRUE(whole.ok) << label << " complete";
    // The data takes fixedSize - 6 bytes, so fixedSize - 7 drops the last one: 0x1420 keeps 1 of
    // 2, and 0x4165 keeps none.
    Bytes cut(e.body.begin(), e.body.begin() + (e.fixedSize - 7));
    Outcome shortened = read(e.wrap(chunk(e.id, cut)));
    EXPECT_FALSE(shortened.ok) << label << " one byte short";
    // chunk() writes the length of the cut body, so the chunk still fits its parent. The fault
    // must therefore be chunkShorterThanData and not chunkLength.
    EXPECT_EQ(int(shortened.fault), int(Fault3ds::chunkShorterThanData)) << label;
  }
}

TEST(Read3ds, ExactColourValues) {
  // One colour as bytes and one as linear floats, with values below 0 and above 1 in the second to
  // show the clamping.
  Bytes bytes = file(editor(material(ambient(colourBytes(255, 128, 0)) + diffuse(linearColourFloats(0.5f, -1, 7)))));
  Arena arena = arenaCreate();
  Model3ds model{};
  ASSERT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr));
  const Material3ds& m = model.materials[0];
  EXPECT_EQ(m.ambient[0], 1.0f);
  // Written as a product with 1/255 because the comparison is exact, and a division by 255 can
  // round differently in the last bit.
  EXPECT_EQ(m.ambient[1], 128.0f * (1.0f / 255.0f));
  EXPECT_EQ(m.ambient[2], 0.0f);
  // The sRGB curve takes 0.5 to about 0.7354, which is 187.5 of 255; the stored value is the
  // rounded step, 188, divided by 255 again.
  EXPECT_EQ(m.diffuse[0], 188.0f / 255.0f);
  // Linear input is held within 0 to 1, so -1 gives 0 and 7 gives 1. Plain float colours (0x0010)
  // are not: the table has a 2 that stays 2.
  EXPECT_EQ(m.diffuse[1], 0.0f);
  EXPECT_EQ(m.diffuse[2], 1.0f);
  // The file sets neither of these two, so they show the defaults.
  EXPECT_EQ(m.shininess, 16.0f);
  EXPECT_EQ(m.transparency, 0.0f);
  arenaDestroy(arena);
}

TEST(Read3ds, GeometryIsCopiedExactly) {
  Bytes bytes = file(editor(object("Quad", triangleMesh(vertexList({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                                                         mapping({0, 0, 1, 0, 1, 1, 0, 1}) +
                                                         chunk(0x4160, f32s({0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7})) +
                                                         faceList({0, 1, 2, 2, 3, 0})))));
  Arena arena = arenaCreate();
  Model3ds model{};
  ASSERT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr));
  ASSERT_EQ(model.meshCount, 1u);
  const Mesh3ds& mesh = model.meshes[0];
  EXPECT_EQ(std::vector<float>(mesh.vertices, mesh.vertices + 12), std::vector<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(std::vector<float>(mesh.textureCoordinates, mesh.textureCoordinates + 8), std::vector<float>({0, 0, 1, 0, 1, 1, 0, 1}));
  // Three indices per face without a gap: the fourth word of each record in the file, which
  // faceList writes as 7, is not kept here.
  EXPECT_EQ(std::vector<uint16_t>(mesh.faces, mesh.faces + 6), std::vector<uint16_t>({0, 1, 2, 2, 3, 0}));
  // Reads the rows of localAxis as 12 floats in a line, in the order in which the chunk holds
  // them.
  EXPECT_EQ(std::vector<float>(&mesh.localAxis[0][0], &mesh.localAxis[0][0] + 12),
            std::vector<float>({0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7}));
  // The name points into the file.
  EXPECT_GE(mesh.name.bytes, bytes.data());
  // With the line above this holds the pointer within the input buffer: the name is not copied, so
  // the buffer has to stay alive as long as the model's names are used.
  EXPECT_LT(mesh.name.bytes, bytes.data() + bytes.size());
  EXPECT_EQ(mesh.name.zero, 0u);
  arenaDestroy(arena);
}

// An object with no mesh chunk still becomes a mesh. It gets default values and null arrays
// instead of being left out.
TEST(Read3ds, DefaultLocalAxisIsIdentity) {
  Bytes bytes = file(editor(object("A")));
  Arena arena = arenaCreate();
  Model3ds model{};
  ASSERT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr));
  // Three rows of the identity, then a fourth row of zeros.
  EXPECT_EQ(std::vector<float>(&model.meshes[0].localAxis[0][0], &model.meshes[0].localAxis[0][0] + 12),
            std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(model.meshes[0].vertices == nullptr);  // packed members: compared, not bound to a reference
  EXPECT_TRUE(model.meshes[0].faces == nullptr);
  EXPECT_TRUE(model.meshes[0].textureCoordinates == nullptr);
  arenaDestroy(arena);
}

// Colours land in their own material while the material array grows and moves underneath.
TEST(Read3ds, ColoursStayWithTheirMaterialAsTheArrayGrows) {
  Bytes materials;
  // Red repeats after 256 materials, but green tells such pairs apart: material 0 has red 0 and
  // green 0, material 256 has red 0 and green 128. Blue runs downwards, so material 299 has 255 -
  // 43 = 212. A colour written to a neighbour would therefore show.
  for (int i = 0; i < 300; ++i)
    materials = materials + material(ambient(colourBytes(uint8_t(i), 0, 0)) + diffuse(colourBytes(0, uint8_t(i / 2), 0)) +
                                     specular(colourBytes(0, 0, uint8_t(255 - i % 256))));
  Bytes bytes = file(editor(materials));
  Arena arena = arenaCreate();
  Model3ds model{};
  ASSERT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr));
  ASSERT_EQ(model.materialCount, 300u);
  for (int i = 0; i < 300; ++i) {
    const Material3ds& m = model.materials[i];
    // The same byte casts as in the builder loop, so the wrap at 256 comes out the same on both
    // sides.
    ASSERT_EQ(m.ambient[0], float(uint8_t(i)) * (1.0f / 255.0f)) << i;
    ASSERT_EQ(m.diffuse[1], float(uint8_t(i / 2)) * (1.0f / 255.0f)) << i;
    ASSERT_EQ(m.specular[2], float(uint8_t(255 - i % 256)) * (1.0f / 255.0f)) << i;
  }
  arenaDestroy(arena);
}

// Has a version, an editor and a keyframer chunk at the top level, with a material, a mapped and
// grouped mesh and a light inside the editor. The number of loadable cuts and the fault counts
// below depend on its exact bytes.
Bytes richFile() {
  return file(version() +
              editor(meshVersion() + masterScale(0.5f) + material(materialName("Skin") + diffuse(colourBytes(10, 20, 30)) + map(0xA200, "skin.bmp")) +
                     object("Head", triangleMesh(vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) + mapping({0, 0, 1, 0, 0, 1, 1, 1}) +
                                                 faceList({0, 1, 2, 0, 2, 3}, materialGroup("Skin", {0, 1}) + smoothing(2)) +
                                                 chunk(0x4160, Bytes(48, 0)))) +
                     object("Lamp", chunk(0x4600, f32s({1, 1, 1})))) +
              chunk(0xB000, chunk(0xB00A, Bytes(10, 0))));
}

TEST(Read3ds, RichFileLoads) {
  Outcome outcome = read(richFile());
  ASSERT_TRUE(outcome.ok);
  // Head starts at the origin, so no "first" is printed. Its group names "Skin", hence mat0, and
  // the diffuse bytes 10, 20, 30 appear divided by 255. The keyframer chunk leaves nothing behind.
  EXPECT_EQ(outcome.description,
            "scale 0.5\nmesh 'Head' v4 f2 uv1 mat0\nmesh 'Lamp' v0 f0 uv0 mat-1\n"
            "material 'Skin' tex 'skin.bmp' (0,0,0)(0.0392157,0.0784314,0.117647)(0.2,0.2,0.2)");
}

TEST(Read3ds, EveryTruncationIsSafe) {
  Bytes whole = richFile();
  int loaded = 0;
  for (size_t length = 0; length < whole.size(); ++length) {
    // Each cut goes in as a file of its own, with the main chunk still claiming the full length.
    // Since some cuts load, that claim alone is not a fault; a cut inside an inner chunk is.
    Outcome outcome = read(Bytes(whole.begin(), whole.begin() + length));
    if (outcome.ok) {
      ++loaded;
    } else {
      EXPECT_NE(int(outcome.fault), int(Fault3ds::none)) << length;
    }
  }
  // Only the cuts that fall between whole top-level chunks still form a chunk tree.
  EXPECT_EQ(loaded, 3);
}

// A model read from `file` holds together: names lie inside the file, every face names a
// vertex of its object, material indices name a material. Empty when it does.
std::string brokenPart(const Model3ds& model, const std::vector<uint8_t>& file) {
  auto inFile = [&file](const Name3ds& n) {
    // An empty name passes whatever its pointer is. The strict comparison leaves room for the
    // closing zero inside the file: a 3-byte name at offset 10 needs at least 14 bytes.
    return n.length == 0 || (n.bytes >= file.data() && n.bytes + n.length < file.data() + file.size());
  };
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    const Mesh3ds& m = model.meshes[i];
    if (!inFile(m.name)) return "mesh name outside the file";
    if (m.vertexCount && !m.vertices) return "vertex count without vertices";
    // Without vertices the pointer has to be null, even if the file had a mapping with count 0.
    if (m.textureCoordinates && !m.vertexCount) return "texture coordinates without vertices";
    for (uint32_t k = 0; k < 3u * m.faceCount; ++k)
      if (m.faces[k] >= m.vertexCount) return "face index past the vertices";
    // The count is cast to signed because -1, meaning no material, would otherwise turn into a
    // huge unsigned number and fail the comparison.
    if (m.materialIndex < -1 || m.materialIndex >= int32_t(model.materialCount)) return "material index";
  }
  for (uint32_t i = 0; i < model.materialCount; ++i)
    if (!inFile(model.materials[i].name) || !inFile(model.materials[i].textureFileName)) return "material name";
  return "";
}

// Random byte changes to a rich file, from a fixed seed: each read either loads a model that
// holds together or fails with a fault; how often each outcome comes is pinned, so a change in
// what the reader accepts shows here.
TEST(Read3ds, ScrambledBytesLoadWholeOrFailWithAFault) {
  const Bytes whole = richFile();
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 2^32 by definition, so the same seed gives the same sequence on
  // every platform, which the pinned counts need.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Relies on outOfMemory having the highest value of the enumeration. A fault placed after it
  // would index past the end of outcomes.
  constexpr int faultKinds = int(Fault3ds::outOfMemory) + 1;
  int outcomes[faultKinds] = {};
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> bytes = whole;
    // Makes one to four changes; two may hit the same byte, and one may write the value already
    // there. Since C++17 the right side of an assignment is evaluated first, so the first number
    // drawn gives the value and the second the position. Splitting the statement the other way
    // round would change all the counts. The value comes from the high bits, as the low bits of
    // such a generator repeat quickly.
    for (int flips = 1 + next() % 4; flips > 0; --flips) bytes[next() % bytes.size()] = uint8_t(next() >> 24);
    // Asks for a capacity equal to the size, so that a read past the end leaves the allocation,
    // where a sanitizer can notice it.
    bytes.shrink_to_fit();
    Arena arena = arenaCreate();
    Model3ds model{};
    Fault3ds fault = Fault3ds::outOfMemory;
    bool ok = read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr, &fault);
    if (ok) {
      EXPECT_EQ(int(fault), int(Fault3ds::none)) << round;
      // Runs while the arena and the bytes still exist, as the check follows pointers into both.
      EXPECT_EQ(brokenPart(model, bytes), "") << round;
    } else {
      EXPECT_NE(int(fault), int(Fault3ds::none)) << round;
    }
    ++outcomes[int(fault)];
    arenaDestroy(arena);
  }
  struct Count {
    Fault3ds fault;
    int reads;
  };
  // These numbers belong to this seed, this number of rounds and the bytes of richFile together;
  // changing one of them calls for new numbers. They add up to 20000, one outcome per round.
  const Count expected[] = {
      {Fault3ds::none, 14000},          {Fault3ds::chunkHeaderCut, 17},
      {Fault3ds::chunkLength, 3988},    {Fault3ds::chunkShorterThanData, 33},
      {Fault3ds::listLength, 401},      {Fault3ds::faceListShort, 352},
      {Fault3ds::textureCoordinateCount, 617}, {Fault3ds::faceIndex, 376},
      {Fault3ds::unterminatedName, 215}, {Fault3ds::groupShort, 1},
  };
  int listed = 0;
  for (const Count& c : expected) {
    EXPECT_EQ(outcomes[int(c.fault)], c.reads) << "fault " << int(c.fault);
    // Adds the counted outcomes and not the expected ones. A fault of a kind missing from the
    // table would thus leave the sum below 20000.
    listed += outcomes[int(c.fault)];
  }
  EXPECT_EQ(listed, 20000);  // no other fault comes up
}

}  // namespace

// Transparency (0xA050) as a whole percentage or as a float fraction, kept within 0 … 1.
TEST(Read3ds, TransparencyIsReadAsAFraction) {
  struct Case {
    const char* what;
    Bytes chunks;
    float expected;
  };
  // Outside the unnamed namespace the bare name could also mean the global function nan that
  // <cmath> may declare; this local constant hides both.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A percentage is divided by 100 and then limited, so 250 becomes 2.5 and ends as 1. NaN gives 0
  // here and the file still loads, unlike a NaN in a colour, which is a fault. With two values the
  // later one counts, whichever form it has.
  const Case cases[] = {
      {"none", Bytes{}, 0.0f},
      {"17 percent", chunk(0xA050, chunk(0x0030, u16(17))), 0.17f},
      {"past 100 percent", chunk(0xA050, chunk(0x0030, u16(250))), 1.0f},
      {"a quarter as a float", chunk(0xA050, chunk(0x0031, f32s({0.25f}))), 0.25f},
      {"negative float", chunk(0xA050, chunk(0x0031, f32s({-1}))), 0.0f},
      {"NaN", chunk(0xA050, chunk(0x0031, f32s({nan}))), 0.0f},
      {"the last of two", chunk(0xA050, chunk(0x0030, u16(40)) + chunk(0x0031, f32s({0.5f}))), 0.5f},
      {"other percentages leave it", chunk(0xA052, chunk(0x0030, u16(60))) + chunk(0xA040, chunk(0x0030, u16(60))), 0.0f},
  };
  for (const Case& c : cases) {
    // The second material sets no transparency, so a value carried over from the first would show
    // in it.
    Bytes bytes = file(editor(material(materialName("Glass") + c.chunks) + material(materialName("Next"))));
    Arena arena = arenaCreate();
    Model3ds model{};
    ASSERT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr)) << c.what;
    // Allows a few units in the last place, because 17/100 and 17 times 0.01 need not round to the
    // same float.
    EXPECT_FLOAT_EQ(model.materials[0].transparency, c.expected) << c.what;
    EXPECT_EQ(model.materials[1].transparency, 0.0f) << c.what << ": the next material starts opaque";
    arenaDestroy(arena);
  }
}

// Every face material group keeps its faces and its material (or −1); the smoothing masks are
// kept when they cover every face; a second face list starts both anew.
TEST(Read3ds, FaceGroupsAndSmoothingGroupsKeepTheirFaces) {
  const Bytes quad = vertexList({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  // Two masks, 8 bytes without a count; 6 has two bits set, so that face belongs to two smoothing
  // groups at once.
  const Bytes masks = chunk(0x4150, u32(1) + u32(6));
  // Three objects for three rules: A has two groups and a full set of masks, Short has one mask
  // for two faces, and Again follows a face list that has a group and masks with a second list
  // that has neither.
  Bytes bytes = file(editor(material(materialName("Red")) + material(materialName("Blue")) +
                            object("A", triangleMesh(quad + faceList({0, 1, 2, 2, 3, 0}, materialGroup("Blue", {1, 9}) +
                                                                                            materialGroup("Gold", {0}) +
                                                                                            masks))) +
                            object("Short", triangleMesh(quad + faceList({0, 1, 2, 2, 3, 0}, chunk(0x4150, u32(1))))) +
                            object("Again", triangleMesh(quad + faceList({0, 1, 2}, materialGroup("Red", {0}) + masks) +
                                                         faceList({0, 1, 2})))));
  Arena arena = arenaCreate();
  Model3ds model{};
  ASSERT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr));
  ASSERT_EQ(model.meshCount, 3u);
  const Mesh3ds& a = model.meshes[0];
  // Both groups are kept in file order, including "Gold", which matches no material.
  ASSERT_EQ(a.groupCount, 2u);
  EXPECT_EQ(a.groups[0].materialIndex, 1);
  ASSERT_EQ(a.groups[0].faceCount, 2u);
  EXPECT_EQ(a.groups[0].faces[0], 1);
  // The mesh has two faces, so 9 names none of them. The reader passes it on, and whoever walks a
  // group has to compare its numbers with faceCount first.
  EXPECT_EQ(a.groups[0].faces[1], 9) << "kept as written";
  EXPECT_EQ(a.groups[1].materialIndex, -1);
  EXPECT_EQ(a.materialIndex, 1) << "the mesh as a whole: the last group naming a material";
  ASSERT_TRUE(a.smoothingGroups != nullptr);
  EXPECT_EQ(a.smoothingGroups[0], 1u);
  EXPECT_EQ(a.smoothingGroups[1], 6u);
  // Masks that do not cover all faces are dropped and the file still loads, whereas a vertex list
  // of the wrong length is a fault.
  EXPECT_TRUE(model.meshes[1].smoothingGroups == nullptr) << "one mask for two faces is not used";
  EXPECT_EQ(model.meshes[1].groupCount, 0u);
  // The first list had a group and masks that covered its one face, so null here shows that the
  // second list cleared them.
  EXPECT_TRUE(model.meshes[2].smoothingGroups == nullptr);
  EXPECT_EQ(model.meshes[2].groupCount, 0u);
  EXPECT_EQ(model.meshes[2].faceCount, 1u);
  arenaDestroy(arena);
}
