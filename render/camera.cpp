/*
 * Holds an orbit camera as plain state that input changes step by step, and derives the view and
 * billboard matrices from it. The rotation matrix is a cached product of pitch and yaw, and
 * panning, the eye, the frame constants and the billboards all read it, so code that writes the
 * angles must call cameraUpdateRotation before using them. Framing new bounds sets the centre and
 * radius; the pan step, the eye distance and both clip planes scale with that radius.
 */
#include "render/camera.h"

#include <cmath>

#include "foundation/numeric.h"

namespace {

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector stays zero instead of being divided by its length.
void normalise3(float v[3]) {
  const float lengthSquared = dot3(v, v);
  if (lengthSquared > 0.0f) {
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    for (int i = 0; i < 3; ++i) v[i] *= inverse;
  }
}

// Rounds to nearest (halves away from zero) and wraps modulo 2^32; huge or non-finite
// products are clamped first so that the conversion is defined.
uint32_t wrappedRound(float units) {
  // NaN differs from itself; it has no defined integer conversion, so it counts as no movement.
  if (!(units == units)) return 0;
  // 9.0e18 is below 2^63 (about 9.22e18), so both the conversion and the later step of one stay in
  // range.
  const float limit = 9.0e18f;
  if (units > limit) units = limit;
  if (units < -limit) units = -limit;
  // The fraction is taken exactly: adding 0.5 in float would round odd values from 2^23 on
  // (and values just below a half) up by one.
  int64_t rounded = int64_t(units);
  // The conversion truncates toward zero and the fraction keeps its sign: 2.5 gives 2 and 0.5,
  // hence 3; -2.5 gives -2 and -0.5, hence -3.
  const float fraction = units - float(rounded);
  if (fraction >= 0.5f) ++rounded;
  if (fraction <= -0.5f) --rounded;
  // Keeps the low 32 bits, so -3 becomes 0xFFFFFFFD and adding it to an angle subtracts 3.
  return uint32_t(uint64_t(rounded));
}

}  // namespace

void cameraReset(MeshCamera* camera) {
  camera->pitch = initialPitch;
  camera->yaw = initialYaw;
  camera->zoom = initialZoom;
  for (int i = 0; i < 3; ++i) camera->panCentre[i] = camera->boundsCentre[i] = 0.0f;
  camera->radius = 1.0f;
  cameraUpdateRotation(camera);
}

// The product of a yaw about the world's y axis and a pitch about x. The zero in the first column
// keeps the right axis horizontal, so the camera never rolls. A negative pitch makes the back axis
// point up and puts the eye above the centre.
void cameraUpdateRotation(MeshCamera* camera) {
  const CosSin a = binarySinCos(camera->pitch);
  const CosSin b = binarySinCos(camera->yaw);
  float (*m)[3] = camera->rotation;
  m[0][0] = b.cosine, m[0][1] = b.sine * a.sine, m[0][2] = b.sine * a.cosine;
  m[1][0] = 0.0f, m[1][1] = a.cosine, m[1][2] = -a.sine;
  m[2][0] = -b.sine, m[2][1] = b.cosine * a.sine, m[2][2] = b.cosine * a.cosine;
}

void cameraFrameBounds(MeshCamera* camera, const float minimum[3], const float maximum[3]) {
  float d[3], centre[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = maximum[i] - minimum[i];
    centre[i] = (minimum[i] + maximum[i]) * 0.5f;
  }
  const float radius = std::sqrt(dot3(d, d)) * 0.5f;
  // Infinity minus itself is NaN, so the test fails for infinite and NaN radii alike.
  const bool finite = radius - radius == 0.0f;
  if (!finite) {
    // Empty bounds (minimum +inf, maximum −inf): the origin at radius 1.
    for (int i = 0; i < 3; ++i) camera->panCentre[i] = camera->boundsCentre[i] = 0.0f;
    camera->radius = 1.0f;
    return;
  }
  for (int i = 0; i < 3; ++i) camera->panCentre[i] = camera->boundsCentre[i] = centre[i];
  // A single point has no size to frame by: radius 1 keeps the planes and the pan step apart.
  camera->radius = radius > 0.0f ? radius : 1.0f;
}

void cameraRotate(MeshCamera* camera, int32_t dx, int32_t dy) {
  // Dividing by the zoom makes a drag turn less when magnified: at zoom 4 a pixel is -0.01 radian.
  // The unsigned sums below wrap at a full turn, so the angles need no range reduction.
  const float perPixel = -0.04f / camera->zoom;
  camera->yaw += wrappedRound(float(dx) * perPixel * binaryUnitsPerRadian);
  camera->pitch += wrappedRound(float(dy) * perPixel * binaryUnitsPerRadian);
  cameraUpdateRotation(camera);
}

