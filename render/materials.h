// Materials and texture references of every model kind, and the pixel work on texture images
// that does not need the GPU (premultiplication, row order, transparency).
#pragma once
#include <cstdint>
#include "formats/common/model_record.h"
#include "render/gpu_types.h"

#pragma pack(push, 1)
// What a model names as the image of one texture index; empty (null, 0, 0) for none.
struct TextureReference {
  const char* name;
  uint32_t length;    // bytes
  uint32_t codePage;
};
#pragma pack(pop)
static_assert(sizeof(TextureReference) == 16);

uint32_t textureCountOf(const ModelRecord* model);
TextureReference textureReferenceOf(const ModelRecord* model, uint32_t textureIndex);
bool sameTextureReference(const TextureReference& a, const TextureReference& b);
// VRML textures repeat or clamp per axis; 3DS textures always repeat.
void textureRepeatOf(const ModelRecord* model, uint32_t textureIndex, bool* repeatU, bool* repeatV);

uint32_t materialCountOf(const ModelRecord* model);
// Fills the block of one material. False when the material asks for the unlit preset
// (a VRML shape without a material): no buffer of its own is made then.
bool materialConstantsOf(const ModelRecord* model, uint32_t materialIndex, MaterialConstants* out);
// The block of a material on a mesh whose vertex colours replace its diffuse colour: diffuse
// factor 1 and, for VRML 2.0, the ambient factor its ambient intensity (the ambient colour made
// from the vertex colour); emissive, specular, shininess and alpha as above.
bool vertexColourMaterialConstantsOf(const ModelRecord* model, uint32_t materialIndex, MaterialConstants* out);

// The standard sRGB decoding of a display colour channel (0 … 1, clamped) into linear light, as
// the sRGB render targets take clear colours.
float srgbToLinear(float encoded);

// Length of the directory part of a path, up to and including its last '\\' or '/'.
uint32_t directoryLength(const char16_t* path, uint32_t length);
// Texture names are relative to the model: an absolute name, a UNC name or one with a drive or
// stream colon is refused (".." stays allowed).
bool isRelativeTextureName(const char16_t* name, uint32_t length);

// 32-bit ARGB rows as GDI+ hands them (top row first, B, G, R, A bytes) into texture rows:
// the row order reversed, every texel with alpha below 255 premultiplied (c · a / 255, rounded
// down). Returns whether any texel had alpha below 255.
bool premultiplyAndFlip(const uint8_t* rows, int64_t stride, uint32_t width, uint32_t height, uint8_t* out);
// Whether any 32-bit texel is exactly 0 (the cut-out test for the project's own decoders).
bool hasZeroTexel(const uint32_t* texels, uint64_t count);
