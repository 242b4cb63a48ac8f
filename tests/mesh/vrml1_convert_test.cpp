// VRML 1.0 scenes to meshes: state and separators, bindings, primitives, textures,
// transforms, extension warnings, and hostile state, index and USE cases.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "mesh/mesh_codes.h"
#include "mesh/scene_builder.h"
#include "mesh/vrml1_mesh_codes.h"
#include "tests/mesh/vrml1_test_support.h"

namespace {
// The words hold opacity in the top byte, then blue, green and red, with red lowest.
constexpr uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u, blue = 0xFFFF0000u;
// These strings supply coordinates only; a test appends the face set that uses them. The points
// run counter-clockwise seen from +Z, so the order 0, 1, 2 yields a generated normal of (0, 0, 1)
// and the reverse order (0, 0, -1).
const std::string triangle = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n";
const std::string twoTriangles = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n";

// The transform is twelve floats: three rows of three at 0 to 8, then the translation at 9 to 11.
// Row i is where the i-th axis ends up.
P3 translationOf(const MeshNode* node) { return {node->transform[9], node->transform[10], node->transform[11]}; }
P3 rowOf(const MeshNode* node, int i) {
  return {node->transform[3 * i], node->transform[3 * i + 1], node->transform[3 * i + 2]};
}

// A single shape gives two nodes, because the root group exists whatever the file holds. With no
// Material in the file the mesh uses entry 0 of the material list, which holds the default values,
// and the vertex words stay neutral.
TEST(Vrml1Convert, LoneCube) {
  Vrml1Convert v("Cube { }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "");
  ASSERT_EQ(val(v.scene->nodeCount), 2u);
  EXPECT_EQ(val(v.scene->codePage), 0u);
  EXPECT_EQ(val(v.scene->backgroundCount), 0u);
  EXPECT_EQ(val(v.scene->backgrounds), nullptr);
  EXPECT_EQ(val(v.scene->textureCount), 0u);
  const MeshNode* root = v.node(0);
  const MeshNode* cube = v.node(1);
  EXPECT_EQ(val(root->kind), meshNodeGroup);
  EXPECT_EQ(val(root->parent), nullptr);
  EXPECT_EQ(val(root->meshIndex), meshNoIndex);
  EXPECT_EQ(val(cube->kind), meshNodeShape);
  EXPECT_EQ(val(cube->parent), root);
  EXPECT_EQ(val(cube->index), 1u);
  EXPECT_EQ(val(cube->meshIndex), 0u);
  EXPECT_EQ(val(cube->visible), 1);
  ASSERT_EQ(val(v.scene->meshCount), 1u);
  const Mesh& mesh = v.mesh(0);
  EXPECT_EQ(val(mesh.vertexCount), 24u);
  EXPECT_EQ(val(mesh.indexCount), 36u);
  EXPECT_EQ(val(mesh.materialIndex), 0u);
  EXPECT_EQ(val(mesh.textureIndex), meshNoIndex);
  EXPECT_TRUE(same(positionOf(mesh, 0), P3{-1, -1, 1}));
  EXPECT_EQ(val(mesh.vertices[0].ambient), whiteWord);
  EXPECT_EQ(val(mesh.vertices[0].diffuse), whiteWord);
  EXPECT_EQ(val(mesh.vertices[0].specular), neutralSpecularWord);
  EXPECT_EQ(val(mesh.vertices[0].emissive), whiteWord);
  ASSERT_EQ(val(v.scene->materialCount), 1u);
  const MeshMaterial& standard = v.scene->materials[0];
  EXPECT_EQ(val(standard.kind), meshMaterialGiven);
  EXPECT_EQ(val(standard.ambient[0]), 0.2f);
  EXPECT_EQ(val(standard.diffuse[2]), 0.8f);
  EXPECT_EQ(val(standard.emissive[1]), 0.0f);
  EXPECT_EQ(val(standard.specular[0]), 0.0f);
  EXPECT_EQ(val(standard.shininess), 0.2f);
  EXPECT_EQ(val(standard.transparency), 0.0f);
}

TEST(Vrml1Convert, EmptyFileHasOnlyTheRoot) {
  Vrml1Convert v("");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(val(v.scene->nodeCount), 1u);
  EXPECT_EQ(val(v.scene->meshCount), 0u);
  // The default material is there even with no shape to use it, so the materials of a file are
  // numbered from 1.
  EXPECT_EQ(val(v.scene->materialCount), 1u);
}

TEST(Vrml1Convert, SeparatorIsolatesStateAndGroupDoesNot) {
  // The cube sees the red material 1. The Separator then restores the state, so the sphere is back
  // at material 0. The Group restores nothing, so its green material 2 reaches the cone that
  // follows it.
  Vrml1Convert v("Separator { Material { diffuseColor 1 0 0 } Cube { } } Sphere { }\n"
                 "Group { Material { diffuseColor 0 1 0 } } Cone { }");
  ASSERT_TRUE(v.ok) << v.codes();
  ASSERT_EQ(val(v.scene->meshCount), 3u);
  EXPECT_EQ(val(v.mesh(0).materialIndex), 1u);
  EXPECT_EQ(val(v.mesh(1).materialIndex), 0u);
  EXPECT_EQ(val(v.mesh(2).materialIndex), 2u);
  EXPECT_EQ(val(v.scene->materials[1].diffuse[0]), 1.0f);
  EXPECT_EQ(val(v.scene->materials[1].diffuse[1]), 0.0f);
  EXPECT_EQ(val(v.scene->materials[2].diffuse[1]), 1.0f);
}

TEST(Vrml1Convert, NodeListIsPreOrder) {
  // The expected order is root 0, outer Separator 1, inner Separator 2, cube 3, sphere 4, cone 5.
  // Meshes are numbered in the same walk, so shapes 3, 4 and 5 own meshes 0, 1 and 2.
  Vrml1Convert v("Separator { Separator { Cube { } } Sphere { } } Cone { }");
  ASSERT_TRUE(v.ok) << v.codes();
  ASSERT_EQ(val(v.scene->nodeCount), 6u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(val(v.node(i)->index), i);
  EXPECT_EQ(val(v.node(1)->parent), v.node(0));
  EXPECT_EQ(val(v.node(2)->parent), v.node(1));
  EXPECT_EQ(val(v.node(3)->parent), v.node(2));
  EXPECT_EQ(val(v.node(4)->parent), v.node(1));
  EXPECT_EQ(val(v.node(5)->parent), v.node(0));
  EXPECT_EQ(val(v.node(3)->meshIndex), 0u);
  EXPECT_EQ(val(v.node(4)->meshIndex), 1u);
  EXPECT_EQ(val(v.node(5)->meshIndex), 2u);
  // Only the outer Separator and the cone hang directly from the root.
  EXPECT_EQ(val(childCount(v.node(0))), 2u);
}

TEST(Vrml1Convert, NodesAreMadeOnlyWhereNeeded) {
  Vrml1Convert v("Separator { Material { } } DEF Red Material { diffuseColor 1 0 0 } Group { DEF G Group { } }");
  ASSERT_TRUE(v.ok) << v.codes();
  // The root, the named Material, the Group holding a named Group, and that Group.
  ASSERT_EQ(val(v.scene->nodeCount), 4u);
  EXPECT_EQ(val(meshText(v.node(1)->name)), "Red");
  EXPECT_EQ(val(v.node(1)->kind), meshNodeGroup);
  EXPECT_EQ(val(v.node(1)->meshIndex), meshNoIndex);
  EXPECT_EQ(val(meshText(v.node(2)->name)), "");
  EXPECT_EQ(val(meshText(v.node(3)->name)), "G");
  // The first Separator leaves no node behind, yet its Material still enters the list: the
  // default, that one and the red one make 3.
  EXPECT_EQ(val(v.scene->materialCount), 3u);
}

TEST(Vrml1Convert, ShapeChildrenChangeTheStateTheShapeUses) {
  // Children of a shape are applied before its mesh takes the current material, so the nested
  // Material 1 wins over the default 0.
  Vrml1Convert v("Cube { Material { diffuseColor 0 0 1 } }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(val(v.mesh(0).materialIndex), 1u);
}

TEST(Vrml1Convert, TextureTransformOutlivesItsSeparator) {
  // Unlike the material, the texture transform is not restored when a Separator ends. The offset
  // of 0.5 therefore still applies to the face set outside: s = 0 becomes 0.5 and s = 1 becomes
  // 1.5.
  Vrml1Convert v("Separator { Texture2Transform { translation 0.5 0 } }\n" + triangle +
                 "TextureCoordinate2 { point [ 0 0, 1 0, 0 1 ] }\nIndexedFaceSet { coordIndex [ 0, 1, 2 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  const Mesh& mesh = v.firstShapeMesh();
  ASSERT_EQ(val(mesh.vertexCount), 3u);
  EXPECT_EQ(val(mesh.vertices[0].texCoord[0]), 0.5f);
  EXPECT_EQ(val(mesh.vertices[1].texCoord[0]), 1.5f);
  EXPECT_EQ(val(mesh.vertices[2].texCoord[1]), 1.0f);
}

TEST(Vrml1Convert, TextureCoordinateIndicesWrittenOrNot) {
  // The reversed coordIndex tells the sources apart. Without textureCoordIndex, vertex 0 follows
  // coordinate 2 to the point (0, 1). With the indices 1, 1, 1 it takes (1, 0). A list that is
  // written but empty is not treated as absent: it raises a code, though the conversion goes on.
  const std::string before = triangle + "TextureCoordinate2 { point [ 0 0, 1 0, 0 1 ] }\n";
  Vrml1Convert absent(before + "IndexedFaceSet { coordIndex [ 2, 1, 0 ] }");  // taken by coordIndex
  ASSERT_TRUE(absent.ok) << absent.codes();
  EXPECT_EQ(absent.codes(), "");
  EXPECT_EQ(val(absent.firstShapeMesh().vertices[0].texCoord[1]), 1.0f);
  Vrml1Convert indexed(before + "IndexedFaceSet { coordIndex [ 2, 1, 0 ] textureCoordIndex [ 1, 1, 1 ] }");
  ASSERT_TRUE(indexed.ok) << indexed.codes();
  EXPECT_EQ(val(indexed.firstShapeMesh().vertices[0].texCoord[0]), 1.0f);
  EXPECT_EQ(val(indexed.firstShapeMesh().vertices[0].texCoord[1]), 0.0f);
  Vrml1Convert empty(before + "IndexedFaceSet { coordIndex [ 2, 1, 0 ] textureCoordIndex [ ] }");
  ASSERT_TRUE(empty.ok) << empty.codes();
  EXPECT_EQ(empty.codes(), "800008BE");
}

TEST(Vrml1Convert, TextureTransformScalesAboutItsCentre) {
  Vrml1Convert v("Texture2Transform { scaleFactor 2 2 center 0.5 0.5 }\n" + triangle +
                 "TextureCoordinate2 { point [ 0 0, 1 0, 0 1 ] }\nIndexedFaceSet { coordIndex [ 0, 1, 2 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  const Mesh& mesh = v.firstShapeMesh();
  // Scaling about 0.5 gives (0 - 0.5) * 2 + 0.5 = -0.5, and likewise 1 becomes 1.5.
  EXPECT_EQ(val(mesh.vertices[0].texCoord[0]), -0.5f);
  EXPECT_EQ(val(mesh.vertices[0].texCoord[1]), -0.5f);
  EXPECT_EQ(val(mesh.vertices[1].texCoord[0]), 1.5f);
}

struct SwitchCase {
  const char* choice;
  // Expected codes as eight hex digits each, in the order they were raised and separated by a
  // space; an empty string means none.
  const char* codes;
  uint8_t cubeVisible, sphereVisible;
};

TEST(Vrml1Convert, SwitchChoices) {
  // With two children only 0 and 1 select one. A missing choice, -1 and -2 quietly hide both, 2
  // and 5 hide both with a code, and -3 shows both with a code. In the last row the ~ marks the
  // value as ignored, so the default applies and the sphere stays hidden.
  const SwitchCase cases[] = {
      {"", "", 0, 0},
      {"whichChild 0", "", 1, 0},
      {"whichChild 1", "", 0, 1},
      {"whichChild -1", "", 0, 0},
      {"whichChild -2", "", 0, 0},
      {"whichChild 5", "8000088D", 0, 0},
      {"whichChild 2", "8000088D", 0, 0},
      {"whichChild -3", "40000884", 1, 1},
      {"whichChild 1 ~", "", 0, 0},
  };
  for (const SwitchCase& c : cases) {
    Vrml1Convert v(std::string("Switch { ") + c.choice + " Cube { } Sphere { } }");
    ASSERT_TRUE(v.ok) << c.choice << " " << v.codes();
    EXPECT_EQ(v.codes(), c.codes) << c.choice;
    // Hidden children still get nodes, so the count is 4 (root, Switch, cube, sphere) whatever the
    // choice.
    ASSERT_EQ(val(v.scene->nodeCount), 4u) << c.choice;
    EXPECT_EQ(val(v.node(1)->visible), 1) << c.choice;
    EXPECT_EQ(val(v.node(2)->visible), c.cubeVisible) << c.choice;
    EXPECT_EQ(val(v.node(3)->visible), c.sphereVisible) << c.choice;
  }
  // The second argument names a code that the recorder answers with a stop, which turns a
  // tolerated problem into a failed conversion.
  Vrml1Convert stopped("Switch { whichChild 5 Cube { } }", vrml1_mesh_code::badSwitchChoice);
  EXPECT_FALSE(stopped.ok);
}

TEST(Vrml1Convert, HiddenNodesStayHiddenBeneath) {
  // Nodes in order: root 0, Switch 1, Separator 2 with its cube 3, the chosen cube 4, LOD 5 and
  // its two levels 6 and 7. Being hidden is passed down, so cube 3 is hidden although its own
  // Separator makes no choice.
  Vrml1Convert v("Switch { whichChild 1 Separator { Cube { } } Cube { } } LOD { Cube { } Cube { } }");
  ASSERT_TRUE(v.ok) << v.codes();
  ASSERT_EQ(val(v.scene->nodeCount), 8u);
  EXPECT_EQ(val(v.node(2)->visible), 0);  // the hidden Separator
  EXPECT_EQ(val(v.node(3)->visible), 0);  // and its cube
  EXPECT_EQ(val(v.node(4)->visible), 1);
  EXPECT_EQ(val(v.node(6)->visible), 1);  // LOD level 0
  EXPECT_EQ(val(v.node(7)->visible), 0);
}

TEST(Vrml1Convert, HiddenMaterialAndTextureDoNotBecomeCurrent) {
  // A Switch without whichChild hides both children. They are still converted and listed, which is
  // why the counts rise, but they must not alter the state: the cube keeps material 0 and no
  // texture.
  Vrml1Convert v("Switch { Material { } Texture2 { filename \"a.png\" } } Cube { }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(val(v.scene->materialCount), 2u);
  EXPECT_EQ(val(v.scene->textureCount), 1u);
  EXPECT_EQ(val(v.mesh(0).materialIndex), 0u);
  EXPECT_EQ(val(v.mesh(0).textureIndex), meshNoIndex);
}

TEST(Vrml1Convert, PerFaceMaterialsColourTheFaces) {
  Vrml1Convert v("Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] }\nMaterialBinding { value PER_FACE }\n" +
                 twoTriangles + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1, 0, 1, 3, -1 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "");
  const Mesh& mesh = v.firstShapeMesh();
  // Corners are not shared between faces, so three triangles give 9 vertices, and face f colours
  // vertices 3f to 3f + 2.
  ASSERT_EQ(val(mesh.vertexCount), 9u);
  EXPECT_EQ(val(mesh.vertices[0].diffuse), red);
  EXPECT_EQ(val(mesh.vertices[2].diffuse), red);
  EXPECT_EQ(val(mesh.vertices[3].diffuse), green);
  EXPECT_EQ(val(mesh.vertices[8].diffuse), blue);
  EXPECT_EQ(val(mesh.vertices[8].ambient), whiteWord);
  // A property with several values moves into the vertex words, and the material then holds 1 for
  // it. Ambient has a single value, so it stays in the material at 0.2 while the vertices hold
  // white.
  const MeshMaterial& material = v.scene->materials[mesh.materialIndex];
  EXPECT_EQ(val(material.diffuse[0]), 1.0f);
  EXPECT_EQ(val(material.diffuse[1]), 1.0f);
  EXPECT_EQ(val(material.diffuse[2]), 1.0f);
  EXPECT_EQ(val(material.ambient[0]), 0.2f);
}

TEST(Vrml1Convert, PerPartMaterialsColourThePrimitiveParts) {
  // The parts take the colours in the order side, top, bottom, which is also their vertex order: 0
  // to 65, 66 to 98 and 99 to 131.
  Vrml1Convert v("Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] }\nMaterialBinding { value PER_PART }\n"
                 "Cylinder { } Sphere { }");
  ASSERT_TRUE(v.ok) << v.codes();
  const Mesh& cylinder = v.mesh(0);
  ASSERT_EQ(val(cylinder.vertexCount), 132u);
  EXPECT_EQ(val(cylinder.vertices[0].diffuse), red);     // side
  EXPECT_EQ(val(cylinder.vertices[66].diffuse), green);  // top
  EXPECT_EQ(val(cylinder.vertices[99].diffuse), blue);   // bottom
  EXPECT_EQ(val(v.mesh(1).vertices[0].diffuse), red);    // a sphere has one part
}

struct MaterialCase {
  const char* what;
  const char* fields;
  uint8_t kind;
  // Expected values; for the four colours only the middle component is compared, so the rows use
  // greys.
  float ambient, diffuse, emissive, specular, shininess, transparency;
};

TEST(Vrml1Convert, MaterialFieldsByTheirNumberOfValues) {
  // One value is stored as it is. Several values give the neutral 1, or 0 for transparency, since
  // the values themselves go to the vertices. A written but empty list gives 0, whereas an absent
  // or marked field gives the default, such as 0.8 for diffuse. The kind becomes 1 in the row
  // where the other lists are empty and emissive has a value.
  const MaterialCase cases[] = {
      {"absent", "", 0, 0.2f, 0.8f, 0, 0, 0.2f, 0},
      {"one each", "ambientColor 0.5 0.5 0.5 diffuseColor 0.25 0.25 0.25 emissiveColor 0.1 0.1 0.1 "
                   "specularColor 0.75 0.75 0.75 shininess 0.5 transparency 0.125",
       0, 0.5f, 0.25f, 0.1f, 0.75f, 0.5f, 0.125f},
      {"many each", "ambientColor [0 0 0, 1 1 1] diffuseColor [0 0 0, 1 1 1] shininess [0, 1] transparency [0, 1]",
       0, 1, 1, 0, 0, 1, 0},
      {"empty lists", "ambientColor [] diffuseColor [] specularColor [] emissiveColor [] shininess [] transparency []",
       0, 0, 0, 0, 0, 0, 0},
      {"emissive only", "ambientColor [] diffuseColor [] specularColor [] emissiveColor 0.5 0.5 0.5 transparency 0.25",
       1, 0, 0, 0.5f, 0, 0, 0.25f},
      {"marked values are absent", "diffuseColor [ 1 0 0, 0 1 0 ] ~ shininess 0.9 ~", 0, 0.2f, 0.8f, 0, 0, 0.2f, 0},
  };
  for (const MaterialCase& c : cases) {
    Vrml1Convert v(std::string("Material { ") + c.fields + " }");
    ASSERT_TRUE(v.ok) << c.what << " " << v.codes();
    ASSERT_EQ(val(v.scene->materialCount), 2u);
    const MeshMaterial& m = v.scene->materials[1];
    EXPECT_EQ(val(m.kind), val(c.kind)) << c.what;
    EXPECT_EQ(val(m.ambient[1]), c.ambient) << c.what;
    EXPECT_EQ(val(m.diffuse[1]), c.diffuse) << c.what;
    EXPECT_EQ(val(m.emissive[1]), c.emissive) << c.what;
    EXPECT_EQ(val(m.specular[1]), c.specular) << c.what;
    EXPECT_EQ(val(m.shininess), c.shininess) << c.what;
    EXPECT_EQ(val(m.transparency), c.transparency) << c.what;
  }
}

TEST(Vrml1Convert, MaterialColourFunction) {
  // A zeroed source has no lists, so a number as high as 7 still yields the neutral words.
  Vrml1MaterialSource source{};
  source.head.colourFunction = vrml1MaterialColourFunction;
  uint32_t words[4];
  colourWordsOf(&source.head, 7, words);
  EXPECT_EQ(words[0], whiteWord);
  EXPECT_EQ(words[1], whiteWord);
  EXPECT_EQ(words[2], neutralSpecularWord);
  EXPECT_EQ(words[3], whiteWord);

  const float diffuse[] = {1, 0, 0, 0, 0, 1};
  const float shininess[] = {1, 0.5f};
  const float transparency[] = {0, 0.5f};
  // Counts are in elements, not floats: diffuse holds 6 floats but 2 colours. The source keeps
  // pointers, so the arrays must live as long as it is asked.
  source.counts[vrml1Diffuse] = 2, source.lists[vrml1Diffuse] = diffuse;
  source.counts[vrml1Shininess] = 2, source.lists[vrml1Shininess] = shininess;
  source.counts[vrml1Transparency] = 2, source.lists[vrml1Transparency] = transparency;
  colourWordsOf(&source.head, 0, words);
  EXPECT_EQ(words[1], red);
  EXPECT_EQ(words[2], 0x5AFFFFFFu);  // √(1 · 128 / 1024) · 255 ≈ 90
  colourWordsOf(&source.head, 1000000, words);  // past every list: the last elements
  // Opacity scales the colour channels as well as the top byte: 0.5 * 255 rounds to 128, which is
  // 0x80. The specular word instead carries a figure made from the shininess in its top byte, and
  // the emissive word is not touched by the transparency.
  EXPECT_EQ(words[0], 0x80808080u);  // white at opacity 0.5
  EXPECT_EQ(words[1], 0x80800000u);  // blue at opacity 0.5
  EXPECT_EQ(words[2], 0x40FFFFFFu);  // √(0.5 · 128 / 1024) · 255 ≈ 64
  EXPECT_EQ(words[3], whiteWord);
}

struct BindingCase {
  const char* what;
  std::string body;
  const char* codes;
  // The first vertex's colour reveals which index was used to look it up.
  uint32_t vertex0Diffuse;
};

TEST(Vrml1Convert, BindingsThatSeemLikeOthers) {
  // Colours 0, 1, 2 are red, green, blue, so vertex 0 being blue means colour 2 was picked.
  const std::string three = "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] }\n" + triangle;
  // When a binding and the index lists disagree, the lists decide. Per-face binding with one
  // materialIndex per corner is read per vertex, so [ 2, 0, 0 ] gives blue. An indexed binding
  // with no materialIndex falls back to coordIndex: [ 2, 1, 0 ] gives blue and [ 1, 2, 0 ] green.
  // A list that is too short or empty has no such fallback: vertex 0 gets colour 0, red, even
  // where the only index is 1. Without a binding the materials are overall and materialIndex goes
  // unused.
  const BindingCase cases[] = {
      {"normals per face but indexed per vertex",
       "NormalBinding { value PER_FACE } Normal { vector [ 0 0 1, 0 0 -1 ] }\n" + triangle +
           "IndexedFaceSet { coordIndex [ 2, 1, 0 ] normalIndex [ 0, 1, 1 ] }",
       "800008B8", whiteWord},
      {"normals indexed without indices",
       "NormalBinding { value PER_VERTEX_INDEXED }\n" + triangle + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }",
       "800008B9", whiteWord},
      {"normals per part indexed without indices",
       "NormalBinding { value PER_PART_INDEXED }\n" + triangle + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }",
       "800008B9", whiteWord},
      {"materials per face but indexed per vertex",
       "MaterialBinding { value PER_FACE }\n" + three + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] materialIndex [ 2, 0, 0 ] }",
       "800008BA", blue},
      {"materials indexed without indices",
       "MaterialBinding { value PER_VERTEX_INDEXED }\n" + three + "IndexedFaceSet { coordIndex [ 2, 1, 0 ] }",
       "800008BB", blue},
      {"materials per face indexed without indices",
       "MaterialBinding { value PER_FACE_INDEXED }\n" + three + "IndexedFaceSet { coordIndex [ 1, 2, 0 ] }",
       "800008BB", green},
      {"materials default are overall",
       three + "IndexedFaceSet { coordIndex [ 2, 1, 0 ] materialIndex [ 1, 1, 1 ] }", "", red},
      {"materials per vertex", "MaterialBinding { value PER_VERTEX }\n" + three + "IndexedFaceSet { coordIndex [ 2, 1, 0 ] }",
       "", blue},
      {"materials per vertex indexed", "MaterialBinding { value PER_VERTEX_INDEXED }\n" + three +
           "IndexedFaceSet { coordIndex [ 2, 1, 0 ] materialIndex [ 1, 1, 1 ] }",
       "", green},
      {"too few material indices", "MaterialBinding { value PER_VERTEX_INDEXED }\n" + three +
           "IndexedFaceSet { coordIndex [ 2, 1, 0 ] materialIndex [ 1 ] }",
       "800008BD", red},
      {"normals indexed with an empty index list", "NormalBinding { value PER_VERTEX_INDEXED }\n" + triangle +
           "IndexedFaceSet { coordIndex [ 0, 1, 2 ] normalIndex [ ] }",
       "800008BC", whiteWord},
      {"materials indexed with an empty index list", "MaterialBinding { value PER_VERTEX_INDEXED }\n" + three +
           "IndexedFaceSet { coordIndex [ 2, 1, 0 ] materialIndex [ ] }",
       "800008BD", red},
  };
  for (const BindingCase& c : cases) {
    Vrml1Convert v(c.body);
    ASSERT_TRUE(v.ok) << c.what << " " << v.codes();
    EXPECT_EQ(v.codes(), c.codes) << c.what;
    const Mesh& mesh = v.firstShapeMesh();
    ASSERT_EQ(val(mesh.vertexCount), 3u) << c.what;
    EXPECT_EQ(val(mesh.vertices[0].diffuse), c.vertex0Diffuse) << c.what;
    // A stop answer fails the conversion, except to the builder's index check, whose answer
    // is not consulted.
    if (!v.recorder.codes().empty()) {
      // No row raises more than one code, so a stop on the first one covers the row.
      Vrml1Convert stopped(c.body, v.recorder.codes()[0]);
      bool builderCheck = v.recorder.codes()[0] == meshcode::insufficientColourIndices ||
                          v.recorder.codes()[0] == meshcode::insufficientNormalIndices;
      EXPECT_EQ(stopped.ok, builderCheck) << c.what;
    }
  }
}

TEST(Vrml1Convert, PerFaceNormalsTakenPerVertexIndexed) {
  Vrml1Convert v("NormalBinding { value PER_FACE } Normal { vector [ 0 0 1, 0 0 -1 ] }\n" + triangle +
                 "IndexedFaceSet { coordIndex [ 0, 1, 2 ] normalIndex [ 0, 1, 1 ] }");
  ASSERT_TRUE(v.ok);
  const Mesh& mesh = v.firstShapeMesh();
  // Read per face, the triangle's three corners would share normal 0. Vertex 1 having normal 1
  // shows that normalIndex was applied corner by corner, as in the first row of the table above.
  EXPECT_TRUE(same(normalOf(mesh, 0), P3{0, 0, 1}));
  EXPECT_TRUE(same(normalOf(mesh, 1), P3{0, 0, -1}));
}

// An unknown binding word fails the conversion by itself, with no stop requested, unlike unknown
// words in ShapeHints, Texture2 or the parts of a cylinder.
TEST(Vrml1Convert, BadBindingWordFails) {
  for (const char* node : {"MaterialBinding", "NormalBinding"}) {
    Vrml1Convert v(std::string(node) + " { value SOMETIMES } Cube { }");
    EXPECT_FALSE(v.ok) << node;
    EXPECT_EQ(v.codes(), "80000891") << node;
  }
}

TEST(Vrml1Convert, ShapeHints) {
  // Four meshes come out: a face set under CLOCKWISE and SOLID, a cube, a face set after two
  // unknown words, and a face set after CLOCKWISE followed by an empty ShapeHints.
  Vrml1Convert v("ShapeHints { vertexOrdering CLOCKWISE shapeType SOLID }\n" + triangle +
                 "IndexedFaceSet { coordIndex [ 0, 1, 2 ] } Cube { }\n"
                 "ShapeHints { vertexOrdering SIDEWAYS shapeType ROUND } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n"
                 "ShapeHints { vertexOrdering CLOCKWISE } ShapeHints { } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "8000088E 8000088F");
  ASSERT_EQ(val(v.scene->meshCount), 4u);
  EXPECT_EQ(val(v.mesh(0).counterClockwise), 0);
  EXPECT_EQ(val(v.mesh(0).solid), 1);
  EXPECT_TRUE(same(normalOf(v.mesh(0), 0), P3{0, 0, -1}));  // generated against the winding
  EXPECT_EQ(val(v.mesh(1).counterClockwise), 1);  // primitives are always counter-clockwise and solid
  EXPECT_EQ(val(v.mesh(1).solid), 1);
  // An unknown word is reported and then resets its setting instead of leaving the earlier one:
  // mesh 2 is counter-clockwise and not solid although the state before was CLOCKWISE and SOLID.
  EXPECT_EQ(val(v.mesh(2).counterClockwise), 1);
  EXPECT_EQ(val(v.mesh(2).solid), 0);
  EXPECT_EQ(val(v.mesh(3).counterClockwise), 0);  // fields not given leave the state as it was
  Vrml1Convert stopped("ShapeHints { shapeType ROUND }", vrml1_mesh_code::badShapeType);
  EXPECT_FALSE(stopped.ok);
}

struct PrimitiveCase {
  const char* node;
  const char* codes;
  uint32_t vertices, indices;
};

TEST(Vrml1Convert, Primitives) {
  // A side gives 66 vertices and 64 triangles on a cylinder, 32 on a cone. An unknown part word is
  // reported and skipped while the known ones count, so SIDES with TPO leaves just the side.
  // Naming no valid part gives an empty mesh, which is still listed. A marked field means the
  // default, which is all parts.
  const PrimitiveCase cases[] = {
      {"Cube { width 2 height 4 depth 6 }", "", 24, 36},
      {"Sphere { radius 2 }", "", 561, 3072},
      {"Cylinder { }", "", 132, 3 * 126},
      {"Cylinder { parts ALL }", "", 132, 3 * 126},
      {"Cylinder { parts ( SIDES | TOP ) }", "", 99, 3 * 95},
      {"Cylinder { parts ( SIDES TPO ) }", "80000894", 66, 3 * 64},
      {"Cylinder { parts ( ) }", "", 0, 0},
      {"Cylinder { parts ( BOTTOM ) ~ }", "", 132, 3 * 126},
      {"Cone { }", "", 99, 3 * 62},
      {"Cone { parts BOTTOM }", "", 33, 3 * 30},
      {"Cone { parts SIDES }", "", 66, 3 * 32},
      {"Cone { parts HAT }", "80000895", 0, 0},
  };
  for (const PrimitiveCase& c : cases) {
    Vrml1Convert v(c.node);
    ASSERT_TRUE(v.ok) << c.node << " " << v.codes();
    EXPECT_EQ(v.codes(), c.codes) << c.node;
    ASSERT_EQ(val(v.scene->meshCount), 1u);
    EXPECT_EQ(val(v.mesh(0).vertexCount), c.vertices) << c.node;
    EXPECT_EQ(val(v.mesh(0).indexCount), c.indices) << c.node;
  }
  Vrml1Convert box("Cube { width 2 height 4 depth 6 } Sphere { radius 2 } Cylinder { radius 3 height 8 }");
  ASSERT_TRUE(box.ok);
  // File sizes are full extents and the mesh is centred: the cube's height 4 gives y = -2, and the
  // cylinder's height 8 puts its first vertex at y = 4.
  EXPECT_TRUE(same(positionOf(box.mesh(0), 0), P3{-1, -2, 3}));
  EXPECT_TRUE(near(positionOf(box.mesh(1), 0), P3{0, -2, 0}));
  EXPECT_TRUE(near(positionOf(box.mesh(2), 0), P3{0, 4, -3}));
  Vrml1Convert stopped("Cone { parts HAT }", vrml1_mesh_code::badConeParts);
  EXPECT_FALSE(stopped.ok);
}

TEST(Vrml1Convert, TransformNodes) {
  // Transforms outside a Separator accumulate from node to node. The nodes are root 0, cubes 1 and
  // 2, then three Separators 3, 5 and 7, each followed by its cube.
  Vrml1Convert v("Translation { translation 1 2 3 } Cube { }\n"
                 "Scale { scaleFactor 2 3 4 } Translation { translation 1 1 1 } Cube { }\n"
                 "Separator { Rotation { rotation 0 0 1 1.5707964 } Translation { translation 1 0 0 } Cube { } }\n"
                 "Separator { MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1 } Cube { } }\n"
                 "Separator { Transform { translation 1 0 0 scaleFactor 2 2 2 } Cube { } }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "");
  ASSERT_EQ(val(v.scene->nodeCount), 9u);
  EXPECT_TRUE(same(translationOf(v.node(1)), P3{1, 2, 3}));
  EXPECT_TRUE(same(rowOf(v.node(1), 0), P3{1, 0, 0}));
  EXPECT_TRUE(same(translationOf(v.node(2)), P3{3, 5, 7}));  // (1, 1, 1) scaled, added to (1, 2, 3)
  EXPECT_TRUE(same(rowOf(v.node(2), 1), P3{0, 3, 0}));
  // The separators carry the scope around them; their shapes the scope within.
  EXPECT_TRUE(same(translationOf(v.node(3)), P3{3, 5, 7}));
  EXPECT_TRUE(same(rowOf(v.node(3), 2), P3{0, 0, 4}));
  // A shape's transform is relative to its Separator, so the outer (3, 5, 7) does not appear here.
  // The quarter turn about Z carries the inner translation (1, 0, 0) to (0, 1, 0).
  EXPECT_TRUE(near(translationOf(v.node(4)), P3{0, 1, 0}));
  EXPECT_TRUE(near(rowOf(v.node(4), 0), P3{0, 1, 0}));
  // The last four matrix numbers are the translation row, hence 5, 6, 7.
  EXPECT_TRUE(same(translationOf(v.node(6)), P3{5, 6, 7}));
  // Within a single Transform node the scale does not act on its own translation, which stays at 1
  // and is not doubled.
  EXPECT_TRUE(same(translationOf(v.node(8)), P3{1, 0, 0}));
  EXPECT_TRUE(same(rowOf(v.node(8), 0), P3{2, 0, 0}));
}

TEST(Vrml1Convert, TransformSeparatorSavesOnlyTheTransform) {
  // Node 1 is the TransformSeparator, carrying the outer translation; node 2 is its cube, holding
  // just the inner one. After it ends, the second cube is back at (0, 0, 1).
  Vrml1Convert v("Translation { translation 0 0 1 }\n"
                 "TransformSeparator { Translation { translation 0 1 0 } Material { } Cube { } } Cube { }");
  ASSERT_TRUE(v.ok) << v.codes();
  ASSERT_EQ(val(v.scene->nodeCount), 4u);
  EXPECT_TRUE(same(translationOf(v.node(1)), P3{0, 0, 1}));
  EXPECT_TRUE(same(translationOf(v.node(2)), P3{0, 1, 0}));
  EXPECT_TRUE(same(translationOf(v.node(3)), P3{0, 0, 1}));
  EXPECT_EQ(val(v.mesh(1).materialIndex), 1u);  // the Material stays in force
}

TEST(Vrml1Convert, MatrixWithALastColumn) {
  Vrml1Convert v("MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 2 } Cube { }");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.codes(), "40000883");
  // The final 2 is reported and otherwise ignored; dividing by it would have given (2.5, 3, 3.5).
  EXPECT_TRUE(same(translationOf(v.node(1)), P3{5, 6, 7}));
  Vrml1Convert stopped("MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 2 }", vrml1_mesh_code::matrixLastColumn);
  EXPECT_FALSE(stopped.ok);
}

TEST(Vrml1Convert, Textures) {
  Vrml1Convert v("Texture2 { filename \"wood.png\" wrapS CLAMP } Cube { }\n"
                 "Texture2 { wrapS MIRROR wrapT BOUNCE } Sphere { }");
  ASSERT_TRUE(v.ok) << v.codes();
  // One code is for wrapS and the other for wrapT. Both unknown words fall back to repeating,
  // which is also what an omitted wrap field gives.
  EXPECT_EQ(v.codes(), "40000886 40000887");
  ASSERT_EQ(val(v.scene->textureCount), 2u);
  EXPECT_EQ(val(meshText(v.scene->textures[0].url)), "wood.png");
  EXPECT_EQ(val(v.scene->textures[0].kind), meshTextureImageFile);
  EXPECT_EQ(val(v.scene->textures[0].repeatS), 0);
  EXPECT_EQ(val(v.scene->textures[0].repeatT), 1);
  // A Texture2 without a filename still becomes a texture entry, with an empty address, and the
  // sphere after it refers to that entry.
  EXPECT_EQ(val(v.scene->textures[1].url.length), 0u);
  EXPECT_EQ(val(v.scene->textures[1].repeatS), 1);
  EXPECT_EQ(val(v.scene->textures[1].repeatT), 1);
  EXPECT_EQ(val(v.mesh(0).textureIndex), 0u);
  EXPECT_EQ(val(v.mesh(1).textureIndex), 1u);
  Vrml1Convert stopped("Texture2 { wrapT BOUNCE }", vrml1_mesh_code::badWrapT);
  EXPECT_FALSE(stopped.ok);
}

struct ExtensionCase {
  const char* node;
  const char* codes;
};

TEST(Vrml1Convert, ExtensionWarnings) {
  // A row with a code names a node or field that is reported and then passed over. The same field
  // can differ by node: renderCulling is quiet on Separator but reported on WWWAnchor. Lights,
  // cameras, inlines, text and the self-described Gadget raise nothing, even though some of them
  // produce no geometry.
  const ExtensionCase cases[] = {
      {"BaseColor { rgb 1 0 0 }", "40000880"},      {"TriangleStripSet { }", "40000880"},
      {"Callback { }", "40000880"},                 {"DrawStyle { }", "40000880"},
      {"FaceSet { }", "40000880"},                  {"RotationXYZ { }", "40000880"},
      {"TextureCoordinateBinding { }", "40000880"}, {"Environment { }", "40000880"},
      {"BackgroundColor { }", "40000881"},          {"BackgroundImage { }", "40000881"},
      {"LightModel { }", "40000882"},               {"Separator { renderCaching ON }", "40000880"},
      {"Separator { pickCulling ON }", "40000880"}, {"Separator { renderCulling ON }", ""},
      {"WWWAnchor { renderCulling ON }", "40000880"}, {"WWWAnchor { name \"x.wrl\" }", ""},
      {"PointLight { } SpotLight { } PerspectiveCamera { } WWWInline { } AsciiText { }", ""},
      {"Gadget { fields [ SFFloat a ] a 1 Cube { } }", ""},
  };
  for (const ExtensionCase& c : cases) {
    Vrml1Convert v(c.node);
    ASSERT_TRUE(v.ok) << c.node << " " << v.codes();
    EXPECT_EQ(v.codes(), c.codes) << c.node;
    // Rows without a code have nothing to stop on, and reading codes()[0] would be out of range.
    if (*c.codes) {
      Vrml1Convert stopped(c.node, v.recorder.codes()[0]);
      EXPECT_FALSE(stopped.ok) << c.node;
    }
  }
}

TEST(Vrml1Convert, ExtensionNodesStillWalkTheirChildren) {
  Vrml1Convert v("DrawStyle { Cube { } } PointLight { Cube { } } Gadget { Cube { } }");
  ASSERT_TRUE(v.ok) << v.codes();
  // Of the three cubes only the one in DrawStyle becomes a mesh: a reported extension node still
  // has its children walked.
  EXPECT_EQ(val(v.scene->meshCount), 1u);  // lights and custom nodes are not walked
  EXPECT_EQ(val(v.scene->nodeCount), 3u);
}

TEST(Vrml1Convert, InfoTextsByName) {
  // An Info named Title sets the title of the node around it and an unnamed one sets its info
  // text. Both belong to the Separator, node 1, and do not spread to the root. The final Info
  // stands at the root, but its string is marked, so the root's info stays empty.
  Vrml1Convert v("Separator { DEF Title Info { string \"My world\" } Info { string \"made by hand\" } Cube { } }\n"
                 "Info { string ~ }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(val(meshText(v.node(1)->title)), "My world");
  EXPECT_EQ(val(meshText(v.node(1)->info)), "made by hand");
  EXPECT_EQ(val(meshText(v.node(0)->title)), "");
  EXPECT_EQ(val(meshText(v.node(0)->info)), "");
}

TEST(Vrml1Convert, DuplicateBackgroundColour) {
  // The two definitions sit in different Separators, yet the second is reported, so the check
  // covers the whole scene and not one scope.
  const std::string body =
      "Separator { DEF BackgroundColor Info { string \"0 0 1\" } }\n"
      "Separator { DEF BackgroundColor Info { string \"1 0 0\" } }";
  Vrml1Convert v(body);
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.codes(), "40000885");
  Vrml1Convert stopped(body, vrml1_mesh_code::duplicateBackgroundColor);
  EXPECT_FALSE(stopped.ok);
  Vrml1Convert once("DEF BackgroundColor Info { string \"0 0 1\" }");
  EXPECT_EQ(once.codes(), "");
}

// ---- hostile files ---------------------------------------------------------------------------

std::string useChain(const char* type, int links) {
  // Each link holds nothing but a USE of the link before it. The text is never nested more than
  // two braces deep, while the scene it describes gets one level deeper per link, so only the
  // converter's own depth count can notice it.
  std::string out = std::string("DEF L0 ") + type + " { Cube { } }\n";
  for (int i = 1; i <= links; ++i)
    out += "DEF L" + std::to_string(i) + " " + type + " { USE L" + std::to_string(i - 1) + " }\n";
  return out;
}

TEST(Vrml1Convert, UseGraftsDeeperThanTheNestingLimitFail) {
  for (const char* type : {"Separator", "Group", "TransformSeparator", "WWWAnchor"}) {
    // Link k stands at depth 1 and reaches its cube at depth k + 2.
    Vrml1Convert deepest(useChain(type, 124));
    EXPECT_TRUE(deepest.ok) << type << " " << deepest.codes();
    // With 124 links the deepest cube is at depth 126, which is accepted; one more link puts it at
    // 127, which is not.
    Vrml1Convert tooDeep(useChain(type, 125));
    EXPECT_FALSE(tooDeep.ok) << type;
    EXPECT_EQ(tooDeep.codes(), "800008B0") << type;
  }
  // Must end with the same code at the limit instead of recursing through 5000 levels.
  Vrml1Convert long_chain(useChain("Separator", 5000));
  EXPECT_FALSE(long_chain.ok);
  EXPECT_EQ(long_chain.codes(), "800008B0");
}

TEST(Vrml1Convert, UseGraftsPastTheOutputLimitsFail) {
  // Each group uses the previous one twice, so the number of Materials reached doubles per line:
  // 40 lines describe 2^40 of them, about 10^12. The conversion can finish only because a limit
  // cuts the walk short.
  std::string doubling = "DEF A0 Material { }\n";
  for (int i = 1; i <= 40; ++i)
    doubling += "DEF A" + std::to_string(i) + " Group { USE A" + std::to_string(i - 1) + " USE A" +
                std::to_string(i - 1) + " }\n";
  Vrml1Limits limits = defaultVrml1Limits();
  limits.nodeLimit = 5000;
  Vrml1Convert nodes(doubling, 0, limits);
  EXPECT_FALSE(nodes.ok);
  EXPECT_EQ(nodes.codes(), "800008BF");

  limits = defaultVrml1Limits();
  // Unnamed Materials make no nodes, so this counts visits and not output. The limit is inclusive:
  // three Materials pass and the fourth fails, with the same code as the node limit.
  limits.visitLimit = 3;
  Vrml1Convert visits("Material { } Material { } Material { } Material { }", 0, limits);
  EXPECT_FALSE(visits.ok);
  EXPECT_EQ(visits.codes(), "800008BF");
  Vrml1Convert enough("Material { } Material { } Material { }", 0, limits);
  EXPECT_TRUE(enough.ok);

  limits = defaultVrml1Limits();
  // One cube needs 24 vertices and two need 48, so the second one crosses the limit of 30.
  limits.vertexLimit = 30;
  Vrml1Convert vertices("Cube { } Cube { }", 0, limits);
  EXPECT_FALSE(vertices.ok);
  EXPECT_EQ(vertices.codes(), "800008C0");
  // Face sets count toward the same limit: after the 24 cube corners, two triangles fit and three do not.
  Vrml1Convert faces("Cube { }\n" + triangle + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 1, -1, 1, 0, 2 ] }",
                     0, limits);
  EXPECT_FALSE(faces.ok);
  EXPECT_EQ(faces.codes(), "800008C0");
  // 24 + 2 * 3 = 30 meets the limit exactly and passes, while the three triangles above need 33.
  Vrml1Convert fits("Cube { }\n" + triangle + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 1 ] }", 0, limits);
  EXPECT_TRUE(fits.ok) << fits.codes();
}

TEST(Vrml1Convert, MarkedListsAreAbsent) {
  // The indices in the marked lists lie outside their lists, but they are dropped before use. The
  // face set behaves as if they had not been written: two codes for indexed bindings without
  // indices, and lookups by coordIndex. Vertex 0 is then coordinate 2 and vertex 2 is coordinate
  // 0.
  Vrml1Convert v("NormalBinding { value PER_VERTEX_INDEXED } MaterialBinding { value PER_VERTEX_INDEXED }\n"
                 "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] }\n" + triangle +
                 "TextureCoordinate2 { point [ 0.5 0.5, 1 1, 0 1 ] }\n"
                 "IndexedFaceSet { coordIndex [ 2, 1, 0 ] normalIndex [ 5, 6, 7 ] ~ materialIndex [ 9, 9, 9 ] ~"
                 " textureCoordIndex [ 4, 4, 4 ] ~ }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "800008B9 800008BB");
  const Mesh& mesh = v.firstShapeMesh();
  ASSERT_EQ(val(mesh.vertexCount), 3u);
  EXPECT_EQ(val(mesh.vertices[0].diffuse), blue);        // colours by coordinate index
  EXPECT_EQ(val(mesh.vertices[2].texCoord[0]), 0.5f);    // texture coordinates by coordinate index
  EXPECT_TRUE(same(normalOf(mesh, 0), P3{0, 0, -1}));  // generated

  Vrml1Convert coords("Coordinate3 { point [ 1 2 3, 4 5 6, 7 8 9 ] ~ } IndexedFaceSet { coordIndex [ 0, 0, 0 ] }"
                      " IndexedFaceSet { coordIndex [ 0, 1, 2 ] ~ }");
  ASSERT_TRUE(coords.ok) << coords.codes();
  EXPECT_EQ(val(coords.mesh(0).vertexCount), 3u);
  EXPECT_TRUE(same(positionOf(coords.mesh(0), 0), P3{0, 0, 0}));  // the absent list's one point
  // A marked coordIndex leaves no faces, but the shape still has its own, empty mesh.
  EXPECT_EQ(val(coords.mesh(1).vertexCount), 0u);

  // All three corners use coordinate 0, so the lookup by coordinate index stays on the first entry
  // of a list that has just one.
  Vrml1Convert normals("Normal { vector [ 0 1 0 ] ~ } NormalBinding { value PER_VERTEX }\n" + triangle +
                       "IndexedFaceSet { coordIndex [ 0, 0, 0 ] }");
  ASSERT_TRUE(normals.ok);
  EXPECT_TRUE(same(normalOf(normals.mesh(0), 0), P3{0, 0, 1}));  // the absent list's one normal
}

TEST(Vrml1Convert, IndicesOutsideTheirListsAreBounded) {
  // Out-of-range indices raise no code and must not read past a list. Positions, normals and
  // texture coordinates become zero, so coordinate 7, normal 99 and texture coordinate 50 all give
  // zeros. Colours take the last element instead, for 1000000 and for -7 alike.
  Vrml1Convert v("NormalBinding { value PER_VERTEX_INDEXED } MaterialBinding { value PER_VERTEX_INDEXED }\n"
                 "Material { diffuseColor [ 1 0 0, 0 1 0 ] ambientColor [ 0 0 0, 1 1 1, 0 0 1 ] }\n"
                 "Normal { vector [ 0 0 1 ] }\n" + triangle +
                 "TextureCoordinate2 { point [ 0.25 0.75 ] }\n"
                 "IndexedFaceSet { coordIndex [ 0, 1, 7, -1, -9, 2147483647, 1 ]\n"
                 "  normalIndex [ 0, 99, -5, -1, 0, 0, 0 ] materialIndex [ 0, 1000000, -7, -1, 2, 2, 2 ]\n"
                 "  textureCoordIndex [ 0, 50, -2, -1, 0, 0, 0 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "");
  const Mesh& mesh = v.firstShapeMesh();
  ASSERT_EQ(val(mesh.vertexCount), 6u);
  EXPECT_TRUE(same(positionOf(mesh, 2), P3{0, 0, 0}));
  EXPECT_TRUE(same(positionOf(mesh, 3), P3{0, 0, 0}));
  EXPECT_TRUE(same(normalOf(mesh, 0), P3{0, 0, 1}));
  EXPECT_TRUE(same(normalOf(mesh, 1), P3{0, 0, 0}));
  EXPECT_TRUE(same(normalOf(mesh, 2), P3{0, 0, 0}));
  EXPECT_EQ(val(mesh.vertices[0].diffuse), red);
  EXPECT_EQ(val(mesh.vertices[1].diffuse), green);  // the last colour
  EXPECT_EQ(val(mesh.vertices[2].diffuse), green);
  // Each colour list is bounded by its own length, so one material index can pick different
  // elements from different lists.
  EXPECT_EQ(val(mesh.vertices[3].ambient), blue);   // material 2: the third ambient colour, the last diffuse
  EXPECT_EQ(val(mesh.vertices[3].diffuse), green);
  EXPECT_EQ(val(mesh.vertices[0].texCoord[1]), 0.75f);
  EXPECT_EQ(val(mesh.vertices[1].texCoord[0]), 0.0f);
  EXPECT_EQ(val(mesh.vertices[2].texCoord[0]), 0.0f);
}

TEST(Vrml1Convert, FaceSetWithoutCoordinatesDrawsNothingAtTheOrigin) {
  // The missing coordinates are reported once and replaced by the origin, so the first face
  // collapses to a point. The second face has two corners and gives no vertices, leaving 3.
  Vrml1Convert v("IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 3, 4 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "40000892");
  EXPECT_EQ(val(v.mesh(0).vertexCount), 3u);
  EXPECT_TRUE(same(positionOf(v.mesh(0), 1), P3{0, 0, 0}));
}

TEST(Vrml1Convert, WithoutASinkEverythingGoesOn) {
  // Goes straight to the parser, so the text carries its own header line. It combines an
  // impossible Switch choice, an extension node, an unknown wrap word and a matrix with a
  // non-standard last column; with nullptr as the sink, none of them may stop the conversion.
  const std::string text = "#VRML V1.0 ascii\nSwitch { whichChild 9 Cube { } } DrawStyle { }"
                           " Texture2 { wrapS X } MatrixTransform { matrix 1 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1 } Cone { }";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The converter reads the parsed scene, so parseArena must still be alive during the conversion;
  // the result goes into the second arena.
  ArenaHolder parseArena, documentArena;
  VrmlV1Scene parsed{};
  ASSERT_TRUE(parseVrml1(&parsed, bytes.data(), bytes.data() + bytes.size(), parseArena.arena, nullptr));
  MeshScene* scene = nullptr;
  ASSERT_TRUE(convertVrml1Scene(&parsed, documentArena.arena, &scene, nullptr));
  EXPECT_EQ(val(scene->meshCount), 2u);
  // Node 2 is the cube inside the Switch, hidden because child 9 does not exist.
  EXPECT_EQ(val(scene->nodes[2]->visible), 0);
}
}  // namespace

namespace {
TEST(Vrml1Convert, MarkedSingleValuesTakeTheirDefaults) {
  // Had the marked values counted, the sphere would start at y = -2, the cube at x = -2, the cone
  // would sit at (5, 5, 5) with its apex at 4.5, and the face set would be clockwise.
  Vrml1Convert v("Sphere { radius 2 ~ } Cube { width 4 ~ } Translation { translation 5 5 5 ~ } Cone { height 9 ~ }\n"
                 "MaterialBinding { value PER_FACE ~ } ShapeHints { vertexOrdering CLOCKWISE ~ }\n" + triangle +
                 "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(v.codes(), "");
  EXPECT_TRUE(near(positionOf(v.mesh(0), 0), P3{0, -1, 0}));
  EXPECT_TRUE(same(positionOf(v.mesh(1), 0), P3{-1, -1, 1}));
  // Node 3 is the cone: root, sphere and cube come first, and the Translation has no node.
  EXPECT_TRUE(same(translationOf(v.node(3)), P3{0, 0, 0}));
  EXPECT_TRUE(near(positionOf(v.mesh(2), 1), P3{0, 1, 0}));  // the apex at half the default height
  EXPECT_EQ(val(v.mesh(3).counterClockwise), 1);
}

TEST(Vrml1Convert, SwitchAndGroupChangeTheStateInPlace) {
  // Neither a Switch nor a Group saves the state, so the chosen Material colours the cube after
  // the Switch and the Translation moves the sphere after the Group. The sphere is the last node
  // of the scene.
  Vrml1Convert v("Switch { whichChild 0 Material { diffuseColor 0 0 1 } } Cube { }\n"
                 "Group { Translation { translation 0 4 0 } } Sphere { }");
  ASSERT_TRUE(v.ok) << v.codes();
  EXPECT_EQ(val(v.mesh(0).materialIndex), 1u);
  EXPECT_TRUE(same(translationOf(v.node(v.scene->nodeCount - 1)), P3{0, 4, 0}));
}

TEST(Vrml1Convert, TextureTransformRotates) {
  Vrml1Convert v("Texture2Transform { rotation 1.5707964 }\n" + triangle +
                 "TextureCoordinate2 { point [ 1 0, 0 1, 0 0 ] }\nIndexedFaceSet { coordIndex [ 0, 1, 2 ] }");
  ASSERT_TRUE(v.ok) << v.codes();
  const Mesh& mesh = v.firstShapeMesh();
  // Compared with a tolerance because the angle is a rounded quarter turn, so the cosine is not
  // exactly zero.
  float s = mesh.vertices[0].texCoord[0], t = mesh.vertices[0].texCoord[1];
  EXPECT_NEAR(s, 0.0f, 1e-6f);  // (1, 0) turned a quarter to (0, 1)
  EXPECT_NEAR(t, 1.0f, 1e-6f);
}
}  // namespace

// A ShapeHints creaseAngle smooths the made normals of the face sets after it (within its
// separator); a ShapeHints without one leaves the angle as it was.
TEST(Vrml1Convert, ShapeHintsCreaseAngleSmoothsMadeNormals) {
  // Two faces share the edge from point 0 to point 2 and meet at a right angle, their normals
  // being (0, 0, 1) and (-1, 0, 0). The angle between them is about 1.571, so a crease angle of
  // 1.6 smooths the edge and 1.5 leaves it sharp.
  const std::string fold =
      "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 0 0 -1 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 3 ] }\n";
  // Averaging the two normals gives (-1, 0, 1) scaled to length 1, so each non-zero component has
  // size √0.5.
  const float s2 = std::sqrt(0.5f);
  struct Case {
    std::string body;
    bool smooth;
  };
  const Case cases[] = {
      {fold, false},
      {"ShapeHints { creaseAngle 1.6 } " + fold, true},
      {"ShapeHints { creaseAngle 1.6 } ShapeHints { vertexOrdering COUNTERCLOCKWISE } " + fold, true},
      {"ShapeHints { creaseAngle 1.5 } " + fold, false},
      {"Separator { ShapeHints { creaseAngle 1.6 } } " + fold, false},
  };
  for (const Case& c : cases) {
    Vrml1Convert v(c.body);
    ASSERT_TRUE(v.ok) << c.body;
    const Mesh& mesh = v.scene->meshes[0];
    ASSERT_EQ(+mesh.vertexCount, 6u);
    const P3 n = normalOf(mesh, 0);
    // Vertex 0 is on the shared edge, so its normal changes with smoothing. Vertex 1 belongs to
    // the first face alone and keeps that face's normal in every case.
    EXPECT_TRUE(c.smooth ? near(n, {-s2, 0, s2}) : near(n, {0, 0, 1})) << c.body << " " << n;
    EXPECT_TRUE(near(normalOf(mesh, 1), {0, 0, 1})) << "a corner of one face only";
  }
}
