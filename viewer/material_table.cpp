/*
 * Turns a loaded model into a grid of texts for display. buildMaterialTable resets the table and
 * picks a builder by model kind; the builder has startTable set the shape and allocate the cell
 * array, then writes its cells row by row through a TableWriter. Cell texts are string constants
 * or texts in the arena, so the table lasts only as long as the arena's memory. A failed text
 * allocation leaves an empty cell, and the builder returns false at its end.
 */
#include "viewer/material_table.h"

#include "formats/3ds/model3ds.h"
#include "formats/stl/stl_model.h"
#include "foundation/numeric.h"
#include "loading/outline.h"
#include "mesh/mesh_scene.h"

namespace {

const char16_t* const materialColumns[] = {u"Material", u"Diffuse", u"Specular", u"Emissive", u"Transparency",
                                           u"Texture"};
constexpr uint32_t materialColumnCount = 6;
const char16_t* const propertyColumns[] = {u"Property", u"Value"};

// Cells written one after the other into arena texts.
struct TableWriter {
  Arena arena;
  DiagnosticSink* sink;
  const char16_t** cells;
  // Index of the next cell. It is not checked against the array's size, so a builder must write
  // exactly rowCount × columnCount cells.
  uint32_t used = 0;
  // Goes false at the first failed text allocation and stays so; the builders return it.
  bool ok = true;

