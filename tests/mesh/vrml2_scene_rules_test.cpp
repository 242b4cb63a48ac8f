// VRML 2.0 scenes converted end to end: the producer comment's flags reaching the root
// transform and the materials, scale orientation in the transform, and the colour words of
// lit and unlit per-vertex colours.
#include <cmath>
#include "formats/vrml/vrml2_parser.h"
#include "mesh/mesh_codes.h"
#include "mesh/vrml2_convert.h"
#include "tests/mesh/mesh_test_support.h"

namespace {
// Parse, expansion and conversion with the flags the file's own comments give.
struct Converted {
  // The parser and the converter both get pointers into this buffer, so it must not change once
  // the parse has begun.
  std::vector<uint8_t> text;
  ArenaHolder parseArena, documentArena;
  RecordingSink seen;
  VrmlScene vrml{};
  MeshScene* scene = nullptr;
  bool ok = false;
  explicit Converted(const std::string& whole) : text(whole.begin(), whole.end()) {
    text.shrink_to_fit();
    // Each stage runs only if the one before succeeded, so scene can still be null when ok is
    // false. The tests assert ok before they touch it.
    ok = parseVrml2(&vrml, text.data(), text.data() + text.size(), parseArena.arena, &seen.sink) &&
         expandVrml2Scene(&vrml, text.size(), &seen.sink) &&
         convertVrml2Scene(&vrml, documentArena.arena, text.data(), &scene, &seen.sink);
  }
};

// Treats the point as a row vector: elements 0 to 2 are the image of the x axis, 3 to 5 of y, 6 to
// 8 of z, and 9 to 11 the translation.
P3 transformed(const MeshNode& n, P3 p) {
  return {p.x * n.transform[0] + p.y * n.transform[3] + p.z * n.transform[6] + n.transform[9],
          p.x * n.transform[1] + p.y * n.transform[4] + p.z * n.transform[7] + n.transform[10],
          p.x * n.transform[2] + p.y * n.transform[5] + p.z * n.transform[8] + n.transform[11]};
}

const std::string padding = "# ........................................................\n";
// The channels differ between diffuse and emissive, so a swapped colour shows up. Ambient normally
// comes out as 0.5 × diffuse = (0.5, 0.25, 0).
const std::string material =
    "Shape { appearance Appearance { material Material { diffuseColor 1 0.5 0 ambientIntensity 0.5 "
    "emissiveColor 0 0.25 1 } } geometry Box {} }\n";
}  // namespace

TEST(Vrml2SceneRules, ZUpProducersTurnTheRoot) {
  Converted up("#VRML V2.0 utf8\n#SpaceClaim\n" + padding + "Shape { geometry Box {} }\n");
  ASSERT_TRUE(up.ok);
  EXPECT_EQ(up.seen.codes(), (std::vector<uint32_t>{0x10000880u}));
  const MeshNode& root = *up.scene->nodes[0];
  // A quarter turn about x: the file's z becomes y and its y becomes -z, so (1, 2, 3) goes to (1,
  // 3, -2).
  EXPECT_TRUE(same(transformed(root, {1, 2, 3}), {1, 3, -2})) << transformed(root, {1, 2, 3});
  Converted plain("#VRML V2.0 utf8\n#RenderSoft VRML\n" + padding + "Shape { geometry Box {} }\n");
  ASSERT_TRUE(plain.ok);
  // A producer comment that does not call for the turn leaves the root transform without effect.
  EXPECT_TRUE(same(transformed(*plain.scene->nodes[0], {1, 2, 3}), {1, 2, 3}));
}

TEST(Vrml2SceneRules, AmbientInEmissiveProducerMovesTheEmissiveColour) {
  Converted edit("#VRML V2.0 utf8\n#VRML Model created in 3DEdit Pro 5\n" + padding + material);
  ASSERT_TRUE(edit.ok);
  ASSERT_EQ(+edit.scene->materialCount, 1u);
  const float diffuse[3] = {1, 0.5f, 0}, emissive[3] = {0, 0.25f, 1};
  const MeshMaterial& m = edit.scene->materials[0];
  for (int k = 0; k < 3; ++k) {
    // The emissive colour replaces the ambient product instead of adding to it. Green is 0.25
    // either way, so red (0 against 0.5) and blue (1 against 0) are the channels that tell the two
    // apart.
    EXPECT_EQ(+m.ambient[k], emissive[k]) << k;
    EXPECT_EQ(+m.emissive[k], 0.0f) << k;
    EXPECT_EQ(+m.diffuse[k], diffuse[k]) << k;
  }
  // A second padding line stands where the producer comment was, so no producer is named and the
  // ordinary material rules apply.
  Converted plain("#VRML V2.0 utf8\n" + padding + padding + material);
  ASSERT_TRUE(plain.ok);
  const MeshMaterial& p = plain.scene->materials[0];
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(+p.ambient[k], 0.5f * diffuse[k]) << k;
    EXPECT_EQ(+p.emissive[k], emissive[k]) << k;
  }
}

