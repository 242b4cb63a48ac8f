// The raw 320 × 200 palette screen: "war ", 256 VGA triplets, then 64,000 index bytes, top-down.
#include "formats/images/image_model.h"
#include "formats/common/readers.h"

namespace {

constexpr uint32_t screenWidth = 320, screenHeight = 200;
constexpr uint64_t paletteOffset = 4, pixelOffset = 4 + 768;
constexpr uint64_t screenFileSize = pixelOffset + uint64_t(screenWidth) * screenHeight;  // 64,772

uint32_t rawScreenPageCount(const ImageRecord*) { return 1; }

ImagePageInfo rawScreenPageInfo(const ImageRecord*, uint32_t) {
  return ImagePageInfo{screenWidth, screenHeight, page_role::none, pixel_format::r6g6b6, 256};
}

void rawScreenPalette(const ImageRecord* image, uint32_t, DisplayPixel* output) {
  const uint8_t* triplets = image->rawScreen.file + paletteOffset;
  for (uint32_t i = 0; i < 256; ++i)
    output[i] = displayFromVga(triplets[3 * i], triplets[3 * i + 1], triplets[3 * i + 2]);
}

bool rawScreenRender(const ImageRecord* image, uint32_t page, DisplayPixel* output, DiagnosticSink*) {
  DisplayPixel palette[256];
  rawScreenPalette(image, page, palette);
  return convertIndexedTopDown(image->rawScreen.file + pixelOffset, screenFileSize - pixelOffset,
                               screenWidth, screenHeight, 0, palette, output);
}

const ImageKindOperations rawScreenRow = {
    rawScreenPageCount, rawScreenPageInfo, rawScreenRender, rawScreenPalette, nullptr,
};

}  // namespace

// The loader has matched the signature and size already; checked again so that the
// record can never point at a shorter file.
bool loadRawScreenImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink*) {
  installImageKindOperations(image_kind::rawScreen, &rawScreenRow);
  if (fileRangeSize(first, end) != screenFileSize) return false;
  if (first[0] != 'w' || first[1] != 'a' || first[2] != 'r' || first[3] != ' ') return false;
  record->rawScreen.file = first;
  return true;
}
