/*
 * Converts small VRML 2.0 texts into a MeshScene and checks the nodes, meshes, materials,
 * textures, backgrounds and codes that come out. A SceneFromText takes the text and, optionally,
 * switches for Z-up and for ambient-in-emissive and a code to answer with a stop; the test then
 * reads the finished scene and the recorded codes. Most expectations rest on list order: nodes are
 * numbered parent first, then children in file order, with the root at 0, while meshes and
 * materials are numbered as they are first made. Where a stop is tested, the same kind of text is
 * converted again with that answer and `converted` is checked. One test skips the text and builds
 * its node graph by hand.
 */
#include <cmath>
#include "formats/vrml/vrml2_node_table.h"
#include "mesh/mesh_codes.h"
#include "mesh/scene_builder.h"
#include "tests/mesh/vrml2_scene_support.h"

namespace {
using Codes = std::vector<uint32_t>;

// Treats the point as a row vector: elements 0-2, 3-5 and 6-8 are the images of the x, y and z
// axes, and 9-11 are the translation. For instance (0, 0, 1) gives elements 6-8 plus 9-11. Only
// the node's own transform is applied, not those of its parents.
P3 transformed(const MeshNode& n, P3 p) {
  return {p.x * n.transform[0] + p.y * n.transform[3] + p.z * n.transform[6] + n.transform[9],
          p.x * n.transform[1] + p.y * n.transform[4] + p.z * n.transform[7] + n.transform[10],
          p.x * n.transform[2] + p.y * n.transform[5] + p.z * n.transform[8] + n.transform[11]};
}
// Keeps the order of the node list, so entry i belongs to the same node as entry i of kinds(). The
// scene must exist, so callers assert s.ok() first.
std::vector<int> visibility(const SceneFromText& s) {
  std::vector<int> out;
  for (uint32_t i = 0; i < s.scene->nodeCount; ++i) out.push_back(s.node(i).visible);
  return out;
}
// Widened to int so that a list can be compared with plain literals. In the expected lists 0
// stands for the root, Group, Transform and Switch, 1 for Shape and 2 for LOD.
std::vector<int> kinds(const SceneFromText& s) {
  std::vector<int> out;
  for (uint32_t i = 0; i < s.scene->nodeCount; ++i) out.push_back(int(s.node(i).kind));
  return out;
}
}  // namespace

TEST(Vrml2Scene, EmptySceneHasOnlyTheRoot) {
  SceneFromText s("# nothing here\n");
  ASSERT_TRUE(s.ok());
  // The unary plus here and below yields a temporary copy. EXPECT_EQ takes its arguments by
  // reference, and a reference must not bind to a misaligned field of a packed record. It also
  // promotes byte fields to int, so a failure prints a number and not a character.
  EXPECT_EQ(+s.scene->nodeCount, 1u);
  EXPECT_EQ(+s.scene->meshCount, 0u);
  EXPECT_EQ(+s.scene->materialCount, 0u);
  EXPECT_EQ(+s.scene->textureCount, 0u);
  EXPECT_EQ(+s.scene->backgroundCount, 0u);
  // With no meshes the array pointer itself is null, so code reading the scene has to go by the
  // count.
  EXPECT_EQ(+s.scene->meshes, nullptr);
  EXPECT_EQ(+s.scene->codePage, 65001u);
  EXPECT_EQ(+s.scene->arena, s.documentArena.arena);
  const MeshNode& root = s.node(0);
  EXPECT_EQ(+root.kind, 0u);
  EXPECT_EQ(+root.visible, 1);
  EXPECT_EQ(+root.index, 0u);
  EXPECT_EQ(+root.meshIndex, meshNoIndex);
  EXPECT_EQ(+root.parent, nullptr);
  // Elements 0, 4 and 8 form the diagonal; one of them and one element beside it are sampled to
  // tell an identity transform.
  EXPECT_EQ(+root.transform[0], 1.0f);
  EXPECT_EQ(+root.transform[5], 0.0f);
  EXPECT_TRUE(s.seen.codes().empty());
}

