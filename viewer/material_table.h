// What the Materials tab lists: for VRML and 3DS one row per material with its name, diffuse,
// specular and emissive colours, transparency and texture; for STL how the file's colours are
// read (the colour convention and the default colour). Read-only texts, built in an arena.
#pragma once
#include <cstdint>

#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/common/model_record.h"

struct MaterialTable {
  const char16_t* const* columns;  // column titles
  uint32_t columnCount;
  uint32_t rowCount;
  const char16_t* const* cells;    // rowCount × columnCount zero-terminated texts, row by row
};

// False (with "out of memory" to the sink) when the arena is exhausted; an empty table for a
// model of no known kind.
bool buildMaterialTable(const ModelRecord* model, Arena arena, MaterialTable* table, DiagnosticSink* sink);

// "0.80, 0.20, 0.20": each channel clamped to 0…1 with two decimals. Writes a terminator;
// `out` has room for colourTextCapacity units. Returns the length.
inline constexpr uint32_t colourTextCapacity = 4 * 6 + 1;
uint32_t formatColourText(const float* channels, uint32_t count, char16_t* out);
