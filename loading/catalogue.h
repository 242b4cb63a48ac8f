// The fixed message texts of each family. Each family keeps its rows in a file of its own
// (messages_*.cpp); the formatter looks a code up in all of them.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"

struct FixedText {
  DiagnosticCode code;
  const char* text;  // pure ASCII, prefix included ("PCX error: ...")
};

struct FixedTextTable {
  const FixedText* rows;
  uint32_t count;
};

template <uint32_t N>
constexpr FixedTextTable tableOf(const FixedText (&rows)[N]) { return FixedTextTable{rows, N}; }

FixedTextTable generalFixedTexts();   // messages_general.cpp (families 0x0 and 0xB)
FixedTextTable stlFixedTexts();       // messages_stl.cpp
FixedTextTable bmpFixedTexts();       // messages_bmp.cpp (families 0x0 and 0x1)
FixedTextTable iffFixedTexts();       // messages_iff.cpp (families 0x4 and 0x5)
FixedTextTable pcxTimFixedTexts();    // messages_pcx_tim.cpp (families 0x6 and 0x9)
FixedTextTable wadSpriteFixedTexts(); // messages_wad_sprite.cpp (families 0x7, 0xA, 0xF)
FixedTextTable d3dFixedTexts();       // messages_d3d.cpp (family 0xD)
FixedTextTable viewerFixedTexts();    // messages_viewer.cpp (family 0xC: image view, export)
FixedTextTable gzipFixedTexts();      // messages_gzip.cpp (family 0xE)

// The fixed text of a code from all family tables, or null.
const char* findFixedText(DiagnosticCode code);
