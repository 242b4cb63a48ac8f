// The orbit camera of the mesh view and the matrices drawn from it: binary pitch and yaw, a
// zoom factor, and a distance that follows from the model's size.
#pragma once
#include <cstdint>
#include "render/gpu_types.h"

#pragma pack(push, 1)
struct MeshCamera {
  uint32_t pitch;         // binary angle, 2^32 = one turn
  uint32_t yaw;
  float zoom;             // projection scale; larger = closer
  float rotation[3][3];   // columns: the camera's right, up and back directions in the world
  float panCentre[3];     // the point the camera orbits and looks at
  float radius;           // half the diagonal of the model's bounds
  float boundsCentre[3];  // fixed per model
};
#pragma pack(pop)

inline constexpr uint32_t initialPitch = 0xEBA0CFA0u;  // −0.5 rad
inline constexpr uint32_t initialYaw = 0x145F3060u;    // +0.5 rad
inline constexpr float initialZoom = 4.75f;
inline constexpr float minimumZoom = 2.0f, maximumZoom = 4096.0f;

// Initial angles and zoom, the rotation from them, a unit model at the origin.
void cameraReset(MeshCamera* camera);
// rotation rows from pitch a and yaw b: (cos b, sin b·sin a, sin b·cos a), (0, cos a, −sin a),
// (−sin b, cos b·sin a, cos b·cos a).
void cameraUpdateRotation(MeshCamera* camera);
// Frames new bounds; angles and zoom are kept. Empty bounds (or a single point) get radius 1.
void cameraFrameBounds(MeshCamera* camera, const float minimum[3], const float maximum[3]);
// Mouse drags in pixels, wheel in its signed units (120 per notch).
void cameraRotate(MeshCamera* camera, int32_t dx, int32_t dy);
void cameraPan(MeshCamera* camera, int32_t dx, int32_t dy);
void cameraZoom(MeshCamera* camera, int32_t wheelDelta, bool invertWheel);

// The eye: pan centre + 5 · radius · back.
void cameraEye(const MeshCamera* camera, float eye[3]);
// View × projection for a w × h target; with `centred` the translation and the eye are zero
// (the background pass, which stays centred on the viewer).
void cameraFrameConstants(const MeshCamera* camera, uint32_t width, uint32_t height, bool centred,
                          FrameConstants* out);

// The frame that turns a billboard's subtree toward the eye: rows x, y, z and the origin.
// Mode 2 turns about the unit axis; any other mode faces the viewer with the camera's axes.
void billboardFrame(const MeshCamera* camera, uint32_t mode, const float axis[3], const float origin[3],
                    float frame[4][3]);
