// The IFF picture record (ILBM, PBM, ACBM): what the chunk walk found, pointing into the file.
#pragma once
#include <cstdint>

#pragma pack(push, 1)

namespace iff_form {
inline constexpr uint8_t ilbm = 0, pbm = 1, acbm = 2;
}

// How the pixel values become colours, decided once the chunk walk is done.
namespace iff_mode {
inline constexpr uint8_t paletteOnly = 0, indexed = 1, extraHalfBrite = 2, linePalettes4 = 3,
                         ham6 = 4, hamLinePalettes = 5, ham8 = 6, grayscale = 7, deep24 = 8,
                         deep32 = 9;
}

namespace iff_masking {
inline constexpr uint8_t none = 0, maskPlane = 1, colourKey = 2, lasso = 3;
}

struct IffImage {
  uint16_t width, height;          // BMHD; 0 until BMHD is read
  uint8_t planes;                  // 0: the file holds only a palette
  uint8_t masking;                 // iff_masking
  uint8_t displayMode;             // iff_mode
  uint8_t compression;             // 0 none, 1 ByteRun1
  const uint8_t* palette;          // CMAP: RGB triplets
  const uint8_t* linePalettes;     // CTBL, or SHAM after its version word: 16 words 0x0RGB per line
  const uint8_t* body;             // BODY or ABIT
  uint16_t paletteCount;           // CMAP colours
  uint16_t linePaletteCount;
  uint32_t bodySize;
  const uint8_t* thumbnail;        // TINY pixels, after the two dimension words; null without TINY
  uint16_t thumbnailWidth, thumbnailHeight;
  uint32_t thumbnailSize;          // the TINY chunk size, dimension words included
  uint16_t dpiX, dpiY;
  uint32_t displayOptions;         // CAMG
  uint16_t transparentColour;      // BMHD colour key
  uint8_t formType;                // iff_form
};

#pragma pack(pop)
