/*
 * Checks how background descriptions become a background record with sky, ground and picture
 * meshes. Each test fills a BackgroundInput and builds a Converted from it, whose constructor runs
 * the whole conversion; results are then read back from the builder and reported codes from the
 * sink. Tests that read results assert ok first, because the accessors index straight into the
 * builder. Angles are in radians, measured from the zenith for the sky and from the nadir for the
 * ground.
 */
#include <cmath>
#include "mesh/background.h"
#include "mesh/mesh_codes.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

// The builder is started with this object's arena and the address of its sink, so the three are
// kept together for as long as results are read.
struct Converted {
  ArenaHolder a;
  RecordingSink seen;
  SceneBuilder builder;
  bool ok = false;
  // stopAt is the code at which the sink answers stop, so it has to be set before the conversion
  // runs. With the default 0 the conversion carries on after reports.
  Converted(const BackgroundInput& in, uint32_t stopAt = 0) {
    seen.stopAt = stopAt;
    sceneBuilderStart(&builder, a.arena, &seen.sink);
    ok = convertBackgroundInput(&builder, in);
  }
  const MeshBackground& record() { return *backgroundAt(&builder, 0); }
  const Mesh& mesh(uint32_t i) { return *meshAt(&builder, i); }
  const MeshTexture& texture(uint32_t i) {
    // The list is held as untyped storage, hence the cast; i must be below textureCount.
    return reinterpret_cast<const MeshTexture*>(builder.textures.data)[i];
  }
};

// Three RGB triples: red, green, blue. Colour counts in the inputs are in triples, not floats.
const float threeColours[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

TEST(Background, UniformSkies) {
  const float twoAngles[2] = {0.5f, 1.0f};
  struct Case {
    const char* name;
    uint32_t colours, angles;
    float sky[3];
  };
  const Case cases[] = {
      {"no colours: black", 0, 2, {0, 0, 0}},
      {"one colour with angles", 1, 2, {1, 0, 0}},
      {"many colours without angles", 3, 0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    BackgroundInput in{};
    in.name = {"Sky", 3};
    in.skyColours = threeColours;
    in.skyColourCount = c.colours;
    in.skyAngles = twoAngles;
    in.skyAngleCount = c.angles;
    in.groundColours = threeColours;
    in.groundColourCount = 2;  // without ground angles: no ground
    Converted out(in);
    ASSERT_TRUE(out.ok) << c.name;
    EXPECT_TRUE(out.seen.codes().empty()) << c.name;
    // The unary plus makes a plain value of the field, so the macro binds no reference to the
    // field itself and small integers print as numbers.
    EXPECT_EQ(+out.record().uniformSky, 1) << c.name;
    EXPECT_EQ(+out.record().meshCount, 0) << c.name;
    EXPECT_EQ(+out.record().name.length, 3u) << c.name;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(+out.record().skyColor[k], c.sky[k]) << c.name;
    EXPECT_EQ(meshCount(&out.builder), 0u) << c.name;
    ASSERT_EQ(materialCount(&out.builder), 1u) << c.name;
  }
}

TEST(Background, SkySphereRingsFromZenithToNadir) {
  const float angles[2] = {0.7853982f, 1.5707964f};
  BackgroundInput in{};
  in.skyColours = threeColours;
  in.skyColourCount = 3;
  in.skyAngles = angles;
  in.skyAngleCount = 2;
  Converted out(in);
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.seen.codes().empty());
  EXPECT_EQ(+out.record().uniformSky, 0);
  ASSERT_EQ(+out.record().meshCount, 1);
  const Mesh& sky = out.mesh(out.record().meshes[0]);
  // 33 columns of 4 rings: zenith, one ring per angle, and a closing nadir. The circle has 32
  // segments, and the seam column is stored twice so its texture coordinate can end at 1.
  EXPECT_EQ(+sky.vertexCount, 132u);
  // 32 segments times 3 bands between the rings, two triangles each, is 192.
  EXPECT_EQ(+sky.indexCount, 3u * 192);
  EXPECT_EQ(+sky.counterClockwise, 1);
  EXPECT_EQ(+sky.solid, 1);
  EXPECT_EQ(+sky.textureIndex, meshNoIndex);
  EXPECT_EQ(+sky.materialIndex, 0u);
  // Column 0, rings 0..3: zenith red, 45° green, horizon blue, nadir in the last colour (blue).
  EXPECT_TRUE(same(positionOf(sky, 0), {0, 1, 0}));
  // Colour words hold red in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF
  // and opaque blue 0xFFFF0000.
  EXPECT_EQ(+sky.vertices[0].emissive, 0xFF0000FFu);
  EXPECT_EQ(+sky.vertices[1].emissive, 0xFF00FF00u);
  EXPECT_TRUE(near(positionOf(sky, 1), {0, 0.70710678f, -0.70710678f}, 1e-6f)) << positionOf(sky, 1);
  EXPECT_TRUE(near(positionOf(sky, 2), {0, 0, -1}, 1e-6f));
  EXPECT_EQ(+sky.vertices[2].emissive, 0xFFFF0000u);
  EXPECT_TRUE(same(positionOf(sky, 3), {0, -1, 0}));
  EXPECT_EQ(+sky.vertices[3].emissive, 0xFFFF0000u);
  EXPECT_TRUE(same(normalOf(sky, 3), positionOf(sky, 3)));
  EXPECT_EQ(+sky.vertices[3].ambient, 0xFFFFFFFFu);
  EXPECT_EQ(+sky.vertices[3].specular, 0x08FFFFFFu);
  // Ring 3 gives 3/16, not 3/3: the last ring of a sphere with few rings does not reach 1.
  EXPECT_EQ(sky.vertices[3].texCoord[1], 3.0f / 16);
  // Vertices are stored column by column, so with 4 rings index 4 * 8 is the top of column 8, and
  // 8 of 32 segments is 0.25.
  EXPECT_EQ(sky.vertices[4 * 8].texCoord[0], 0.25f);
  // The first quad joins column 0 (0, 1) to column 1 (4, 5). Vertices 0 and 4 both lie at the
  // zenith, so its first triangle has no area.
  EXPECT_EQ(std::vector<uint32_t>(sky.indices, sky.indices + 6), (std::vector<uint32_t>{0, 4, 5, 0, 5, 1}));
}

TEST(Background, GroundHemisphereIsClockwise) {
  const float angles[1] = {1.5707964f};
  BackgroundInput in{};
  in.groundColours = threeColours;
  in.groundColourCount = 2;
  in.groundAngles = angles;
  in.groundAngleCount = 1;
  Converted out(in);
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.seen.codes().empty());
  ASSERT_EQ(+out.record().meshCount, 1);
  const Mesh& ground = out.mesh(out.record().meshes[0]);
  // The ground has no closing ring: nadir plus one angle gives 2 rings of 33 columns, and a single
  // band of 64 triangles.
  EXPECT_EQ(+ground.vertexCount, 66u);
  EXPECT_EQ(+ground.indexCount, 3u * 64);
  EXPECT_EQ(+ground.counterClockwise, 0);
  EXPECT_TRUE(same(positionOf(ground, 0), {0, -1, 0}));
  EXPECT_EQ(+ground.vertices[0].emissive, 0xFF0000FFu);
  // 90° from the nadir is the horizon.
  EXPECT_TRUE(near(positionOf(ground, 1), {0, 0, -1}, 1e-6f)) << positionOf(ground, 1);
  EXPECT_EQ(+ground.vertices[1].emissive, 0xFF00FF00u);
}