  char16_t* room(uint64_t units) {
    char16_t* text = allocateOf<char16_t>(arena, units + 1, sink);
    if (!text) ok = false;
    return text;
  }
  // A null text still takes up its cell, as an empty text, so that the cells after a failure stay
  // in their columns.
  void put(const char16_t* text) {
    if (text) cells[used] = text;
    else cells[used] = u"";
    ++used;
  }
  void literal(const char16_t* text) { put(text); }
  void label(const uint8_t* bytes, uint64_t length, uint32_t codePage) {
    // Clipped before the narrowing: a length of 0x100000001 would otherwise turn into 1.
    const uint32_t clipped = length > 0xFFFFFFu ? 0xFFFFFFu : uint32_t(length);
    const uint64_t capacity = treeLabelCapacity(clipped);
    char16_t* text = room(capacity);
    if (!text) return put(nullptr);
    const uint32_t n = treeLabelFromBytes(bytes, clipped, codePage, text, uint32_t(capacity));
    text[n] = 0;
    put(text);
  }
  // A name that may be absent: an empty cell rather than "(Unnamed)".
  void optionalLabel(const uint8_t* bytes, uint64_t length, uint32_t codePage) {
    if (!bytes || !length) return put(u"");
    label(bytes, length, codePage);
  }
  void colour(const float* channels, uint32_t count) {
    char16_t* text = room(colourTextCapacity);
    if (!text) return put(nullptr);
    formatColourText(channels, count, text);
    put(text);
  }
  // Joins prefix, decimal value and suffix: "Material ", 12 and " (unlit)" give 9 + 2 + 8 = 19
  // units. The prefix is cut at 40 units and the suffix at index 63, which leaves room for ten
  // digits and the terminator.
  void number(const char16_t* prefix, uint32_t value, const char16_t* suffix) {
    char16_t* text = room(64);
    if (!text) return put(nullptr);
    uint32_t n = 0;
    for (const char16_t* p = prefix; *p && n < 40; ++p) text[n++] = *p;
    n = uint32_t(formatDecimal(value, text + n) - text);
    for (const char16_t* p = suffix; *p && n < 63; ++p) text[n++] = *p;
    text[n] = 0;
    put(text);
  }
};

// Writes exactly four units and no terminator, rounding to the nearest hundredth: 0.456 gives 46
// hundredths and "0.46". The clamp keeps hundredths at 100 or less, so one digit before the point
// is enough.
uint32_t twoDecimals(float value, char16_t* out) {
  // Written as a negation because an ordered comparison with NaN is false; value <= 0 would let it
  // through.
  if (!(value > 0)) value = 0;  // NaN as well
  if (value > 1) value = 1;
  const uint32_t hundredths = uint32_t(value * 100.0f + 0.5f);
  out[0] = char16_t(u'0' + hundredths / 100);
  out[1] = u'.';
  out[2] = char16_t(u'0' + hundredths / 10 % 10);
  out[3] = char16_t(u'0' + hundredths % 10);
  return 4;
}

bool startTable(MaterialTable* table, const char16_t* const* columns, uint32_t columnCount, uint32_t rowCount,
                TableWriter* writer) {
  table->columns = columns;
  table->columnCount = columnCount;
  table->rowCount = rowCount;
  const uint64_t cellCount = uint64_t(rowCount) * columnCount;
  // At least one cell is asked for, so that a model without materials does not depend on a
  // zero-sized allocation.
  writer->cells = allocateOf<const char16_t*>(writer->arena, cellCount ? cellCount : 1, writer->sink);
  table->cells = writer->cells;
  return writer->cells != nullptr;
}

// The texture of the first mesh drawn with the material, if any.
const MeshTexture* textureOfMaterial(const MeshScene* scene, uint32_t material) {
  // Meshes without a usable texture are passed over, so a later mesh with the same material can
  // still supply one.
  for (uint32_t i = 0; i < scene->meshCount; ++i) {
    const Mesh& mesh = scene->meshes[i];
    if (mesh.materialIndex == material && mesh.textureIndex != meshNoIndex && mesh.textureIndex < scene->textureCount)
      return &scene->textures[mesh.textureIndex];
  }
  return nullptr;
}

bool vrmlTable(const MeshScene* scene, MaterialTable* table, TableWriter& w) {
  if (!startTable(table, materialColumns, materialColumnCount, scene->materialCount, &w)) return false;
  for (uint32_t i = 0; i < scene->materialCount; ++i) {
    const MeshMaterial& m = scene->materials[i];
    w.number(u"Material ", i + 1, m.kind == meshMaterialUnlit ? u" (unlit)" : u"");
    const float diffuse[3] = {m.diffuse[0], m.diffuse[1], m.diffuse[2]};
    const float specular[3] = {m.specular[0], m.specular[1], m.specular[2]};
    const float emissive[3] = {m.emissive[0], m.emissive[1], m.emissive[2]};
    const float transparency = m.transparency;
    w.colour(diffuse, 3);
    w.colour(specular, 3);
    w.colour(emissive, 3);
    w.colour(&transparency, 1);
    const MeshTexture* texture = textureOfMaterial(scene, i);
    if (texture) {
      const MeshString url = texture->url;
      w.optionalLabel(reinterpret_cast<const uint8_t*>(url.bytes), url.length, scene->codePage);
    } else {
      // The cell has to be written even without a texture, or the next row would start one column
      // early.
      w.literal(u"");
    }
  }
  return w.ok;
}

bool table3ds(const Model3ds* model, MaterialTable* table, TableWriter& w) {
  if (!startTable(table, materialColumns, materialColumnCount, model->materialCount, &w)) return false;
  for (uint32_t i = 0; i < model->materialCount; ++i) {
    const Material3ds& m = model->materials[i];
    const Name3ds name = m.name;
    const Name3ds texture = m.textureFileName;
    const float diffuse[3] = {m.diffuse[0], m.diffuse[1], m.diffuse[2]};
    const float specular[3] = {m.specular[0], m.specular[1], m.specular[2]};
    const float transparency = m.transparency;
    w.label(name.bytes, name.length, 0);
    w.colour(diffuse, 3);
    w.colour(specular, 3);
    w.literal(u"");  // 3D Studio materials have no emissive colour
    w.colour(&transparency, 1);
    w.optionalLabel(texture.bytes, texture.length, 0);
  }
  return w.ok;
}

const char16_t* colourConventionText(uint8_t convention) {
  switch (convention) {
    case stl_colour::none: return u"no colours in the file";
    case stl_colour::unknown: return u"colour words of unknown order";
    case stl_colour::redLow: return u"colour words, red in bits 0\u20134";
    case stl_colour::redHigh: return u"colour words, red in bits 10\u201314";
    default: return u"";
  }
}

bool stlTable(const StlModel* model, MaterialTable* table, TableWriter& w) {
  if (!startTable(table, propertyColumns, 2, 2, &w)) return false;
  const StlMetadata& metadata = model->metadata;
  w.literal(u"Colour convention");
  w.literal(colourConventionText(metadata.colourConvention));
  w.literal(u"Default colour");
  const uint8_t* bytes = metadata.defaultColour;
  // Four zero bytes count as no default colour. One nonzero byte is enough to show it: 0, 0, 0,
  // 255 gives "0.00, 0.00, 0.00, 1.00".
  if (bytes[0] | bytes[1] | bytes[2] | bytes[3]) {
    const float channels[4] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
    w.colour(channels, 4);
  } else {
    w.literal(u"none");
  }
  return w.ok;
}

}  // namespace

// At most four channels are written: 4 × 4 units of numbers and 3 × 2 of separators make 22, and
// the terminator a 23rd, within colourTextCapacity. A count of 0 gives an empty text.
uint32_t formatColourText(const float* channels, uint32_t count, char16_t* out) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    if (i) {
      out[n++] = u',';
      out[n++] = u' ';
    }
    n += twoDecimals(channels[i], out + n);
  }
  out[n] = 0;
  return n;
}

bool buildMaterialTable(const ModelRecord* model, Arena arena, MaterialTable* table, DiagnosticSink* sink) {
  *table = MaterialTable{materialColumns, materialColumnCount, 0, nullptr};
  TableWriter writer{arena, sink, nullptr};
  // A record whose content pointer is null succeeds with the empty table set above: the material
  // columns and no rows.
  switch (model->kind) {
    case model_kind::vrml1:
    case model_kind::vrml2: return model->scene ? vrmlTable(model->scene, table, writer) : true;
    case model_kind::asciiStl:
    case model_kind::binaryStl: return model->stl ? stlTable(model->stl, table, writer) : true;
    case model_kind::model3ds: return model->model3ds ? table3ds(model->model3ds, table, writer) : true;
    default: return true;
  }
}
