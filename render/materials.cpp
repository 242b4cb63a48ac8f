/*
 * Gives the renderer one view of materials and textures across the model kinds: counts, texture
 * references and constant blocks, each chosen by the record's kind. An index passed to the
 * material functions must be below materialCountOf, since they read the arrays without a range
 * test. The remaining functions prepare texture loading: they split and test file names, convert
 * colours and bring decoded pixels into the premultiplied, flipped form that is uploaded.
 */
#include "render/materials.h"

#include <cmath>
#include <cstring>

#include "formats/3ds/model3ds.h"
#include "formats/3ds/model3ds_parts.h"
#include "formats/stl/stl_model.h"
#include "mesh/mesh_scene.h"

namespace {

bool isVrml(const ModelRecord* m) { return m->kind == model_kind::vrml1 || m->kind == model_kind::vrml2; }

void setRow(float row[4], const float rgb[3], float fourth) {
  row[0] = rgb[0], row[1] = rgb[1], row[2] = rgb[2], row[3] = fourth;
}

}  // namespace

uint32_t textureCountOf(const ModelRecord* model) {
  if (isVrml(model)) return model->scene ? model->scene->textureCount : 0;
  if (model->kind == model_kind::model3ds) return model->model3ds ? model3dsTextureCount(*model->model3ds) : 0;
  return 0;
}

// The reference borrows the name's bytes from the model and stays valid only as long as they do.
// An index out of range or a texture that is not an image file gives the empty reference.
TextureReference textureReferenceOf(const ModelRecord* model, uint32_t index) {
  TextureReference r{};
  if (isVrml(model) && index < model->scene->textureCount) {
    const MeshTexture& t = model->scene->textures[index];
    // The reference stores a 32-bit length; a longer URL is left out rather than cut.
    if (t.kind == meshTextureImageFile && t.url.length <= 0xFFFFFFFFull) {
      r.name = t.url.bytes;
      r.length = uint32_t(t.url.length);
      r.codePage = model->scene->codePage;  // UTF-8 in VRML 2.0, the ANSI code page (0) in VRML 1.0
    }
  } else if (model->kind == model_kind::model3ds && index < model->model3ds->materialCount) {
    const CodedText name = model3dsTextureReference(*model->model3ds, index);
    r.name = reinterpret_cast<const char*>(name.bytes);
    r.length = name.length;
    r.codePage = name.codePage;
  }
  // Clears the code page and pointer as well, so that all empty references compare equal in
  // sameTextureReference.
  if (r.length == 0) r = TextureReference{};
  return r;
}

// The code page takes part because the same bytes can spell different names under two code pages.
// The length test keeps memcmp away from the null name of an empty reference.
bool sameTextureReference(const TextureReference& a, const TextureReference& b) {
  return a.length == b.length && a.codePage == b.codePage && (a.length == 0 || std::memcmp(a.name, b.name, a.length) == 0);
}

// Only VRML textures carry repeat flags here; everything else repeats in both directions.
void textureRepeatOf(const ModelRecord* model, uint32_t index, bool* repeatU, bool* repeatV) {
  *repeatU = *repeatV = true;
  if (isVrml(model) && index < model->scene->textureCount) {
    *repeatU = model->scene->textures[index].repeatS != 0;
    *repeatV = model->scene->textures[index].repeatT != 0;
  }
}

uint32_t materialCountOf(const ModelRecord* model) {
  if (isVrml(model)) return model->scene ? model->scene->materialCount : 0;
  if (model->kind == model_kind::model3ds) return model->model3ds ? model->model3ds->materialCount : 0;
  if (model->kind == model_kind::binaryStl && model->stl) {
    const uint8_t* c = model->stl->metadata.defaultColour;
    // A default colour with all four bytes zero counts as none; any other value makes one
    // material.
    return (c[0] | c[1] | c[2] | c[3]) ? 1 : 0;
  }
  return 0;
}

