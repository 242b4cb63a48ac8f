// Fuzz entry for IFF, PCX, TIM, WAD and sprite files only (see fuzz_family.h).
#include "tools/fuzz/fuzz_family.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_family::bit;
  return fuzz_family::run(data, size, bit(image_kind::iff) | bit(image_kind::pcx) | bit(image_kind::tim) | bit(image_kind::wad) | bit(image_kind::halfLifeSprite) | bit(image_kind::didSprite), 0);
}
