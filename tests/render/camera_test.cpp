// The orbit camera: rotation from binary angles, framing, mouse rotate, pan and zoom, and the
// view-projection it gives.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/numeric.h"
#include "render/camera.h"

namespace {

// clip = (p, 1) × M; returns NDC x, y and depth.
void project(const FrameConstants& f, const float p[3], float out[3]) {
  float clip[4];
  for (int j = 0; j < 4; ++j)
    clip[j] = p[0] * f.viewProjection[0][j] + p[1] * f.viewProjection[1][j] + p[2] * f.viewProjection[2][j] +
              f.viewProjection[3][j];
  for (int i = 0; i < 3; ++i) out[i] = clip[i] / clip[3];
}

TEST(Camera, InitialAnglesGiveTheRotationOfMinusHalfAndHalfARadian) {
  MeshCamera c;
  cameraReset(&c);
  EXPECT_EQ(c.pitch, 0xEBA0CFA0u);
  EXPECT_EQ(c.yaw, 0x145F3060u);
  EXPECT_FLOAT_EQ(c.zoom, 4.75f);
  const float a = -0.5f, b = 0.5f;
  const float expected[3][3] = {{std::cos(b), std::sin(b) * std::sin(a), std::sin(b) * std::cos(a)},
                                {0, std::cos(a), -std::sin(a)},
                                {-std::sin(b), std::cos(b) * std::sin(a), std::cos(b) * std::cos(a)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.rotation[i][j], expected[i][j], 1e-5f) << i << j;
}

TEST(Camera, FramingTakesHalfTheDiagonalAndFallsBackToRadiusOne) {
  MeshCamera c;
  cameraReset(&c);
  c.zoom = 9;
  const float m[3] = {0, 0, 0}, M[3] = {2, 4, 4};
  cameraFrameBounds(&c, m, M);
  EXPECT_FLOAT_EQ(c.radius, 3);
  EXPECT_FLOAT_EQ(c.panCentre[1], 2);
  EXPECT_FLOAT_EQ(c.boundsCentre[2], 2);
  EXPECT_FLOAT_EQ(c.zoom, 9) << "angles and zoom are kept";

  const float inf = INFINITY;
  const float emptyMin[3] = {inf, inf, inf}, emptyMax[3] = {-inf, -inf, -inf};
  cameraFrameBounds(&c, emptyMin, emptyMax);
  EXPECT_FLOAT_EQ(c.radius, 1);
  EXPECT_FLOAT_EQ(c.panCentre[0], 0);
  EXPECT_FLOAT_EQ(c.boundsCentre[1], 0);

  const float point[3] = {5, 6, 7};
  cameraFrameBounds(&c, point, point);
  EXPECT_FLOAT_EQ(c.radius, 1) << "a single point frames at radius 1";
  EXPECT_FLOAT_EQ(c.panCentre[0], 5);
  FrameConstants f;
  cameraFrameConstants(&c, 100, 100, false, &f);
  float ndc[3];
  project(f, point, ndc);
  EXPECT_NEAR(ndc[0], 0, 1e-5f);
  EXPECT_TRUE(std::isfinite(ndc[2]));
}

TEST(Camera, RotationStepsRoundAndWrapThroughSixtyFourBits) {
  MeshCamera c;
  cameraReset(&c);
  c.zoom = 4;
  c.yaw = 0xFFFFFFF0u;
  c.pitch = 0;
  cameraRotate(&c, -10, 3);
  // f = −0.01 rad per pixel: −10 px → +0.1 rad; 3 px → −0.03 rad.
  const uint32_t dYaw = uint32_t(int64_t(float(-10) * (-0.04f / 4) * binaryUnitsPerRadian + 0.5f));
  EXPECT_EQ(c.yaw, 0xFFFFFFF0u + dYaw);
  EXPECT_EQ(c.pitch, uint32_t(int64_t(float(3) * (-0.04f / 4) * binaryUnitsPerRadian - 0.5f)));
  // At the smallest zoom a long drag is more than a full turn of binary units.
  c.zoom = 2;
  c.yaw = 0;
  cameraRotate(&c, 30000, 0);
  const double units = double(float(30000) * (-0.04f / 2) * binaryUnitsPerRadian);
  EXPECT_EQ(c.yaw, uint32_t(uint64_t(int64_t(units - 0.5))));
}

// Small drags at the initial zoom give steps between 2^23 and 2^24 units, where a float has no
// fraction left: the step is the product itself, never the next even number.
TEST(Camera, RotationStepsRoundTheProductToTheNearestUnit) {
  for (int32_t dx = -40; dx <= 40; ++dx) {
    MeshCamera c;
    cameraReset(&c);
    const uint32_t yaw = c.yaw, pitch = c.pitch;
    cameraRotate(&c, dx, -dx);
    const float perPixel = -0.04f / 4.75f;
    const int64_t expectedYaw = std::llround(double(float(dx) * perPixel * binaryUnitsPerRadian));
    const int64_t expectedPitch = std::llround(double(float(-dx) * perPixel * binaryUnitsPerRadian));
    EXPECT_EQ(c.yaw - yaw, uint32_t(uint64_t(expectedYaw))) << "dx " << dx;
    EXPECT_EQ(c.pitch - pitch, uint32_t(uint64_t(expectedPitch))) << "dx " << dx;
  }
}

TEST(Camera, ZoomStepsAndClamps) {
  MeshCamera c;
  cameraReset(&c);
  c.zoom = 4;
  cameraZoom(&c, 120, false);
  EXPECT_FLOAT_EQ(c.zoom, 4.25f) << "one notch toward the screen: × 1.0625";
  cameraZoom(&c, 120, true);
  EXPECT_FLOAT_EQ(c.zoom, 4.25f * 0.9375f) << "inverted";
  for (int i = 0; i < 400; ++i) cameraZoom(&c, 1200, false);
  EXPECT_FLOAT_EQ(c.zoom, 4096);
  for (int i = 0; i < 400; ++i) cameraZoom(&c, -1200, false);
  EXPECT_FLOAT_EQ(c.zoom, 2);
}

TEST(Camera, PanMovesAlongTheCameraRightAndUp) {
  MeshCamera c{};
  c.zoom = 2;
  c.radius = 10;
  cameraUpdateRotation(&c);  // pitch = yaw = 0: right x, up y
  cameraPan(&c, 4, 2);
  const float k = -0.0135f * 10 / 2;
  EXPECT_FLOAT_EQ(c.panCentre[0], 4 * k);
  EXPECT_FLOAT_EQ(c.panCentre[1], -2 * k);
  EXPECT_FLOAT_EQ(c.panCentre[2], 0);
}

// With the initial angles the camera's right and up are the rotation's first two columns (not
// its rows): a pan keeps the pan centre's projection in the middle and moves the model.
TEST(Camera, PanFollowsTheColumnsOfATurnedCamera) {
  MeshCamera c;
  cameraReset(&c);
  c.radius = 2;
  cameraPan(&c, 3, -5);
  const float k = -0.0135f * 2 / 4.75f;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(c.panCentre[i], 3 * k * c.rotation[i][0] + 5 * k * c.rotation[i][1], 1e-6f) << i;
  float along = 0;
  for (int i = 0; i < 3; ++i) along += c.panCentre[i] * c.rotation[i][2];
  EXPECT_NEAR(along, 0, 1e-6f) << "no movement toward the eye";
}

TEST(Camera, ProjectionMapsTheBoundsOntoDepthZeroToOne) {
  MeshCamera c;
  cameraReset(&c);
  const float m[3] = {-1, -2, -3}, M[3] = {3, 2, 1};
  cameraFrameBounds(&c, m, M);
  FrameConstants f;
  cameraFrameConstants(&c, 200, 100, false, &f);
  float ndc[3];
  project(f, c.boundsCentre, ndc);
  EXPECT_NEAR(ndc[0], 0, 1e-5f);
  EXPECT_NEAR(ndc[1], 0, 1e-5f);
  // The bounding sphere's nearest and farthest points along the view lie on the planes.
  const float back[3] = {c.rotation[0][2], c.rotation[1][2], c.rotation[2][2]};
  float nearest[3], farthest[3];
  for (int i = 0; i < 3; ++i) {
    nearest[i] = c.boundsCentre[i] + c.radius * back[i];
    farthest[i] = c.boundsCentre[i] - c.radius * back[i];
  }
  project(f, nearest, ndc);
  EXPECT_NEAR(ndc[2], 0, 1e-4f);
  project(f, farthest, ndc);
  EXPECT_NEAR(ndc[2], 1, 1e-4f);
  // The eye, and the aspect ratio: a point at the centre plus the right vector.
  float eye[3];
  cameraEye(&c, eye);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.eye[i], eye[i], 1e-5f);
  float right[3];
  for (int i = 0; i < 3; ++i) right[i] = c.boundsCentre[i] + c.rotation[i][0];
  project(f, right, ndc);
  EXPECT_NEAR(ndc[0], 4.75f * 0.5f / (5 * c.radius), 1e-4f);
  EXPECT_NEAR(ndc[1], 0, 1e-5f);
  // The background pass: no translation, no eye.
  cameraFrameConstants(&c, 200, 100, true, &f);
  EXPECT_FLOAT_EQ(f.viewProjection[3][0], 0);
  EXPECT_FLOAT_EQ(f.eye[0], 0);
}

// A pan centre far in front of the bounds would put the near plane behind the eye: it stays
// at a thousandth of the radius, the far plane two radii beyond it.
TEST(Camera, NearPlaneStaysInFrontOfTheEye) {
  MeshCamera c{};
  c.zoom = 2;
  c.radius = 4;
  cameraUpdateRotation(&c);  // back = +z
  c.panCentre[2] = -40;      // eye at z = −20, the bounds centre at the origin behind it
  FrameConstants f;
  cameraFrameConstants(&c, 64, 64, false, &f);
  const float nearPlane = 0.001f * 4, farPlane = nearPlane + 2 * 4;
  const float atNear[3] = {0, 0, -20 - nearPlane}, atFar[3] = {0, 0, -20 - farPlane};
  float ndc[3];
  project(f, atNear, ndc);
  EXPECT_NEAR(ndc[2], 0, 1e-4f);
  project(f, atFar, ndc);
  EXPECT_NEAR(ndc[2], 1, 1e-4f);
}

TEST(Billboard, FramesTurnTowardTheEye) {
  MeshCamera c{};
  c.zoom = 1;
  c.radius = 1;
  c.yaw = 0x40000000u;  // a quarter turn: the eye on +x
  cameraUpdateRotation(&c);
  const float origin[3] = {0, 0, 0}, axis[3] = {0, 1, 0};
  float frame[4][3];
  for (uint32_t mode : {1u, 2u}) {
    billboardFrame(&c, mode, axis, origin, frame);
    EXPECT_NEAR(frame[2][0], 1, 1e-5f) << "local +z points at the eye, mode " << mode;
    EXPECT_NEAR(frame[1][1], 1, 1e-5f);
    EXPECT_NEAR(frame[0][2], -1, 1e-5f);
  }
  const float shifted[3] = {0, 7, 0};
  billboardFrame(&c, 2, axis, shifted, frame);
  EXPECT_FLOAT_EQ(frame[3][1], 7);
}

}  // namespace
