// Material blocks, texture references and names, texel work and the Direct3D result mapping.
#include <gtest/gtest.h>

#include "formats/3ds/model3ds.h"
#include "render/materials.h"
#include "render/render_codes.h"
#include "test_scenes.h"

namespace {

// Checks how model records of the different formats become shader constants and texture
// references, along with texture name rules, texel conversion and result codes. Small records are
// built by hand or through the scene helpers, passed to the render functions, and compared row by
// row with expectRow. Most inputs set a single channel in each colour, so a swapped row or channel
// shows up. Several tests change a record after it is finished and ask again, which relies on the
// functions reading the record afresh at each call.
void expectRow(const float row[4], float a, float b, float c, float d, const char* what) {
  EXPECT_FLOAT_EQ(row[0], a) << what;
  EXPECT_FLOAT_EQ(row[1], b) << what;
  EXPECT_FLOAT_EQ(row[2], c) << what;
  EXPECT_FLOAT_EQ(row[3], d) << what;
}

TEST(Materials, TheDevicePresets) {
  expectRow(litPresetConstants.emissive, 1, 1, 1, 0, "lit emissive");
  expectRow(litPresetConstants.ambient, 0, 0, 0, 0, "lit ambient");
  expectRow(litPresetConstants.diffuse, 1, 1, 1, 1, "lit diffuse");
  expectRow(litPresetConstants.specular, 0, 0, 0, 1, "lit specular");
  // The two presets differ in the diffuse colour alone: white when lit, black when unlit, with an
  // alpha of 1 in both.
  expectRow(unlitPresetConstants.emissive, 1, 1, 1, 0, "unlit emissive");
  expectRow(unlitPresetConstants.ambient, 0, 0, 0, 0, "unlit ambient");
  expectRow(unlitPresetConstants.diffuse, 0, 0, 0, 1, "unlit diffuse");
  expectRow(unlitPresetConstants.specular, 0, 0, 0, 1, "unlit specular");
}

TEST(Materials, VrmlMaterialsAndTheUnlitKind) {
  TestMeshScene s;
  MeshMaterial m{};
  m.kind = meshMaterialGiven;
  m.ambient[0] = 0.1f, m.diffuse[1] = 0.8f, m.emissive[2] = 0.3f, m.specular[0] = 0.9f;
  m.shininess = 0.25f;
  m.transparency = 0.4f;
  s.materials.push_back(m);
  // push_back has stored a copy, so the same variable can be altered for the next material; values
  // not touched here carry over.
  m.shininess = 0;
  s.materials.push_back(m);
  m.kind = meshMaterialUnlit;
  s.materials.push_back(m);
  ModelRecord* model = s.finish();
  ASSERT_EQ(materialCountOf(model), 3u);
  MaterialConstants c;
  ASSERT_TRUE(materialConstantsOf(model, 0, &c));
  expectRow(c.emissive, 0, 0, 0.3f, 0, "emissive");
  expectRow(c.ambient, 0.1f, 0, 0, 0, "ambient");
  // The fourth diffuse value is opacity, 1 - 0.4 = 0.6.
  expectRow(c.diffuse, 0, 0.8f, 0, 0.6f, "diffuse");
  // A VRML shininess runs from 0 to 1 and is scaled by 128 to give the exponent: 0.25 becomes 32.
  expectRow(c.specular, 0.9f, 0, 0, 32, "specular");
  ASSERT_TRUE(materialConstantsOf(model, 1, &c));
  // Zero shininess switches the highlight off: the specular colour of 0.9 is dropped and the
  // exponent becomes 1.
  expectRow(c.specular, 0, 0, 0, 1, "no shininess");
  // False means that the material has no constants of its own and a preset takes their place.
  EXPECT_FALSE(materialConstantsOf(model, 2, &c)) << "the unlit preset";
}

// Under vertex colours the diffuse factor is 1 and the ambient factor the ambient intensity, so
// that the colour stands for the diffuse colour and the ambient colour made from it; the rest
// of the material stays. An unlit material stays unlit.
TEST(Materials, VertexColoursTakeThePlaceOfTheDiffuseColour) {
  TestMeshScene s;
  MeshMaterial m{};
  m.kind = meshMaterialGiven;
  m.diffuse[2] = 0.8f, m.ambient[2] = 0.24f, m.ambientIntensity = 0.3f;
  m.emissive[0] = 0.1f, m.specular[1] = 0.5f, m.shininess = 0.5f, m.transparency = 0.25f;
  s.materials.push_back(m);
  m.kind = meshMaterialUnlit;
  s.materials.push_back(m);
  ModelRecord* model = s.finish();
  MaterialConstants c;
  ASSERT_TRUE(vertexColourMaterialConstantsOf(model, 0, &c));
  expectRow(c.diffuse, 1, 1, 1, 0.75f, "diffuse replaced, opacity kept");
  // The intensity of 0.3 goes into all three channels. The material's ambient blue of 0.24 is 0.3
  // * 0.8, so multiplying by the vertex colour makes the same kind of product.
  expectRow(c.ambient, 0.3f, 0.3f, 0.3f, 0, "ambient intensity");
  expectRow(c.emissive, 0.1f, 0, 0, 0, "emissive kept");
  expectRow(c.specular, 0, 0.5f, 0, 64, "specular and shininess kept");
  EXPECT_FALSE(vertexColourMaterialConstantsOf(model, 1, &c));
}

TEST(Materials, BinaryStlHeaderColourAndThe3dsMaterial) {
  TestStl stl;
  stl.addSolid(0, 0, 0);
  ModelRecord* model = stl.finish(model_kind::binaryStl, 1);
  EXPECT_EQ(materialCountOf(model), 0u);
  // The record refers to this metadata, so the colour written after finish is seen through the
  // same pointer.
  stl.model.metadata.defaultColour[0] = 255;
  stl.model.metadata.defaultColour[2] = 51;
  stl.model.metadata.defaultColour[3] = 255;
  ASSERT_EQ(materialCountOf(model), 1u);
  MaterialConstants c;
  ASSERT_TRUE(materialConstantsOf(model, 0, &c));
  // The header colour is in bytes and is divided by 255, so 51 becomes 0.2.
  expectRow(c.diffuse, 1, 0, 0.2f, 1, "header colour");
  expectRow(c.specular, 0, 0, 0, 1, "header specular");
  // The same metadata under the ASCII kind gives no material: the header colour counts for binary
  // STL alone.
  model->kind = model_kind::asciiStl;
  EXPECT_EQ(materialCountOf(model), 0u);

  Material3ds mat{};
  mat.ambient[0] = 0.5f, mat.diffuse[1] = 0.25f, mat.specular[2] = 0.75f;
  mat.shininess = 16, mat.transparency = 0.5f;
  const char* name = "brick.png";
  mat.textureFileName = {reinterpret_cast<const uint8_t*>(name), 9, 0};
  Model3ds m3{};
  m3.materialCount = 1;
  m3.materials = &mat;
  ModelRecord r{};
  r.kind = model_kind::model3ds;
  r.model3ds = &m3;
  ASSERT_TRUE(materialConstantsOf(&r, 0, &c));
  expectRow(c.emissive, 0, 0, 0, 0, "3ds emissive");
  expectRow(c.ambient, 0.5f, 0, 0, 0, "3ds ambient");
  expectRow(c.diffuse, 0, 0.25f, 0, 0.5f, "3ds diffuse");
  // The 3DS shininess is used as the exponent unchanged, without the factor of 128 that VRML
  // materials get.
  expectRow(c.specular, 0, 0, 0.75f, 16, "3ds specular");
  EXPECT_EQ(textureCountOf(&r), 1u);
  const TextureReference ref = textureReferenceOf(&r, 0);
  // This compares pointers, so the reference must point at the record's own bytes and not at a
  // copy. Those bytes have to outlive it.
  EXPECT_EQ(ref.name, name);
  EXPECT_EQ(ref.length, 9u);
  bool u, v;
  textureRepeatOf(&r, 0, &u, &v);
  EXPECT_TRUE(u && v);
}

TEST(TextureNames, OnlyNamesRelativeToTheModelFolderAreOpened) {
  struct Case {
    const char16_t* name;
    bool allowed;
  };
  // Going up with ".." is allowed. A leading slash of either kind is refused, which covers rooted
  // and server paths, and so is a colon, which covers drive letters and named streams.
  const Case cases[] = {{u"wood.png", true},         {u"maps\\wood.png", true}, {u"../shared/wood.png", true},
                        {u"..\\..\\wood.bmp", true}, {u"C:\\wood.png", false},  {u"c:wood.png", false},
                        {u"\\wood.png", false},      {u"/tmp/wood.png", false}, {u"\\\\server\\share\\w.png", false},
                        {u"wood.png:hidden", false}, {u"//server/share", false}};
  for (const Case& c : cases) {
    uint32_t n = 0;
    while (c.name[n]) ++n;
    EXPECT_EQ(isRelativeTextureName(c.name, n), c.allowed);
  }
  const char16_t path[] = u"C:\\models/car\\car.wrl";
  // Both kinds of slash separate folders, and the last separator is included: "C:\models/car\" has
  // 14 characters.
  EXPECT_EQ(directoryLength(path, 21), 14u);
  EXPECT_EQ(directoryLength(u"car.wrl", 7), 0u);
}

TEST(TextureReferences, VrmlUrlsShareByBytesAndCodePage) {
  TestMeshScene s;
  MeshTexture t{};
  t.url = {"a.png", 5};
  s.textures.push_back(t);
  // The length ends the name before the X, so the comparison has to use the length and not look
  // for a terminator.
  t.url = {"a.pngX", 5};  // the same five bytes elsewhere
  t.repeatS = 1;
  s.textures.push_back(t);
  t.kind = 1;  // not an image file: empty reference
  s.textures.push_back(t);
  ModelRecord* model = s.finish();
  const TextureReference a = textureReferenceOf(model, 0), b = textureReferenceOf(model, 1),
                         none = textureReferenceOf(model, 2);
  EXPECT_TRUE(sameTextureReference(a, b));
  // 65001 is the UTF-8 code page.
  EXPECT_EQ(a.codePage, 65001u);
  EXPECT_EQ(none.name, nullptr);
  EXPECT_EQ(none.length, 0u);
  EXPECT_FALSE(sameTextureReference(a, none));
  bool u, v;
  textureRepeatOf(model, 1, &u, &v);
  EXPECT_TRUE(u);
  // Each direction has its own flag: repeatS was set for this texture while repeatT stayed zero.
  EXPECT_FALSE(v);
  // VRML 1.0 names are in the ANSI code page, so the same bytes are another reference.
  model->scene->codePage = 0;
  model->kind = model_kind::vrml1;
  const TextureReference ansi = textureReferenceOf(model, 0);
  EXPECT_EQ(ansi.codePage, 0u);
  EXPECT_FALSE(sameTextureReference(a, ansi));
}

TEST(Texels, PremultiplyFlipAndTransparency) {
  // Two rows of two ARGB texels, top row first as GDI+ gives them (B, G, R, A bytes).
  const uint8_t rows[2][8] = {{200, 100, 50, 255, 10, 20, 30, 40}, {255, 255, 255, 128, 1, 2, 3, 255}};
  uint8_t out[16];
  EXPECT_TRUE(premultiplyAndFlip(&rows[0][0], 8, 2, 2, out));
  // The bottom row comes out first. Each colour is multiplied by alpha / 255 and cut down, not
  // rounded: 30 * 40 / 255 is 4.7 and becomes 4, and 255 at alpha 128 becomes 128. Alpha itself
  // stays.
  const uint8_t expected[16] = {128, 128, 128, 128, 1, 2, 3, 255, 200, 100, 50, 255, 1, 3, 4, 40};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  const uint8_t opaque[4] = {1, 2, 3, 255};
  // The result says whether any texel is less than fully opaque.
  EXPECT_FALSE(premultiplyAndFlip(opaque, 4, 1, 1, out));
  const uint32_t texels[3] = {0xFF000000u, 0x00000001u, 0};
  // A texel counts only when all 32 bits are zero. The second one has zero alpha but a colour bit
  // set, so the first two alone give false.
  EXPECT_TRUE(hasZeroTexel(texels, 3));
  EXPECT_FALSE(hasZeroTexel(texels, 2));
}

TEST(RenderCodes, EveryKnownResultHasItsCode) {
  struct Case {
    uint32_t result;
    DiagnosticCode code;
  };
  // The codes are written as numbers, so a renumbered constant fails here. The mapping is not one
  // to one: the last two results share a code.
  const Case cases[] = {{0x80004005u, 0x80000d00u}, {0x8007000Eu, 0x80000006u}, {0x887A0004u, 0x80000d05u},
                        {0x887A0005u, 0x80000d07u}, {0x887C0001u, 0x80000d02u}, {0x887C0003u, 0x80000d03u},
                        {0x80070057u, 0x80000d01u}, {0x887A0001u, 0x80000d01u}};
  for (const Case& c : cases) EXPECT_EQ(diagnosticForHresult(c.result), c.code) << std::hex << c.result;
}

}  // namespace
