// Models drawn as their formats mean them, off-screen under the real Direct3D runtime (Wine
// here) against the lighting model on the CPU: vertex colours in place of the diffuse colour,
// lit 3DS faces, 3DS material groups, and background colours that are display colours.
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <string>

#include "foundation/numeric.h"
#include "offscreen_support.h"
#include "render/materials.h"
#include "tests/3ds/chunk_builder.h"

using namespace offscreen;

namespace {

class ModelShading : public Wine3d {
 protected:
  Picture renderLoaded(const LoadedModel& m, const MeshCamera& camera, uint32_t size, const uint8_t* visibility = nullptr) {
    EXPECT_TRUE(m.loaded);
    return render(&m.model, camera, size, 1, true, true, u"model", visibility);
  }
};

// Where a world point lands in a size × size picture, as pixel column and row from the top.
void pixelOf(const MeshCamera& camera, uint32_t size, const float p[3], uint32_t* x, uint32_t* y) {
  FrameConstants f;
  cameraFrameConstants(&camera, size, size, false, &f);
  float clip[4];
  for (int j = 0; j < 4; ++j)
    clip[j] = p[0] * f.viewProjection[0][j] + p[1] * f.viewProjection[1][j] + p[2] * f.viewProjection[2][j] +
              f.viewProjection[3][j];
  *x = uint32_t((clip[0] / clip[3] + 1) / 2 * float(size));
  *y = uint32_t((1 - clip[1] / clip[3]) / 2 * float(size));
}

int brightness(uint32_t pixel) { return int(pixel & 0xFF) + int(pixel >> 8 & 0xFF) + int(pixel >> 16 & 0xFF); }

const std::string square = "coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] } coordIndex [ 0 1 2 3 ] ";

// Red vertex colours under a blue material draw red: the colour takes the place of the diffuse
// colour (and of the ambient colour made from it), not a product with it.
TEST_F(ModelShading, VertexColoursReplaceTheMaterialDiffuseColour) {
  const std::string material = "appearance Appearance { material Material { diffuseColor 0 0 1 ambientIntensity 0.4 "
                               "specularColor 0.3 0.3 0.3 } } ";
  LoadedModel coloured("#VRML V2.0 utf8\nShape { " + material + "geometry IndexedFaceSet { " + square +
                       "color Color { color [ 1 0 0 ] } colorPerVertex FALSE } }\n");
  const Picture p = renderLoaded(coloured, frontCamera(), 65);
  ASSERT_EQ(p.width, 65u);
  MaterialConstants block;
  ASSERT_TRUE(vertexColourMaterialConstantsOf(&coloured.model, 0, &block));
  const ExpectedPixel e =
      expectedFor(towardViewer, centreView, false, 0xFF0000FF, 0xFF0000FF, 0x08FFFFFF, 0xFFFFFFFF, block, white);
  expectPixelNear(p.at(32, 32), e, 2, "red under blue");
  EXPECT_GT(e.r, 200);
  EXPECT_LT(e.b, 60) << "only the specular term is grey";

  LoadedModel plain("#VRML V2.0 utf8\nShape { " + material + "geometry IndexedFaceSet { " + square + "} }\n");
  const Picture blue = renderLoaded(plain, frontCamera(), 65);
  ASSERT_EQ(blue.width, 65u);
  EXPECT_GT(int(blue.at(32, 32) & 0xFF), 200) << "without colours the material's blue";
  EXPECT_LT(int(blue.at(32, 32) >> 16 & 0xFF), 60);
}

// A cube of twelve outward triangles, as 3D Studio writes one, with the camera a new model gets.
chunk3ds::Bytes cubeFile(const chunk3ds::Bytes& faceChunks = {}) {
  using namespace chunk3ds;
  const std::vector<float> corners = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
  const std::vector<uint16_t> faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                       3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  return file(version() + editor(meshVersion() + object("Cube", triangleMesh(vertexList(corners) +
                                                                              faceList(faces, faceChunks)))));
}

// The three faces in view are lit by their own normals: each matches the lighting model, and
// they differ from each other by their angle to the key light.
TEST_F(ModelShading, Model3dsFacesAreLitByTheirAngleToTheKeyLight) {
  LoadedModel cube(cubeFile());
  ASSERT_TRUE(cube.loaded);
  ASSERT_EQ(cube.model.kind, model_kind::model3ds);
  MeshCamera camera;
  cameraReset(&camera);
  const float minimum[3] = {-1, -1, -1}, maximum[3] = {1, 1, 1};
  cameraFrameBounds(&camera, minimum, maximum);
  const Picture p = renderLoaded(cube, camera, 96);
  ASSERT_EQ(p.width, 96u);
  float eye[3];
  cameraEye(&camera, eye);
  const float normals[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // the faces the initial view shows
  int seen[3];
  for (int f = 0; f < 3; ++f) {
    const float* n = normals[f];
    uint32_t x, y;
    pixelOf(camera, 96, n, &x, &y);  // the face's centre is its normal
    const float view[3] = {n[0] - eye[0], n[1] - eye[1], n[2] - eye[2]};
    const ExpectedPixel e = expectedFor(n, view, false, 0, 0xFFFFFFFF, 0, 0, litPresetConstants, white);
    expectPixelNear(p.at(x, y), e, 3, f == 0 ? "+x face" : f == 1 ? "+y face" : "+z face");
    seen[f] = brightness(p.at(x, y));
  }
  EXPECT_GT(std::abs(seen[0] - seen[1]), 12);
  EXPECT_GT(std::abs(seen[1] - seen[2]), 12);
  EXPECT_GT(std::abs(seen[0] - seen[2]), 12);
}

// Two materials named by face groups and a face in none: each group is drawn in its own colour,
// the face in no group with the default white; hiding the mesh's node hides every group.
TEST_F(ModelShading, Model3dsMaterialGroupsDrawEachWithItsOwnMaterial) {
  using namespace chunk3ds;
  std::vector<float> corners;
  std::vector<uint16_t> faces;
  for (int q = 0; q < 3; ++q) {  // three squares of half size 0.25 at x = −0.6, 0, 0.6, facing +z
    const float cx = -0.6f + 0.6f * float(q);
    corners.insert(corners.end(), {cx - 0.25f, -0.25f, 0, cx + 0.25f, -0.25f, 0, cx + 0.25f, 0.25f, 0, cx - 0.25f, 0.25f, 0});
    const uint16_t b = uint16_t(4 * q);
    faces.insert(faces.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
  }
  LoadedModel model(file(version() + editor(meshVersion() +
                                            material(materialName("Red") + diffuse(colourBytes(255, 0, 0))) +
                                            material(materialName("Green") + diffuse(colourBytes(0, 255, 0))) +
                                            object("Squares", triangleMesh(vertexList(corners) +
                                                                           faceList(faces, materialGroup("Green", {2, 3}) +
                                                                                               materialGroup("Red", {0, 1})))))));
  ASSERT_TRUE(model.loaded);
  const MeshCamera camera = frontCamera();
  uint8_t visible[2] = {1, 1};
  const Picture p = renderLoaded(model, camera, 65, visible);
  ASSERT_EQ(p.width, 65u);
  const float centres[3][3] = {{-0.6f, 0, 0}, {0, 0, 0}, {0.6f, 0, 0}};
  for (int q = 0; q < 3; ++q) {
    uint32_t x, y;
    pixelOf(camera, 65, centres[q], &x, &y);
    MaterialConstants block = litPresetConstants;
    if (q < 2) ASSERT_TRUE(materialConstantsOf(&model.model, uint32_t(q), &block));
    const float view[3] = {centres[q][0], 0, -5};
    const ExpectedPixel e = expectedFor(towardViewer, view, false, 0, 0xFFFFFFFF, 0, 0, block, white);
    expectPixelNear(p.at(x, y), e, 3, q == 0 ? "red group" : q == 1 ? "green group" : "no group");
  }
  uint32_t x, y;
  pixelOf(camera, 65, centres[0], &x, &y);
  EXPECT_GT(int(p.at(x, y) >> 16 & 0xFF), 150);
  EXPECT_EQ(int(p.at(x, y) >> 8 & 0xFF), 0);
  visible[1] = 0;
  const Picture hidden = renderLoaded(model, camera, 65, visible);
  ASSERT_EQ(hidden.width, 65u);
  for (uint32_t i = 0; i < 65 * 65; ++i) ASSERT_EQ(hidden.bottomUp[i], 0u) << "pixel " << i;
}

// The sky of a file is in display colours: a uniform sky and a sky sphere of one colour both
// read back as written, within one step.
TEST_F(ModelShading, BackgroundSkiesReadBackAsWritten) {
  const int navy[3] = {14, 56, 102};
  char colour[64];
  std::snprintf(colour, sizeof colour, "%.6f %.6f %.6f", navy[0] / 255.0, navy[1] / 255.0, navy[2] / 255.0);
  for (const std::string sky : {"skyColor [ " + std::string(colour) + " ]",
                                "skyColor [ " + std::string(colour) + ", " + colour + " ] skyAngle [ 1.2 ]"}) {
    LoadedModel model("#VRML V2.0 utf8\nBackground { " + sky + " }\nShape { geometry Box { size 0.2 0.2 0.2 } }\n");
    const Picture p = render(&model.model, frontCamera(), 65, 4, true, true, u"model");
    ASSERT_EQ(p.width, 65u) << sky;
    for (const uint32_t pixel : {p.at(2, 2), p.at(62, 40)}) {
      EXPECT_NEAR(int(pixel >> 16 & 0xFF), navy[0], 1) << sky;
      EXPECT_NEAR(int(pixel >> 8 & 0xFF), navy[1], 1) << sky;
      EXPECT_NEAR(int(pixel & 0xFF), navy[2], 1) << sky;
      EXPECT_EQ(pixel >> 24, 255u) << sky;
    }
  }
}

// A sphere of 24 × 12 faces as an IndexedFaceSet: with creaseAngle 1.6 the shading along rows
// through the middle changes evenly from pixel to pixel (small second differences); with 0 every
// face is flat and the rows step at the face edges.
TEST_F(ModelShading, CreaseAngleSmoothsAFaceSetSphere) {
  const int columns = 24, rows = 12;
  std::string points = "0 -0.9 0", index;
  for (int r = 1; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const double a = 3.14159265 * r / rows, b = 2 * 3.14159265 * c / columns;
      char p[96];
      std::snprintf(p, sizeof p, ", %.6f %.6f %.6f", 0.9 * std::sin(a) * std::sin(b), -0.9 * std::cos(a),
                    0.9 * std::sin(a) * std::cos(b));
      points += p;
    }
  points += ", 0 0.9 0";
  const int top = 1 + (rows - 1) * columns;
  auto at = [&](int r, int c) { return std::to_string(1 + (r - 1) * columns + (c % columns)); };
  for (int c = 0; c < columns; ++c) {
    index += "0 " + at(1, c + 1) + " " + at(1, c) + " -1 ";
    for (int r = 1; r + 1 < rows; ++r) index += at(r, c) + " " + at(r, c + 1) + " " + at(r + 1, c + 1) + " " + at(r + 1, c) + " -1 ";
    index += at(rows - 1, c) + " " + at(rows - 1, c + 1) + " " + std::to_string(top) + " -1 ";
  }
  int largestBend[2] = {0, 0};
  for (int smooth = 0; smooth < 2; ++smooth) {
    LoadedModel sphere("#VRML V2.0 utf8\nShape { appearance Appearance { material Material { } } geometry IndexedFaceSet {"
                       " creaseAngle " + std::string(smooth ? "1.6" : "0") + " coord Coordinate { point [ " + points +
                       " ] } coordIndex [ " + index + "] } }\n");
    ASSERT_TRUE(sphere.loaded);
    const Picture p = renderLoaded(sphere, frontCamera(), 129);
    ASSERT_EQ(p.width, 129u);
    for (uint32_t y : {56u, 64u, 72u})  // the middle, away from the rim where the light turns fast
      for (uint32_t x = 48; x < 80; ++x) {
        ASSERT_EQ(p.at(x, y) >> 24, 255u) << "inside the sphere";
        const int bend = brightness(p.at(x + 1, y)) - 2 * brightness(p.at(x, y)) + brightness(p.at(x - 1, y));
        largestBend[smooth] = std::max(largestBend[smooth], std::abs(bend));
      }
  }
  EXPECT_GE(largestBend[0], 30) << "flat faces step at their edges";
  EXPECT_LE(largestBend[1], 12) << "shared normals run on";
  EXPECT_LT(3 * largestBend[1], largestBend[0]) << largestBend[0] << " " << largestBend[1];
}

}  // namespace
