// The VRML message tables: one per class of the code (information, warning, error),
// indexed by the code's low 28 bits minus 0x880.
#pragma once
#include <cstdint>

struct VrmlMessage {
  uint8_t prefix;    // index into vrmlPrefixes; vrmlNoPrefix: a notice formatted by code
  uint8_t lineFlag;  // 1: the argument points into the text and a line number is shown
  const char* text;
};

inline constexpr uint8_t vrmlNoPrefix = 12;
extern const char* const vrmlPrefixes[12];

struct VrmlMessageTable {
  const VrmlMessage* rows;
  uint32_t count;
};
// classIndex 0 information, 1 warning, 2 error.
VrmlMessageTable vrmlMessageTable(uint32_t classIndex);
