// Pages of BMP files (one page) and of icons and cursors (one page per entry).
#include "formats/images/image_model.h"

namespace {
uint32_t bmpPageCount(const ImageRecord*) { return 1; }
ImagePageInfo bmpPageInfo(const ImageRecord*, uint32_t) { return ImagePageInfo{}; }
bool bmpRender(const ImageRecord*, uint32_t, DisplayPixel*, DiagnosticSink*) { return false; }
void bmpPalette(const ImageRecord*, uint32_t, DisplayPixel*) {}
}  // namespace

const ImageKindOperations bmpImageOperations = {bmpPageCount, bmpPageInfo, bmpRender, bmpPalette, nullptr};
const ImageKindOperations iconImageOperations = {bmpPageCount, bmpPageInfo, bmpRender, bmpPalette, nullptr};
