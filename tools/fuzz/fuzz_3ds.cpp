// Fuzz entry for 3DS files only (see fuzz_family.h).
#include "tools/fuzz/fuzz_family.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_family::bit;
  return fuzz_family::run(data, size, 0, bit(model_kind::model3ds));
}
