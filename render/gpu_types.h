// The records the renderer hands to the GPU: the vertex, the per-node instance rows and the
// three constant blocks. All packed, little-endian, f32 unless said otherwise.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
// Input slot 0, 48 bytes. Colours are RGBA8 words with red in the lowest byte.
struct GpuVertex {
  float position[3];
  float normal[3];
  uint32_t ambient;   // its alpha adds to the output alpha
  uint32_t diffuse;   // colour and opacity
  uint32_t specular;  // alpha encodes the shininess
  uint32_t emissive;
  float texCoord[2];
};

// Input slot 1, one per node: object-to-world rows (world = x·r0 + y·r1 + z·r2 + r3), then the
// normal rows (world normal = nx·n0 + ny·n1 + nz·n2).
struct InstanceRows {
  float object[4][3];
  float normal[3][3];
};

// Vertex shader slot 0: view-projection in row-vector form (clip = (world, 1) × M), then the eye.
struct FrameConstants {
  float viewProjection[4][4];
  float eye[4];
};

// Vertex shader slot 1.
struct MaterialConstants {
  float emissive[4];  // r, g, b, unused
  float ambient[4];   // r, g, b, unused
  float diffuse[4];   // r, g, b, alpha factor
  float specular[4];  // r, g, b, shininess factor
};

// Pixel shader slot 0.
struct PixelFlags {
  uint32_t twoSided;
  uint32_t cutOut;
  uint32_t displayColours;  // the emissive colour is a display (sRGB) colour: decoded exactly, not squared
  uint32_t unused;
};
#pragma pack(pop)

static_assert(sizeof(GpuVertex) == 48);
static_assert(sizeof(InstanceRows) == 84);
static_assert(sizeof(FrameConstants) == 80);
static_assert(sizeof(MaterialConstants) == 64);
static_assert(sizeof(PixelFlags) == 16);

inline constexpr MaterialConstants litPresetConstants = {
    {1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}};
inline constexpr MaterialConstants unlitPresetConstants = {
    {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};