TEST(Vrml2SceneRules, ScaleOrientationScalesAlongTheTurnedAxes) {
  // A scale of 2 along x in an orientation turned a quarter about z scales along y.
  Converted s("#VRML V2.0 utf8\nTransform { scale 2 1 1 scaleOrientation 0 0 1 1.5707963 "
              "translation 0 0 7 children Shape {} }\n");
  ASSERT_TRUE(s.ok);
  // Node 0 is the root, so the file's own Transform is node 1.
  const MeshNode& t = *s.scene->nodes[1];
  EXPECT_TRUE(near(transformed(t, {1, 0, 0}), {1, 0, 7}, 1e-6f)) << transformed(t, {1, 0, 0});
  // (0, 1, 0) turned back a quarter lies on x, is doubled to (2, 0, 0), turns forward to (0, 2, 0)
  // and is then moved by 7 along z.
  EXPECT_TRUE(near(transformed(t, {0, 1, 0}), {0, 2, 7}, 1e-6f)) << transformed(t, {0, 1, 0});
  EXPECT_TRUE(near(transformed(t, {0, 0, 1}), {0, 0, 8}, 1e-6f)) << transformed(t, {0, 0, 1});
  // Scale about the centre, then rotation about it, then the translation.
  Converted c("#VRML V2.0 utf8\nTransform { center 1 1 0 scale 3 1 1 rotation 0 0 1 3.1415927 "
              "translation 10 0 0 children Shape {} }\n");
  ASSERT_TRUE(c.ok);
  // (2, 1, 0) - centre = (1, 0, 0); scaled (3, 0, 0); turned half round (-3, 0, 0); + centre + translation.
  EXPECT_TRUE(near(transformed(*c.scene->nodes[1], {2, 1, 0}), {8, 1, 0}, 1e-5f))
      << transformed(*c.scene->nodes[1], {2, 1, 0});
}

TEST(Vrml2SceneRules, PerVertexColourWordsLitAndUnlit) {
  // The text closes the Shape that each caller opens. It has three corners but only two colours
  // and no colorIndex, and the coordIndex list ends without a -1.
  const std::string faces =
      "geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 ] "
      "color Color { color [ 1 0 0, 0 0.5 1 ] } } }\n";
  Converted lit("#VRML V2.0 utf8\nShape { appearance Appearance { material Material {} } " + faces);
  ASSERT_TRUE(lit.ok);
  ASSERT_EQ(+lit.scene->meshes[0].vertexCount, 3u);
  // Red sits in the lowest byte, then green, blue and alpha, so (0, 0.5, 1) packs as FF FF 80 00
  // from the top byte down.
  const uint32_t red = 0xFF0000FFu, blue = 0xFFFF8000u;  // 0.5 × 255 = 127.5 rounds to 128
  // The columns are ambient, diffuse, specular and emissive. When lit, the colour fills the first
  // two and the others hold fixed words. The third vertex has no colour of its own and takes the
  // last one in the list.
  const uint32_t expectedLit[3][4] = {
      {red, red, 0x08FFFFFFu, 0xFFFFFFFFu}, {blue, blue, 0x08FFFFFFu, 0xFFFFFFFFu}, {blue, blue, 0x08FFFFFFu, 0xFFFFFFFFu}};
  for (uint32_t i = 0; i < 3; ++i) {
    const MeshVertex& v = lit.scene->meshes[0].vertices[i];
    EXPECT_EQ(+v.ambient, expectedLit[i][0]) << i;
    EXPECT_EQ(+v.diffuse, expectedLit[i][1]) << i;
    EXPECT_EQ(+v.specular, expectedLit[i][2]) << i;
    EXPECT_EQ(+v.emissive, expectedLit[i][3]) << i;
  }
  // An Appearance without a Material: unlit, the colour in the emissive word.
  Converted unlit("#VRML V2.0 utf8\nShape { appearance Appearance {} " + faces);
  ASSERT_TRUE(unlit.ok);
  const MeshVertex& u = unlit.scene->meshes[0].vertices[0];
  // The lit layout reversed: ambient and diffuse are now the white words, while specular stays the
  // same.
  EXPECT_EQ(+u.ambient, 0xFFFFFFFFu);
  EXPECT_EQ(+u.diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(+u.specular, 0x08FFFFFFu);
  EXPECT_EQ(+u.emissive, red);
  EXPECT_EQ(+unlit.scene->materials[unlit.scene->meshes[0].materialIndex].kind, meshMaterialUnlit);
  // A material field holding another node type still makes the colours lit.
  Converted other("#VRML V2.0 utf8\nShape { appearance Appearance { material Box {} } " + faces);
  ASSERT_TRUE(other.ok);
  EXPECT_EQ(other.seen.codes(), (std::vector<uint32_t>{meshcode::wrongNodeType}));
  EXPECT_EQ(+other.scene->meshes[0].vertices[0].diffuse, red);
  // Two separate decisions: a filled material field puts the colours in the lit words, but the Box
  // gives no usable Material, so the mesh's material is still of the unlit kind.
  EXPECT_EQ(+other.scene->materials[other.scene->meshes[0].materialIndex].kind, meshMaterialUnlit);
}
