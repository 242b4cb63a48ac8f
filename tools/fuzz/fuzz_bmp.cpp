// Fuzz entry for BMP, DIB and icon files and raw screens only (see fuzz_family.h).
#include "tools/fuzz/fuzz_family.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_family::bit;
  return fuzz_family::run(data, size, bit(image_kind::bmp) | bit(image_kind::icon) | bit(image_kind::rawScreen), 0);
}
