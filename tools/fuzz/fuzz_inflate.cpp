// Fuzz entry for the inflater alone. An input that begins a gzip member is inflated as a file;
// any other input is taken as raw deflate data behind a fixed member header, so that every
// mutation reaches the block decoder. The output is held to 64 MB.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "foundation/inflate.h"
#include "foundation/memory.h"

namespace {
uint64_t answer(void*, uint32_t, uint64_t, const char16_t*) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint8_t header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  bool member = isGzipMember(data, size);
  size_t total = member ? size : sizeof header + size;
  // An exact-size copy, so that a read past the end is caught.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(total ? total : 1));
  if (!bytes) return 0;
  if (!member) std::memcpy(bytes, header, sizeof header);
  if (size) std::memcpy(bytes + (member ? 0 : sizeof header), data, size);
  DiagnosticSink sink{nullptr, answer};
  InflatedBytes out;
  if (gzipInflate(bytes, total, platformProcessHeap(), uint64_t(64) << 20, &sink, &out)) {
    // Every byte of the output is readable.
    uint32_t crc = crc32Update(0, out.data, out.size);
    volatile uint32_t keep = crc;
    (void)keep;
  }
  inflatedFree(&out);
  std::free(bytes);
  return 0;
}