TEST(Background, PanoramaSquaresInFaceOrderWithClampedTextures) {
  BackgroundInput in{};
  const char* names[6] = {"back.png", "bottom.png", "front.png", "left.png", "right.png", "top.png"};
  for (int i = 0; i < 6; ++i) {
    // A face without a picture gets neither mesh nor texture, and the later faces move down one
    // place.
    in.hasUrl[i] = i != 2;  // no front picture
    in.urls[i] = {names[i], std::strlen(names[i])};
  }
  Converted out(in);
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(+out.record().meshCount, 5);
  ASSERT_EQ(textureCount(&out.builder), 5u);
  const uint32_t faces[5] = {panoramaBack, panoramaBottom, panoramaLeft, panoramaRight, panoramaTop};
  for (uint32_t i = 0; i < 5; ++i) {
    const Mesh& square = out.mesh(out.record().meshes[i]);
    EXPECT_EQ(+square.vertexCount, 4u);
    EXPECT_EQ(std::vector<uint32_t>(square.indices, square.indices + 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(+square.textureIndex, i);
    const MeshTexture& t = out.texture(i);
    EXPECT_EQ(+t.repeatS, 0);
    EXPECT_EQ(+t.repeatT, 0);
    // The url is bytes with a length, so the string is built from both. The face constants index
    // names, which ties them to the order of urls.
    EXPECT_EQ(std::string(t.url.bytes, t.url.length), names[faces[i]]);
    EXPECT_EQ(square.vertices[1].texCoord[1], 1.0f);
    EXPECT_EQ(square.vertices[3].texCoord[0], 1.0f);
  }
  const Mesh& back = out.mesh(out.record().meshes[0]);
  EXPECT_TRUE(same(positionOf(back, 0), {1, -1, -1}));
  EXPECT_TRUE(same(normalOf(back, 0), {0, 0, 1}));
  // Mesh 4 is the top because the front was left out. Its normal points down, towards the viewer
  // inside the box.
  const Mesh& top = out.mesh(out.record().meshes[4]);
  EXPECT_TRUE(same(positionOf(top, 1), {-1, 1, -1}));
  EXPECT_TRUE(same(normalOf(top, 1), {0, -1, 0}));
}

TEST(Background, TooManyAnglesAndColoursAreReported) {
  std::vector<float> angles(1500), colours(3 * 1500, 0.5f);
  // Rises in steps of 0.002 to 2.998, in order and below 180°, so no sky angle is invalid; from i
  // = 786 on the values are past the 90° limit of the ground.
  for (int i = 0; i < 1500; ++i) angles[i] = 3.0f * i / 1500;
  BackgroundInput in{};
  in.skyColours = colours.data();
  in.skyColourCount = 1500;
  in.skyAngles = angles.data();
  in.skyAngleCount = 1500;
  in.groundColours = colours.data();
  in.groundColourCount = 1500;
  in.groundAngles = angles.data();
  in.groundAngleCount = 1500;
  Converted out(in);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.seen.count(meshcode::skyAngleTooLong), 1);
  EXPECT_EQ(out.seen.count(meshcode::skyColourTooLong), 1);
  EXPECT_EQ(out.seen.count(meshcode::groundAngleTooLong), 1);
  EXPECT_EQ(out.seen.count(meshcode::groundColourTooLong), 1);
  // Ground angles past 90° are reported and used.
  EXPECT_GT(out.seen.count(meshcode::groundAngleInvalid), 0);
  EXPECT_EQ(out.seen.count(meshcode::skyAngleInvalid), 0);
  // 1001 rings are the zenith, 999 angles and the nadir, so the rest of the 1500 angles are
  // dropped. The ground, without a closing ring, has 1000.
  EXPECT_EQ(+out.mesh(out.record().meshes[0]).vertexCount, 33u * 1001);
  EXPECT_EQ(+out.mesh(out.record().meshes[0]).indexCount, 3u * 64 * 1000);
  EXPECT_EQ(+out.mesh(out.record().meshes[1]).vertexCount, 33u * 1000);
}

TEST(Background, ShortColourListsAndOutOfOrderAngles) {
  // 0.5 falls back below 1.0 and 4.0 is past 180°, which gives two invalid sky angles. The ground
  // takes just the first entry.
  const float angles[3] = {1.0f, 0.5f, 4.0f};
  BackgroundInput in{};
  in.skyColours = threeColours;
  in.skyColourCount = 2;
  in.skyAngles = angles;
  in.skyAngleCount = 3;
  in.groundAngles = angles;
  in.groundAngleCount = 1;
  Converted out(in);
  ASSERT_TRUE(out.ok);
  // The order counts too: the colour list is checked before the angles, and the sky before the
  // ground.
  EXPECT_EQ(out.seen.codes(), (std::vector<uint32_t>{meshcode::skyColourTooShort, meshcode::skyAngleInvalid,
                                                   meshcode::skyAngleInvalid, meshcode::groundColourTooShort}));
  const Mesh& sky = out.mesh(out.record().meshes[0]);
  // Invalid angles still make rings: zenith, three angles and nadir.
  EXPECT_EQ(+sky.vertexCount, 33u * 5);
  EXPECT_EQ(+sky.vertices[2].emissive, 0xFFFFFFFFu);  // ring 2 has no colour of its own
  EXPECT_EQ(+sky.vertices[4].emissive, 0xFF00FF00u);  // the nadir takes the last colour
  const Mesh& ground = out.mesh(out.record().meshes[1]);
  EXPECT_EQ(+ground.vertices[0].emissive, 0xFFFFFFFFu);
}

TEST(Background, StopAnswersFailTheConversion) {
  const float angles[3] = {1.0f, 0.5f, 4.0f};
  BackgroundInput in{};
  in.skyColours = threeColours;
  in.skyColourCount = 3;
  in.skyAngles = angles;
  in.skyAngleCount = 3;
  // Three angles need four colours, so both codes occur. The second round also shows that a stop
  // works after an earlier report was let through.
  for (uint32_t code : {meshcode::skyColourTooShort, meshcode::skyAngleInvalid}) {
    Converted out(in, code);
    EXPECT_FALSE(out.ok) << std::hex << code;
  }
}
