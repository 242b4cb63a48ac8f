// Shared body of the per-format fuzz entries: the same detection and load as fuzz_load.cpp,
// but only for the kinds of one format family, so that the fuzzer's time goes to that reader.
// Inputs detected as any other kind return at once.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "foundation/inflate.h"
#include "foundation/memory.h"
#include "formats/images/image_model.h"
#include "loading/detect.h"
#include "loading/formatting_sink.h"
#include "loading/load.h"

namespace fuzz_family {
inline uint32_t bit(uint32_t kind) { return uint32_t(1) << kind; }

// Messages are formatted (line numbers included) and dropped.
inline uint64_t discard(void*, uint32_t code, uint64_t argument, const char16_t*) {
  if (code == 6) {
    const char16_t* text = reinterpret_cast<const char16_t*>(uintptr_t(argument));
    volatile char16_t first = text[0];
    (void)first;
  }
  return 1;
}

// Pages up to this many texels are converted to display pixels as the viewer would.
inline constexpr uint64_t renderedTexelLimit = uint64_t(1) << 20;

inline void renderSmallPages(const ImageRecord* image, DiagnosticSink* sink) {
  uint32_t pages = imagePageCount(image);
  for (uint32_t page = 0; page < pages && page < 8; ++page) {
    ImagePageInfo info = imagePageInfo(image, page);
    uint64_t texels = uint64_t(info.width) * info.height;
    if (texels == 0 || texels > renderedTexelLimit) continue;
    uint64_t capacity = 0;
    DisplayPixel* pixels = allocatePageTexels(info, sink, &capacity);
    if (!pixels) continue;
    imageRenderPage(image, page, pixels, capacity, sink);
    if (info.paletteSize) {
      DisplayPixel* palette = static_cast<DisplayPixel*>(processAllocate(uint64_t(info.paletteSize) * 4));
      if (palette) imagePagePalette(image, page, palette, info.paletteSize);
      processFree(palette);
    }
    processFree(pixels);
  }
}

// imageKinds and modelKinds: bit sets of the kinds (bit(kind)) this entry loads.
inline int run(const uint8_t* data, size_t size, uint32_t imageKinds, uint32_t modelKinds) {
  ImageKind imageKind = detectImageKind(data, size, size);
  ModelKind modelKind = imageKind ? 0 : detectModelKind(data, size, size);
  bool wanted = imageKind ? (imageKinds & bit(imageKind)) != 0 : modelKind > 0 && (modelKinds & bit(modelKind)) != 0;
  if (!wanted) return 0;

  // An exact-size copy, so that a read past the end is caught.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size));
  if (!bytes) return 0;
  std::memcpy(bytes, data, size);
  const uint8_t* end = bytes + size;

  FormattingSink sink;
  formattingSinkInit(&sink, nullptr, discard);
  formattingSinkSetText(&sink, bytes, end);

  if (imageKind) {
    ImageRecord* image = static_cast<ImageRecord*>(processAllocateZeroed(sizeof(ImageRecord)));
    if (image && loadImage(image, bytes, end, &sink.head)) {
      renderSmallPages(image, &sink.head);
      imageFree(image);
    }
    processFree(image);
  } else {
    Arena arena = arenaCreate();
    ModelRecord model{};
    if (arena) loadModel(&model, modelKind, bytes, end, arena, &sink.head);
    arenaDestroy(model.modelArena);
    arenaDestroy(arena);
  }
  std::free(bytes);
  return 0;
}
}  // namespace fuzz_family