// Moves only panCentre, against the drag, so that the model follows the pointer; boundsCentre
// stays for the clip planes. With radius 1 and zoom 4.5, 100 pixels to the right shift the centre
// by -0.3 along the right axis. Pixel y grows downward, hence -dy.
void cameraPan(MeshCamera* camera, int32_t dx, int32_t dy) {
  const float k = -0.0135f * camera->radius / camera->zoom;
  const float right = float(dx) * k;
  const float up = float(-dy) * k;
  for (int i = 0; i < 3; ++i)
    camera->panCentre[i] += right * camera->rotation[i][0] + up * camera->rotation[i][1];
}

void cameraZoom(MeshCamera* camera, int32_t wheelDelta, bool invertWheel) {
  const float d = invertWheel ? float(wheelDelta) : -float(wheelDelta);
  // One notch of 120 changes the zoom by a sixteenth: from 4 to 4.25, or to 3.75 with the wheel
  // inverted.
  float zoom = camera->zoom * (1.0f - d / 1920.0f);
  // The negated test also catches NaN. A delta large enough to make the factor negative ends at
  // the minimum too.
  if (!(zoom >= minimumZoom)) zoom = minimumZoom;
  if (zoom > maximumZoom) zoom = maximumZoom;
  camera->zoom = zoom;
}

void cameraEye(const MeshCamera* camera, float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = camera->panCentre[i] + 5.0f * camera->radius * camera->rotation[i][2];
}

void cameraFrameConstants(const MeshCamera* camera, uint32_t width, uint32_t height, bool centred,
                          FrameConstants* out) {
  const float (*r)[3] = camera->rotation;
  const float back[3] = {r[0][2], r[1][2], r[2][2]};
  float eye[3];
  cameraEye(camera, eye);
  const float rho = camera->radius;
  float fromBounds[3];
  for (int i = 0; i < 3; ++i) fromBounds[i] = eye[i] - camera->boundsCentre[i];
  // The distance along the view direction to the front of the bounding sphere. Without panning
  // that is 5 - 1 = 4 radii, and the far plane at 6 touches its back. The floor below keeps the
  // near plane positive when the eye is inside or beyond the sphere.
  float nearPlane = dot3(fromBounds, back) - rho;
  if (!(nearPlane >= 0.001f * rho)) nearPlane = 0.001f * rho;
  const float farPlane = nearPlane + 2.0f * rho;
  // Maps depth to 0 at the near plane and 1 at the far plane. For planes 4 and 6, a is -3: view z
  // -4 gives 12 - 12 = 0, and z -6 gives (18 - 12) / 6 = 1.
  const float a = farPlane / (nearPlane - farPlane);
  const float z = camera->zoom;
  const float aspect = width ? float(height) / float(width) : 1.0f;
  const float projection[4][4] = {
      {z * aspect, 0, 0, 0}, {0, z, 0, 0}, {0, 0, a, -1}, {0, 0, a * nearPlane, 0}};
  // View: the rotation rows, then −eye × rotation (zero for the centred background pass).
  float view[4][4] = {{r[0][0], r[0][1], r[0][2], 0},
                      {r[1][0], r[1][1], r[1][2], 0},
                      {r[2][0], r[2][1], r[2][2], 0},
                      {0, 0, 0, 1}};
  if (!centred)
    for (int j = 0; j < 3; ++j) view[3][j] = -(eye[0] * r[0][j] + eye[1] * r[1][j] + eye[2] * r[2][j]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += view[i][k] * projection[k][j];
      out->viewProjection[i][j] = sum;
    }
  for (int i = 0; i < 3; ++i) out->eye[i] = centred ? 0.0f : eye[i];
  out->eye[3] = 0.0f;
}

void billboardFrame(const MeshCamera* camera, uint32_t mode, const float axis[3], const float origin[3],
                    float frame[4][3]) {
  if (mode == 2) {
    float eye[3], toEye[3], x[3], z[3];
    cameraEye(camera, eye);
    for (int i = 0; i < 3; ++i) toEye[i] = eye[i] - origin[i];
    normalise3(toEye);
    // x is perpendicular to the axis and the eye direction, and z completes the frame, facing the
    // eye as far as the axis allows. The axis must have unit length, since it is copied into the
    // frame unscaled.
    cross3(axis, toEye, x);
    normalise3(x);
    cross3(x, axis, z);
    for (int i = 0; i < 3; ++i) frame[0][i] = x[i], frame[1][i] = axis[i], frame[2][i] = z[i];
  } else {
    // The camera's axes are columns in its rotation but rows in the frame, hence the swapped
    // indices.
    for (int row = 0; row < 3; ++row)
      for (int i = 0; i < 3; ++i) frame[row][i] = camera->rotation[i][row];
  }
  for (int i = 0; i < 3; ++i) frame[3][i] = origin[i];
}
