// What a file holds, decided from its content only.
#pragma once
#include <cstdint>

using ImageKind = uint32_t;
namespace image_kind {
inline constexpr ImageKind none = 0, bmp = 1, rawScreen = 2, didSprite = 3, icon = 4,
                           halfLifeSprite = 5, wad = 6, iff = 7, tim = 8, pcx = 9;
}

using ModelKind = int32_t;
namespace model_kind {
inline constexpr ModelKind none = 0, vrml1 = 2, vrml2 = 3, asciiStl = 4, binaryStl = 5, model3ds = 6;
}
