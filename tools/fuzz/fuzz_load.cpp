// Fuzz entry: arbitrary bytes through detection and loading, from memory, as the load job
// would see a mapped file of that content (a gzip member is inflated first). Built for libFuzzer (-fsanitize=fuzzer); for
// AFL++, build the same file with PLIMM_FUZZ_STANDALONE defined and pass the input file.
#include "tools/fuzz/fuzz_family.h"

using fuzz_family::discard;
using fuzz_family::renderSmallPages;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught; an empty file has no view.
  uint8_t* bytes = size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
  if (size && !bytes) return 0;
  if (size) std::memcpy(bytes, data, size);
  FormattingSink sink;
  formattingSinkInit(&sink, nullptr, discard);
  // A compressed file is read through its inflated content, as the load job reads it; the
  // output is held small so that a run stays within the fuzzer's memory.
  InflatedBytes inflated{};
  if (isGzipMember(bytes, size)) {
    bool ok = gzipInflate(bytes, size, platformProcessHeap(), uint64_t(64) << 20, &sink.head, &inflated);
    std::free(bytes);
    bytes = nullptr;
    if (!ok) return 0;
    size = inflated.size;
    if (size) {
      bytes = static_cast<uint8_t*>(std::malloc(size));
      if (!bytes) {
        inflatedFree(&inflated);
        return 0;
      }
      std::memcpy(bytes, inflated.data, size);
    }
    inflatedFree(&inflated);
  }
  const uint8_t* end = bytes ? bytes + size : nullptr;
  formattingSinkSetText(&sink, bytes, end);

  detectImageKind(bytes, size, size);
  ImageRecord* image = static_cast<ImageRecord*>(processAllocateZeroed(sizeof(ImageRecord)));
  if (image && loadImage(image, bytes, end, &sink.head)) {
    renderSmallPages(image, &sink.head);
    imageFree(image);
  } else {
    ModelKind kind = detectModelKind(bytes, size, size);
    Arena arena = arenaCreate();
    ModelRecord model{};
    if (arena && kind != 0) loadModel(&model, kind, bytes, end, arena, &sink.head);
    arenaDestroy(model.modelArena);
    arenaDestroy(arena);
  }
  processFree(image);
  std::free(bytes);
  return 0;
}

#ifdef PLIMM_FUZZ_STANDALONE
#include <cstdio>
#include <vector>
// Runs each file named on the command line once (AFL++: plimm-fuzz @@).
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    FILE* f = std::fopen(argv[i], "rb");
    if (!f) continue;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  return 0;
}
#endif