// A Shape always yields a node and a mesh, even without geometry, so mesh indices keep step with
// the distinct shapes. Only the Shape that has geometry gets a default material.
TEST(Vrml2Scene, ShapesWithoutGeometryOrAppearance) {
  SceneFromText s("Shape {}\nShape { geometry Box {} }\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(kinds(s), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(+s.scene->meshCount, 2u);
  EXPECT_EQ(+s.mesh(0).vertexCount, 0u);
  EXPECT_EQ(+s.mesh(0).materialIndex, meshNoIndex);
  EXPECT_EQ(+s.mesh(0).textureIndex, meshNoIndex);
  EXPECT_EQ(+s.mesh(0).solid, 1);
  // 24 vertices are six faces with four corners each; corners are not shared between faces.
  EXPECT_EQ(+s.mesh(1).vertexCount, 24u);
  // Index 0 although this is the second Shape: the first one made no material, and indices count
  // materials, not shapes.
  EXPECT_EQ(+s.mesh(1).materialIndex, 0u);
  ASSERT_EQ(+s.scene->materialCount, 1u);
  EXPECT_EQ(+s.material(0).kind, meshMaterialUnlit);
  EXPECT_EQ(+s.node(2).meshIndex, 1u);
  EXPECT_EQ(+s.node(2).parent, s.scene->nodes[0]);
}

// Each USE gets a node of its own, while the mesh and the material behind it are converted once
// and then referred to by index.
TEST(Vrml2Scene, SharedShapesAndMaterialsAreConvertedOnce) {
  SceneFromText s(
      "DEF M Material { diffuseColor 1 0 0 }\n"
      "DEF S Shape { appearance Appearance { material USE M } geometry Sphere {} }\n"
      "Transform { children [ USE S USE S ] }\n"
      "Shape { appearance Appearance { material USE M } geometry Box {} }\n");
  ASSERT_TRUE(s.ok());
  // In order: the root, S, the Transform, its two uses of S, and the Box shape. The Material at
  // the top level adds no node.
  EXPECT_EQ(kinds(s), (std::vector<int>{0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(+s.node(1).meshIndex, 0u);
  EXPECT_EQ(+s.node(3).meshIndex, 0u);
  EXPECT_EQ(+s.node(4).meshIndex, 0u);
  EXPECT_EQ(+s.node(5).meshIndex, 1u);
  EXPECT_EQ(s.name(1), "S");
  EXPECT_EQ(s.name(3), "S");
  EXPECT_EQ(+s.scene->meshCount, 2u);
  EXPECT_EQ(+s.scene->materialCount, 1u);
  EXPECT_EQ(+s.mesh(0).materialIndex, 0u);
  EXPECT_EQ(+s.mesh(1).materialIndex, 0u);
  EXPECT_EQ(+s.material(0).diffuse[0], 1.0f);
  EXPECT_EQ(+s.material(0).diffuse[1], 0.0f);
  EXPECT_EQ(+s.node(2).parent, s.scene->nodes[0]);
  // Parents differ per use: node 1 hangs below the root and node 3 below the Transform, although
  // both show mesh 0. This is why the sharing is done on meshes and not on nodes.
  EXPECT_EQ(+s.node(3).parent, s.scene->nodes[2]);
}

// The ambient colour is the diffuse colour times ambientIntensity: 0.5 × 0.5 = 0.25 for red and
// 0.5 × 1 = 0.5 for green. These values are exact in binary, so plain equality is enough.
TEST(Vrml2Scene, MaterialValuesAndTheAmbientInEmissiveProducer) {
  const std::string text =
      "Shape { appearance Appearance { material Material { diffuseColor 0.5 1 0 ambientIntensity 0.5 "
      "emissiveColor 0.25 0 0 specularColor 0 0 1 shininess 0.75 transparency 0.5 } } geometry Box {} }\n"
      "Shape { appearance Appearance { material Material {} } geometry Box {} }\n";
  SceneFromText s(text);
  ASSERT_TRUE(s.ok());
  const MeshMaterial& m = s.material(0);
  EXPECT_EQ(+m.kind, meshMaterialGiven);
  EXPECT_EQ(+m.ambient[0], 0.25f);
  EXPECT_EQ(+m.ambient[1], 0.5f);
  EXPECT_EQ(+m.emissive[0], 0.25f);
  EXPECT_EQ(+m.specular[2], 1.0f);
  EXPECT_EQ(+m.shininess, 0.75f);
  EXPECT_EQ(+m.transparency, 0.5f);
  const MeshMaterial& d = s.material(1);
  EXPECT_EQ(+d.diffuse[2], 0.8f);
  // Written as a product because the comparison is exact: a literal 0.16f could differ from the
  // float product in its last bit.
  EXPECT_EQ(+d.ambient[2], 0.2f * 0.8f);
  EXPECT_EQ(+d.shininess, 0.2f);
  EXPECT_EQ(+d.transparency, 0.0f);
  // With the third argument set, emissiveColor is taken as the ambient colour and the emissive
  // colour becomes black. Green tells the two readings apart: the product would give 0.5, the
  // emissive colour gives 0.
  SceneFromText flagged(text, 0, 1);
  ASSERT_TRUE(flagged.ok());
  EXPECT_EQ(+flagged.material(0).ambient[0], 0.25f);
  EXPECT_EQ(+flagged.material(0).ambient[1], 0.0f);
  EXPECT_EQ(+flagged.material(0).emissive[0], 0.0f);
}

// Nodes that are not shown stay in the list with their visible flag cleared; nothing is left out.
// The Switch or LOD itself stays visible unless something above it hides it.
TEST(Vrml2Scene, SwitchAndLevelOfDetailVisibility) {
  struct Case {
    const char* name;
    std::string text;
    // Both lists follow the node list, root first, so the second entry is the Switch or LOD
    // itself.
    std::vector<int> kinds, visible;
  };
  // A NULL entry makes no node but still counts as a choice: with [ NULL, Shape, Shape ] and
  // whichChoice 1 the first Shape is shown. Hiding passes down the tree, so a Shape chosen by an
  // inner Switch stays hidden when the outer Switch chooses nothing.
  const Case cases[] = {
      {"whichChoice absent hides all", "Switch { choice [ Shape {} Shape {} ] }", {0, 0, 1, 1}, {1, 1, 0, 0}},
      {"whichChoice -1 hides all", "Switch { whichChoice -1 choice [ Shape {} Shape {} ] }", {0, 0, 1, 1},
       {1, 1, 0, 0}},
      {"whichChoice 1 of three", "Switch { whichChoice 1 choice [ Shape {} Shape {} Shape {} ] }",
       {0, 0, 1, 1, 1}, {1, 1, 0, 1, 0}},
      {"NULL entries keep their numbers", "Switch { whichChoice 1 choice [ NULL Shape {} Shape {} ] }",
       {0, 0, 1, 1}, {1, 1, 1, 0}},
      {"a choice beyond the list hides all", "Switch { whichChoice 5 choice [ Shape {} ] }", {0, 0, 1}, {1, 1, 0}},
      {"hidden subtrees stay hidden",
       "Switch { whichChoice 1 choice [ Group { children [ Shape {} ] } Shape {} ] }", {0, 0, 0, 1, 1},
       {1, 1, 0, 0, 1}},
      {"a chosen Switch under a hidden one",
       "Switch { choice [ Switch { whichChoice 0 choice [ Shape {} ] } ] }", {0, 0, 0, 1}, {1, 1, 0, 0}},
      {"LOD shows its first level", "LOD { level [ Shape {} Group { children Shape {} } ] }", {0, 2, 1, 0, 1},
       {1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SceneFromText s(c.text);
    ASSERT_TRUE(s.ok()) << c.name;
    EXPECT_EQ(kinds(s), c.kinds) << c.name;
    EXPECT_EQ(visibility(s), c.visible) << c.name;
    // A choice outside the list is ordinary input: it hides everything and records no code.
    EXPECT_TRUE(s.seen.codes().empty()) << c.name;
  }
}

// A billboard keeps its axis in the first three transform elements, which therefore are not a
// matrix row for such a node.
TEST(Vrml2Scene, BillboardModes) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t mode;
    P3 axis;
    Codes codes;
  };
  // The small and large axes sit at the limits of a squared length in float: 1e30 squared
  // overflows to infinity, 1e-25 squared underflows to zero, and 5e-20 squared is about 2.5e-39,
  // tiny but not zero. The results follow the same split: zero length faces the viewer silently,
  // while the other two record a code and fall back to (0, 0, 1).
  const Case cases[] = {
      {"default axis", "Billboard {}", billboardAxis, {0, 1, 0}, {}},
      {"zero axis faces the viewer", "Billboard { axisOfRotation 0 0 0 }", billboardFaceViewer, {1, 0, 0}, {}},
      {"axis made unit", "Billboard { axisOfRotation 0 2 0 }", billboardAxis, {0, 1, 0}, {}},
      {"axis too long", "Billboard { axisOfRotation 1e30 0 0 }", billboardAxis, {0, 0, 1},
       {meshcode::rotationAxisUnusable}},
      {"axis too short", "Billboard { axisOfRotation 1e-25 1e-25 0 }", billboardFaceViewer, {1, 0, 0}, {}},
      {"axis short but not zero", "Billboard { axisOfRotation 5e-20 0 0 }", billboardAxis, {0, 0, 1},
       {meshcode::rotationAxisUnusable}},
  };
  for (const Case& c : cases) {
    SceneFromText s(c.text);
    ASSERT_TRUE(s.ok()) << c.name;
    const MeshNode& b = s.node(1);
    EXPECT_EQ(+b.billboardMode, c.mode) << c.name;
    EXPECT_TRUE(near({b.transform[0], b.transform[1], b.transform[2]}, c.axis, 0)) << c.name;
    // The element after the axis row still has its identity value, so storing the axis left the
    // rest of the transform alone.
    EXPECT_EQ(+b.transform[4], 1.0f) << c.name;
    EXPECT_EQ(s.seen.codes(), c.codes) << c.name;
  }
  // The fallback axis is used only if the sink lets the conversion go on; a stop answer fails the
  // whole conversion.
  SceneFromText stopped("Billboard { axisOfRotation 1e30 0 0 }", 0, 0, meshcode::rotationAxisUnusable);
  EXPECT_FALSE(stopped.converted);
}

TEST(Vrml2Scene, TransformsAndZUp) {
  SceneFromText s(
      "Transform { center 1 0 0 rotation 0 0 1 1.5707963 children [\n"
      "  Transform { translation 0 0 5 scale 2 2 2 children Shape {} } ] }\n");
  ASSERT_TRUE(s.ok());
  // Traced: (2, 0, 0) minus the center is (1, 0, 0), a quarter turn about z makes it (0, 1, 0),
  // and adding the center back gives (1, 1, 0). The tolerance covers the rounded value of π/2.
  EXPECT_TRUE(near(transformed(s.node(1), {2, 0, 0}), {1, 1, 0}, 1e-6f)) << transformed(s.node(1), {2, 0, 0});
  // Scale comes before translation: (1, 0, 0) becomes (2, 0, 0), then (2, 0, 5). The parent's
  // rotation does not show up because each node stores its local transform.
  EXPECT_TRUE(near(transformed(s.node(2), {1, 0, 0}), {2, 0, 5}, 0));
  EXPECT_EQ(+s.node(3).kind, meshNodeShape);
  // The second argument asks for Z-up input. The turn is put on the root alone: z goes to y, and y
  // goes to -z.
  SceneFromText up("Shape {}", 1);
  ASSERT_TRUE(up.ok());
  EXPECT_TRUE(same(transformed(up.node(0), {0, 0, 1}), {0, 1, 0}));
  EXPECT_TRUE(same(transformed(up.node(0), {0, 1, 0}), {0, 0, -1}));
}

// The first WorldInfo in file order wins, even one nested in a Group, and its text goes to the
// root, not to the enclosing node.
TEST(Vrml2Scene, WorldInfoTitlesTheRootOnce) {
  SceneFromText s(
      "Group { children WorldInfo { title \"First\" info [ \"about\" \"more\" ] } }\n"
      "WorldInfo { title \"Second\" }\nWorldInfo { info \"other\" }\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(textOf(s.node(0).title), "First");
  // Only the first string of the info list is kept.
  EXPECT_EQ(textOf(s.node(0).info), "about");
  // One code for each further WorldInfo, including the last one, which has no title and so repeats
  // only the info.
  EXPECT_EQ(s.seen.codes(), (Codes{meshcode::duplicateWorldInfo, meshcode::duplicateWorldInfo}));
  EXPECT_EQ(+s.node(1).title.length, 0u);
  SceneFromText stopped("WorldInfo { title \"a\" } WorldInfo { title \"b\" }", 0, 0, meshcode::duplicateWorldInfo);
  EXPECT_FALSE(stopped.converted);
}

// The child above 500 draws a code, once, but no child is dropped: root, outer Group and 501
// children make 503 nodes.
TEST(Vrml2Scene, FiveHundredAndFirstChild) {
  std::string text = "Group { children [";
  for (int i = 0; i < 501; ++i) text += " Group {}";
  text += " ] }";
  SceneFromText s(text);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(+s.scene->nodeCount, 503u);
  EXPECT_EQ(s.seen.codes(), (Codes{meshcode::tooManyChildren}));
  EXPECT_EQ(childCount(&s.node(1)), 501u);
}

TEST(Vrml2Scene, AppearanceNodesOfTheWrongType) {
  struct Case {
    const char* name;
    const char* appearance;
    Codes codes;
    uint32_t texture;       // the mesh's texture index
    uint8_t materialKind;   // of the mesh's material
    uint32_t emissive;      // of the first vertex (colour source lit or not)
    // True where the result of reporting the code decides whether the conversion continues; false
    // where the code is recorded and the answer has no effect.
    bool answerConsulted;   // a stop answer to the first code fails the conversion
  };
  // Colour words hold red in the lowest byte, then green, blue and alpha, so opaque red reads
  // 0xFF0000FF.
  const uint32_t red = 0xFF0000FFu, white = 0xFFFFFFFFu;
  // Without a usable Material the shape is unlit and the Color node's red lands in emissive. The
  // exception is a material field holding the wrong node type: the material is unlit, yet the
  // emissive word stays white. An ImageTexture with no url or with several is still listed and
  // gets index 0, while other texture types leave the mesh without one.
  const Case cases[] = {
      {"appearance of another type", "appearance Material {}", {meshcode::wrongNodeType}, meshNoIndex,
       meshMaterialUnlit, red, false},
      {"material of another type", "appearance Appearance { material Appearance {} }", {meshcode::wrongNodeType},
       meshNoIndex, meshMaterialUnlit, white, false},
      {"pixel texture", "appearance Appearance { texture PixelTexture {} }", {meshcode::textureNotSupported},
       meshNoIndex, meshMaterialUnlit, red, true},
      {"movie texture", "appearance Appearance { texture MovieTexture {} }", {meshcode::textureNotSupported},
       meshNoIndex, meshMaterialUnlit, red, true},
      {"texture of another type", "appearance Appearance { texture Material {} }", {meshcode::wrongNodeType},
       meshNoIndex, meshMaterialUnlit, red, true},
      {"image texture without url", "appearance Appearance { texture ImageTexture {} }",
       {meshcode::textureWithoutUrl}, 0, meshMaterialUnlit, red, true},
      {"image texture with many urls",
       "appearance Appearance { texture ImageTexture { url [ \"a.png\" \"b.png\" ] } }",
       {meshcode::textureManyUrls}, 0, meshMaterialUnlit, red, true},
      {"lit", "appearance Appearance { material Material {} texture ImageTexture { url \"a.png\" } }", {}, 0,
       meshMaterialGiven, white, false},
  };
  for (const Case& c : cases) {
    std::string text = std::string("Shape { ") + c.appearance +
                       " geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } "
                       "coordIndex [ 0 1 2 ] color Color { color 1 0 0 } } }";
    SceneFromText s(text);
    ASSERT_TRUE(s.ok()) << c.name;
    EXPECT_EQ(s.seen.codes(), c.codes) << c.name;
    EXPECT_EQ(+s.mesh(0).textureIndex, c.texture) << c.name;
    EXPECT_EQ(+s.material(s.mesh(0).materialIndex).kind, c.materialKind) << c.name;
    ASSERT_EQ(+s.mesh(0).vertexCount, 3u) << c.name;
    EXPECT_EQ(+s.mesh(0).vertices[0].emissive, c.emissive) << c.name;
    // Without a code there is no answer to give, so the second conversion would only repeat the
    // first.
    if (c.codes.empty()) continue;
    SceneFromText stopped(text, 0, 0, c.codes[0]);
    EXPECT_EQ(stopped.converted, !c.answerConsulted) << c.name << " with a stop answer";
  }
}

// One definition and two uses give one texture entry. The definition stands outside any Shape and
// is converted there already; the shapes then find it again.
TEST(Vrml2Scene, TexturesAreSharedAndListed) {
  SceneFromText s(
      "DEF T ImageTexture { url \"wood.png\" repeatS FALSE }\n"
      "Shape { appearance Appearance { texture USE T } geometry Box {} }\n"
      "Shape { appearance Appearance { texture USE T } geometry Box {} }\n");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(+s.scene->textureCount, 1u);
  EXPECT_EQ(textOf(s.scene->textures[0].url), "wood.png");
  EXPECT_EQ(+s.scene->textures[0].repeatS, 0);
  EXPECT_EQ(+s.scene->textures[0].repeatT, 1);
  EXPECT_EQ(+s.mesh(0).textureIndex, 0u);
  EXPECT_EQ(+s.mesh(1).textureIndex, 0u);
  EXPECT_EQ(+s.scene->materialCount, 2u);  // one unlit material per Shape without Material
}

TEST(Vrml2Scene, FaceSetFields) {
  struct Case {
    const char* name;
    const char* fields;
    Codes codes;
    uint32_t vertices;
    // Compared only when vertices is not 0; the cases without vertices hold a filler 0 here.
    uint32_t diffuse2;  // the third vertex
  };
  const uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u, white = 0xFFFFFFFFu;
  // The third vertex is the telling one, since the colour lists have only two entries. Without a
  // usable colorIndex it asks for colour 2 and gets green, the last entry, with no code. With the
  // one-entry colorIndex it has no index at all, a code is recorded and it gets red, the first
  // entry. A colour per face gives the only face entry 0, again red.
  const Case cases[] = {
      {"coord absent", "coordIndex [ 0 1 2 ]", {meshcode::faceSetWithoutCoord}, 0, 0},
      {"coord NULL", "coord NULL coordIndex [ 0 1 2 ]", {meshcode::faceSetWithoutCoord}, 0, 0},
      {"coord of another type", "coord Color {} coordIndex [ 0 1 2 ]",
       {meshcode::wrongNodeType, meshcode::faceSetWithoutCoord}, 0, 0},
      {"empty colorIndex is absent", "coord USE C coordIndex [ 0 1 2 ] colorIndex [ ] color Color { color [ 1 0 0 0 1 0 ] }",
       {}, 3, green},
      {"colours per face", "coord USE C coordIndex [ 0 1 2 ] colorPerVertex FALSE color Color { color [ 1 0 0 0 1 0 ] }",
       {}, 3, red},
      {"short colorIndex", "coord USE C coordIndex [ 0 1 2 ] colorIndex [ 1 ] color Color { color [ 1 0 0 0 1 0 ] }",
       {meshcode::insufficientColourIndices}, 3, red},
      {"colour node of another type", "coord USE C coordIndex [ 0 1 2 ] color Normal {}", {meshcode::wrongNodeType},
       3, white},
      {"normal node of another type", "coord USE C coordIndex [ 0 1 2 ] normal Color {}", {meshcode::wrongNodeType},
       3, white},
      {"texture coordinates of another type", "coord USE C coordIndex [ 0 1 2 ] texCoord Color {}",
       {meshcode::wrongNodeType}, 3, white},
      {"collapsed polygon", "coord USE C coordIndex [ 0 1 -1 0 1 2 ]", {meshcode::collapsedPolygon}, 3, white},
  };
  for (const Case& c : cases) {
    // The first Shape exists only to define C for the USE in the second. It takes mesh 0 in every
    // case, so the face set under test is always mesh 1.
    std::string text = std::string("Shape { appearance Appearance { material Material {} } geometry DEF C Coordinate "
                                   "{ point [ 0 0 0 1 0 0 0 1 0 ] } }\n") +
                       "Shape { appearance Appearance { material Material {} } geometry IndexedFaceSet { " + c.fields +
                       " } }";
    SceneFromText s(text);
    ASSERT_TRUE(s.ok()) << c.name;
    EXPECT_EQ(s.seen.codes(), c.codes) << c.name;
    EXPECT_EQ(+s.mesh(0).vertexCount, 0u) << c.name;  // a Coordinate is no geometry
    // An assert and not an expect, because vertices[2] is read next and would lie outside a
    // shorter array.
    ASSERT_EQ(+s.mesh(1).vertexCount, c.vertices) << c.name;
    if (c.vertices) {
      EXPECT_EQ(+s.mesh(1).vertices[2].diffuse, c.diffuse2) << c.name;
    }
  }
  SceneFromText stopped("Shape { geometry IndexedFaceSet {} }", 0, 0, meshcode::faceSetWithoutCoord);
  EXPECT_FALSE(stopped.converted);
  // Counter-clockwise, this triangle would face (0, 0, 1). With ccw FALSE the made normal is
  // reversed and the mesh also carries the flag, so both have to be read together.
  SceneFromText ccw(
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 ] "
      "ccw FALSE solid FALSE } }");
  ASSERT_TRUE(ccw.ok());
  EXPECT_EQ(+ccw.mesh(0).counterClockwise, 0);
  EXPECT_EQ(+ccw.mesh(0).solid, 0);
  EXPECT_TRUE(same(normalOf(ccw.mesh(0), 0), {0, 0, -1}));
}

TEST(Vrml2Scene, PrimitiveFieldsAndDefaults) {
  SceneFromText s(
      "Shape { geometry Box { size 2 4 6 } }\n"
      "Shape { geometry Cylinder { top FALSE height 4 radius 3 } }\n"
      "Shape { geometry Cone { side FALSE } }\n"
      "Shape { geometry Sphere { radius 2 } }\n"
      "Shape { geometry Text {} }\n");
  ASSERT_TRUE(s.ok());
  // Sizes are halved around the origin: 2 × 4 × 6 puts the first corner at (-1, -2, 3).
  EXPECT_TRUE(same(positionOf(s.mesh(0), 0), {-1, -2, 3}));
  // A round part is built from rows of 33 vertices. The cone left with only its bottom has one
  // row, and the cylinder without its top has three.
  EXPECT_EQ(+s.mesh(1).vertexCount, 99u);
  // Half of height 4 gives y = 2, and the radius 3 is laid along -z. The cone below starts the
  // same way from its default radius 1 and height 2, at (0, -1, -1).
  EXPECT_TRUE(same(positionOf(s.mesh(1), 0), {0, 2, -3}));
  EXPECT_EQ(+s.mesh(2).vertexCount, 33u);
  EXPECT_TRUE(same(positionOf(s.mesh(2), 0), {0, -1, -1}));
  EXPECT_TRUE(near(positionOf(s.mesh(3), 16), {0, 2, 0}, 0));
  // Text converts to an empty mesh and records no code.
  EXPECT_EQ(+s.mesh(4).vertexCount, 0u);
  EXPECT_TRUE(s.seen.codes().empty());
}

TEST(Vrml2Scene, ExtrusionAndElevationGridFields) {
  // Six shapes, of which four record a code, in file order. A cross-section with fewer than two
  // points, or a grid with 3 heights where 2 × 2 = 4 are needed, leaves an empty mesh. An empty
  // orientation list is reported too, but that extrusion is still built in full.
  SceneFromText s(
      "Shape { geometry Extrusion { ccw FALSE solid FALSE } }\n"
      "Shape { geometry Extrusion { crossSection [ 0 0 ] } }\n"
      "Shape { geometry Extrusion { crossSection [ ] } }\n"
      "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] color Color { color 1 0 0 } "
      "colorPerVertex FALSE } }\n"
      "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 ] } }\n"
      "Shape { geometry Extrusion { orientation [ ] } }\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.seen.codes(), (Codes{meshcode::crossSectionTooShort, meshcode::crossSectionTooShort,
                                 meshcode::gridHeightTooShort, meshcode::extrusionOrientationTooShort}));
  // Made normals give every triangle corner a vertex of its own: 14 and 2 triangles.
  EXPECT_EQ(+s.mesh(0).vertexCount, 42u);
  // No index list here: each run of three vertices is one triangle.
  EXPECT_EQ(+s.mesh(0).indexCount, 0u);
  EXPECT_EQ(+s.mesh(0).counterClockwise, 0);
  EXPECT_EQ(+s.mesh(0).solid, 0);
  EXPECT_EQ(+s.mesh(1).vertexCount, 0u);
  EXPECT_EQ(+s.mesh(2).vertexCount, 0u);
  EXPECT_EQ(+s.mesh(3).vertexCount, 6u);
  EXPECT_EQ(+s.mesh(3).vertices[0].emissive, 0xFF0000FFu);  // unlit: the colour goes to emissive
  EXPECT_EQ(+s.mesh(3).vertexColours, 0) << "unlit colours replace no material";
  EXPECT_EQ(+s.mesh(4).vertexCount, 0u);
  // The same 42 vertices as the default extrusion: the code for the missing orientation costs no
  // geometry.
  EXPECT_EQ(+s.mesh(5).vertexCount, 42u);
}

// A grid given its normals keeps its four copies of every point and the normals as given.
TEST(Vrml2Scene, ElevationGridWithNormalsKeepsItsCopies) {
  // One raised point tilts the surface, so made normals would not all be (0, 1, 0), and the wide
  // crease angle would smooth them if it were applied. Four points with four copies each make 16
  // vertices, and the six indices are two triangles.
  SceneFromText s(
      "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 1 0 0 ] creaseAngle 3 "
      "normal Normal { vector [ 0 1 0 0 1 0 0 1 0 0 1 0 ] } } }\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(+s.mesh(0).vertexCount, 16u);
  EXPECT_EQ(+s.mesh(0).indexCount, 6u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_TRUE(same(normalOf(s.mesh(0), i), {0, 1, 0})) << i;
}

// Unlike shapes, a Background is built anew for every USE, with its own meshes, material and
// texture entry. Even the same front.png is listed twice.
TEST(Vrml2Scene, BackgroundsAreMadeAtEveryUse) {
  SceneFromText s(
      "DEF Sky Background { skyColor [ 0 0 1 1 1 1 ] skyAngle 1.5 frontUrl \"front.png\" }\n"
      "Group { children USE Sky }\n");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(+s.scene->backgroundCount, 2u);
  // Each use makes two meshes, the sky and then the front panel, so the second background starts
  // at mesh 2.
  EXPECT_EQ(+s.scene->meshCount, 4u);
  EXPECT_EQ(+s.scene->textureCount, 2u);
  EXPECT_EQ(+s.scene->materialCount, 2u);
  const MeshBackground& first = s.scene->backgrounds[0];
  EXPECT_EQ(textOf(first.name), "Sky");
  EXPECT_EQ(+first.uniformSky, 0);
  EXPECT_EQ(+first.meshCount, 2);
  EXPECT_EQ(+first.meshes[0], 0u);
  EXPECT_EQ(+first.meshes[1], 1u);
  EXPECT_EQ(+s.scene->backgrounds[1].meshes[0], 2u);
  // Three rows of 33 vertices for the sky, which has two colours and so is not marked uniform.
  EXPECT_EQ(+s.mesh(0).vertexCount, 33u * 3);
  EXPECT_EQ(+s.mesh(1).textureIndex, 0u);
  EXPECT_EQ(textOf(s.scene->textures[1].url), "front.png");
}

// These nodes add neither nodes nor meshes, and a Box outside a Shape is not drawn. Material and
// ImageTexture are still converted where they stand, which is what lets later shapes share them.
TEST(Vrml2Scene, NodesOutsideShapesAndUnconvertedTypes) {
  SceneFromText s(
      "Viewpoint {} NavigationInfo {} DirectionalLight {} Box {} Inline {} Fog {}\n"
      "Material {} ImageTexture { url \"x.png\" }\n"
      "TimeSensor {} PositionInterpolator {} Script {}\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(+s.scene->nodeCount, 1u);
  EXPECT_EQ(+s.scene->materialCount, 1u);
  EXPECT_EQ(+s.scene->textureCount, 1u);
  EXPECT_EQ(+s.scene->meshCount, 0u);
}

TEST(Vrml2Scene, SharedSubtreesReachedWithoutBoundAreStopped) {
  // Every level uses the one below twice: 2^40 shape instances if nothing stopped it.
  std::string text = "DEF L0 Group { children Shape { geometry Box {} } }\n";
  // The text grows by one line per level while the number of instances doubles. Parsing therefore
  // succeeds, as a USE only refers to a node, and the limit has to act during conversion.
  for (int i = 1; i <= 40; ++i)
    text += "DEF L" + std::to_string(i) + " Group { children [ USE L" + std::to_string(i - 1) + " USE L" +
            std::to_string(i - 1) + " ] }\n";
  SceneFromText s(text);
  ASSERT_TRUE(s.parsed);
  EXPECT_FALSE(s.converted);
  // The last code is the one that ended the conversion; the scene pointer then keeps its null
  // value.
  EXPECT_EQ(s.seen.codes().back(), meshcode::tooManyNodes);
  EXPECT_EQ(s.scene, nullptr);
}

TEST(Vrml2Scene, GroupingDeeperThanTheNestingLimitFails) {
  // A graph built by hand (the parser never produces one this deep): 200 nested Groups.
  ArenaHolder parse, document;
  // The slot index is looked up by name at compile time and must be below groupFields, since only
  // that many slots are allocated behind each node.
  constexpr int groupFields = 5, childrenSlot = vrmlFieldSlot(VrmlNodeType::Group, "children");
  VrmlNode* inner = nullptr;
  for (int depth = 0; depth < 200; ++depth) {
    // The slots follow the node directly in memory, so node and slots are one block sized for
    // both.
    auto* node = static_cast<VrmlNode*>(
        allocateArray(parse.arena, 1, sizeof(VrmlNode) + groupFields * sizeof(VrmlFieldSlot), nullptr));
    node->type = uint8_t(VrmlNodeType::Group);
    node->fieldCount = groupFields;
    node->consumerIndex = -1;
    node->prototype = nullptr;
    node->defRecord = nullptr;
    // Every slot starts out empty with count 0; only the children slot is filled below.
    for (int i = 0; i < groupFields; ++i) node->slots[i] = VrmlFieldSlot{-1, 0, {}};
    if (inner) {
      // The slot holds a pointer to an array of node pointers, not the child itself, so even a
      // single child needs its own one-entry array. It comes from the same arena as the nodes and
      // lives as long as they do.
      auto** list = static_cast<VrmlNode**>(allocateArray(parse.arena, 1, sizeof(VrmlNode*), nullptr));
      *list = inner;
      node->slots[childrenSlot].count = 1;
      storePacked(node->slots[childrenSlot].value, list);
    }
    // Built from the inside out: after the loop `inner` is the outermost Group and serves as the
    // scene's only root.
    inner = node;
  }
  VrmlScene scene{};
  scene.roots = &inner;
  scene.rootCount = 1;
  RecordingSink seen;
  MeshScene* result = nullptr;
  EXPECT_FALSE(convertVrml2Scene(&scene, document.arena, nullptr, &result, &seen.sink));
  EXPECT_EQ(seen.codes(), (Codes{meshcode::nestingTooDeep}));
}

// Two triangles folded by 90° along the edge from point 0 to point 2: (0, 0, 1) and (−1, 0, 0).
// Their corners at points 0 and 2 share the two normals once the crease angle reaches the fold;
// the field is not checked for face sets (angles past π smooth everything, negative ones nothing).
TEST(Vrml2Scene, FaceSetNormalsAreSharedWithinTheCreaseAngle) {
  // The normals (0, 0, 1) and (-1, 0, 0) add up to (-1, 0, 1); made unit, that is (-√½, 0, √½).
  const float s2 = std::sqrt(0.5f);
  struct Case {
    const char* crease;
    bool smooth;
  };
  // The fold is π/2, about 1.5708, so 1.5 stays just below it and 1.6 just above.
  for (const Case& c : {Case{"0", false}, Case{"1.5", false}, Case{"-1", false}, Case{"1.6", true},
                        Case{"3.14", true}, Case{"10", true}}) {
    SceneFromText s(std::string("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 "
                                "0 0 -1 ] } coordIndex [ 0 1 2 -1 0 2 3 ] creaseAngle ") +
                    c.crease + " } }");
    ASSERT_TRUE(s.ok()) << c.crease;
    EXPECT_TRUE(s.seen.codes().empty()) << c.crease;
    const P3 joined{-s2, 0, s2};
    // Corners run through points 0, 1, 2 and then 0, 2, 3. Corners 1 and 5 touch only one triangle
    // and keep its normal at every crease angle.
    const P3 expected[6] = {c.smooth ? joined : P3{0, 0, 1}, {0, 0, 1}, c.smooth ? joined : P3{0, 0, 1},
                            c.smooth ? joined : P3{-1, 0, 0}, c.smooth ? joined : P3{-1, 0, 0}, {-1, 0, 0}};
    for (uint32_t i = 0; i < 6; ++i)
      EXPECT_TRUE(near(normalOf(s.mesh(0), i), expected[i])) << c.crease << " corner " << i << " " << normalOf(s.mesh(0), i);
  }
}

// Smoothing follows positions, not point numbers: a second point at the place of point 0 joins
// it. With colours (the writer's other path) the same holds; given normals are never changed.
TEST(Vrml2Scene, CreaseAngleJoinsEqualPositionsAndLeavesGivenNormals) {
  const float s2 = std::sqrt(0.5f);
  // Point 4 repeats the position of point 0 and the second triangle uses it, so corners 0 and 3
  // share a place but no point number. A crease angle of 2 is above the fold of about 1.57.
  const std::string fold =
      "coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 0 0 -1 0 0 0 ] } coordIndex [ 0 1 2 -1 4 2 3 ] creaseAngle 2 ";
  // A colour per face makes corners 0 and 3 differ in colour as well; their normals must still be
  // joined.
  for (const char* extra : {"", "color Color { color [ 1 0 0 0 1 0 ] } colorPerVertex FALSE "}) {
    SceneFromText s("Shape { geometry IndexedFaceSet { " + fold + extra + "} }");
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(near(normalOf(s.mesh(0), 0), {-s2, 0, s2})) << extra;
    EXPECT_TRUE(near(normalOf(s.mesh(0), 3), {-s2, 0, s2})) << extra;
    EXPECT_TRUE(near(normalOf(s.mesh(0), 1), {0, 0, 1})) << extra;
  }
  // (0, 1, 0) lies in the planes of both triangles, so neither a made nor a smoothed normal could
  // pass for the given one.
  SceneFromText given("Shape { geometry IndexedFaceSet { " + fold +
                      "normal Normal { vector [ 0 1 0 ] } normalPerVertex FALSE normalIndex [ 0 0 ] } }");
  ASSERT_TRUE(given.ok());
  for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(same(normalOf(given.mesh(0), i), {0, 1, 0})) << i;
}

// The default square Extrusion, whose faces all meet at 90°: faceted at crease angles 0 and 1,
// smooth at 2, where the corner (1, 0, 1) takes the faces x = 1 and z = 1 and the begin cap once
// each (the cap's three triangles and a side quad's two count as one face).
TEST(Vrml2Scene, ExtrusionNormalsFollowTheCreaseAngle) {
  for (const char* crease : {"0", "1", "2"}) {
    SceneFromText s(std::string("Shape { geometry Extrusion { creaseAngle ") + crease + " } }");
    ASSERT_TRUE(s.ok()) << crease;
    const Mesh& m = s.mesh(0);
    ASSERT_EQ(+m.vertexCount, 42u);
    ASSERT_TRUE(same(positionOf(m, 0), {1, 0, 1}));
    const P3 n = normalOf(m, 0);  // side triangle 0: the corner (1, 0, 1) of the face x = 1
    // The first character is enough because each crease string is a single digit.
    if (crease[0] != '2') {
      EXPECT_TRUE(near(n, {1, 0, 0})) << crease << " " << n;
      EXPECT_TRUE(near(normalOf(m, 1), {1, 0, 0})) << crease << " " << normalOf(m, 1);
    } else {
      // The faces give (1, 0, 0) + (0, 0, 1) + (0, -1, 0) = (1, -1, 1), divided by √3. Counting
      // each triangle separately would pull the result towards the faces with more triangles at
      // this corner.
      const float third = 1 / std::sqrt(3.0f);
      EXPECT_TRUE(near(n, {third, -third, third})) << n;
    }
  }
}

// A lit face set or grid with a Color node's colours marks its mesh: the colours replace the
// material's diffuse colour. Unlit, without colours or without a Color node it stays unmarked,
// and the material keeps its ambient intensity.
TEST(Vrml2Scene, LitColourNodesReplaceTheDiffuseColour) {
  const std::string lit = "appearance Appearance { material Material { diffuseColor 0 0 1 ambientIntensity 0.5 } } ";
  const std::string square = "coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] } coordIndex [ 0 1 2 ] ";
  struct Case {
    std::string shape;
    uint8_t marked;
  };
  // The mark needs all three: a Material, a Color node and at least one colour in it. The second
  // case has an Appearance but no Material and so is unlit; the third has a Color node with an
  // empty list.
  const Case cases[] = {
      {"Shape { " + lit + "geometry IndexedFaceSet { " + square + "color Color { color 1 0 0 } } }", 1},
      {"Shape { appearance Appearance { } geometry IndexedFaceSet { " + square + "color Color { color 1 0 0 } } }", 0},
      {"Shape { " + lit + "geometry IndexedFaceSet { " + square + "color Color { } } }", 0},
      {"Shape { " + lit + "geometry IndexedFaceSet { " + square + "} }", 0},
      {"Shape { " + lit + "geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] "
       "color Color { color [ 1 0 0 0 1 0 0 0 1 1 1 1 ] } } }", 1},
      {"Shape { " + lit + "geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] } }", 0},
  };
  for (const Case& c : cases) {
    SceneFromText s(c.shape);
    ASSERT_TRUE(s.ok()) << c.shape;
    EXPECT_EQ(+s.mesh(0).vertexColours, c.marked) << c.shape;
  }
  // The first case again, to see that the mark comes with the data it needs: red in the vertex's
  // diffuse word, although the material is blue, and the intensity 0.5 still stored in the
  // material.
  SceneFromText s(cases[0].shape);
  EXPECT_EQ(+s.mesh(0).vertices[0].diffuse, 0xFF0000FFu) << "the colour word itself is unchanged";
  EXPECT_FLOAT_EQ(+s.scene->materials[0].ambientIntensity, 0.5f);
}