// False means that a VRML scene gives no material at this index; the output then holds the lit
// preset, not leftovers.
bool materialConstantsOf(const ModelRecord* model, uint32_t index, MaterialConstants* out) {
  static constexpr float zero[3] = {0, 0, 0};
  *out = litPresetConstants;
  if (isVrml(model)) {
    const MeshMaterial& m = model->scene->materials[index];
    if (m.kind != meshMaterialGiven) return false;
    float emissive[3], ambient[3], diffuse[3], specular[3];
    std::memcpy(emissive, m.emissive, 12);
    std::memcpy(ambient, m.ambient, 12);
    std::memcpy(diffuse, m.diffuse, 12);
    std::memcpy(specular, m.specular, 12);
    const float shininess = m.shininess;
    setRow(out->emissive, emissive, 0);
    setRow(out->ambient, ambient, 0);
    // Transparency becomes opacity: 0.25 gives an alpha factor of 0.75.
    setRow(out->diffuse, diffuse, 1.0f - m.transparency);
    // VRML shininess is scaled by 128, so 0.2 becomes 25.6. Zero turns the highlight black and
    // uses the factor 1 instead of 0.
    if (shininess != 0.0f) setRow(out->specular, specular, 128.0f * shininess);
    else setRow(out->specular, zero, 1.0f);
    return true;
  }
  // The index is not used, as there is a single colour. Bytes map to 0..1, so 51 becomes 0.2, and
  // the fourth byte is the opacity.
  if (model->kind == model_kind::binaryStl) {
    const uint8_t* c = model->stl->metadata.defaultColour;
    const float rgb[3] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
    setRow(out->emissive, zero, 0);
    setRow(out->ambient, zero, 0);
    setRow(out->diffuse, rgb, c[3] / 255.0f);
    setRow(out->specular, zero, 1.0f);
    return true;
  }
  if (model->kind == model_kind::model3ds) {
    const Material3ds& m = model->model3ds->materials[index];
    float ambient[3], diffuse[3], specular[3];
    std::memcpy(ambient, m.ambient, 12);
    std::memcpy(diffuse, m.diffuse, 12);
    std::memcpy(specular, m.specular, 12);
    setRow(out->emissive, zero, 0);
    setRow(out->ambient, ambient, 0);
    setRow(out->diffuse, diffuse, 1.0f - m.transparency);
    // Unlike the VRML branch, the shininess is passed on as stored, without a scale.
    setRow(out->specular, specular, m.shininess);
    return true;
  }
  return true;
}

// Starts from the ordinary constants and, for VRML, replaces the diffuse colour with white and the
// ambient colour with a grey of the material's ambientIntensity. The alpha already worked out from
// the transparency is kept, so the first call must come before the rows are replaced. Other kinds
// keep their constants unchanged.
bool vertexColourMaterialConstantsOf(const ModelRecord* model, uint32_t index, MaterialConstants* out) {
  if (!materialConstantsOf(model, index, out)) return false;
  if (isVrml(model)) {
    const float intensity = model->scene->materials[index].ambientIntensity;
    const float one[3] = {1, 1, 1}, ambient[3] = {intensity, intensity, intensity};
    setRow(out->diffuse, one, out->diffuse[3]);
    setRow(out->ambient, ambient, 0);
  }
  return true;
}

float srgbToLinear(float c) {
  if (!(c > 0.0f)) return 0.0f;  // NaN too
  if (c >= 1.0f) return 1.0f;
  // The sRGB curve: a straight line near black, a power above it. 0.5 becomes about 0.214.
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Counts the last separator in, so a file name can be appended directly: "a\b\c.stl" gives 4.
// Without a separator the result is 0.
uint32_t directoryLength(const char16_t* path, uint32_t length) {
  uint32_t keep = 0;
  for (uint32_t i = 0; i < length; ++i)
    if (path[i] == u'\\' || path[i] == u'/') keep = i + 1;
  return keep;
}

// Only the first character and colons decide, so "..\wood.png" counts as relative.
bool isRelativeTextureName(const char16_t* name, uint32_t length) {
  if (length == 0) return true;  // an empty name fails to open on its own
  if (name[0] == u'\\' || name[0] == u'/') return false;  // rooted, or UNC ("\\\\server")
  for (uint32_t i = 0; i < length; ++i)
    if (name[i] == u':') return false;  // a drive ("C:") or an alternate data stream ("a:b")
  return true;
}

// Writes tightly packed rows in reverse order, so out needs width * height * 4 bytes and must not
// overlap the source. The stride is signed, so rows may also run backward in memory. Returns
// whether any pixel has an alpha below 255.
bool premultiplyAndFlip(const uint8_t* rows, int64_t stride, uint32_t width, uint32_t height, uint8_t* out) {
  bool transparent = false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = rows + int64_t(height - 1 - y) * stride;
    uint8_t* to = out + uint64_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = from + 4 * uint64_t(x);
      uint8_t* q = to + 4 * uint64_t(x);
      const uint32_t a = p[3];
      if (a < 255) {
        transparent = true;
        // Division truncates, so a colour never exceeds its alpha: 200 at alpha 128 gives 100. At
        // alpha 0 the whole texel becomes zero, which is what hasZeroTexel looks for.
        for (int c = 0; c < 3; ++c) q[c] = uint8_t(p[c] * a / 255);
      } else {
        for (int c = 0; c < 3; ++c) q[c] = p[c];
      }
      q[3] = uint8_t(a);
    }
  }
  return transparent;
}

// Tests all four channels at once. In premultiplied data a zero word is a fully transparent texel,
// while opaque black still has its alpha bits set. An empty array gives false.
bool hasZeroTexel(const uint32_t* texels, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    if (texels[i] == 0) return true;
  return false;
}
