// The five image operations: one table row per kind, then the shared conversions.
#include "formats/images/image_model.h"
#include <atomic>
#include "foundation/memory.h"

namespace {

// Indexed by ImageKind; a kind without a row has one empty page and nothing to release.
// Only the BMP and icon rows are fixed here; the rest are installed by their decoders.
constexpr uint32_t kindCount = image_kind::pcx + 1;
// Static storage starts as null, meaning no row installed. The BMP and icon slots are never
// consulted, since operationsOf answers those kinds first.
std::atomic<const ImageKindOperations*> installedOperations[kindCount];

// Gives null for a null record, a kind outside the table or a kind whose decoder has not installed
// its row, so every caller tests the result. The acquire load pairs with the release store in
// installImageKindOperations, so a thread that sees the pointer also sees what was written before
// it.
const ImageKindOperations* operationsOf(const ImageRecord* image) {
  if (!image || image->kind >= kindCount) return nullptr;
  if (image->kind == image_kind::bmp) return &bmpImageOperations;
  if (image->kind == image_kind::icon) return &iconImageOperations;
  return installedOperations[image->kind].load(std::memory_order_acquire);
}

// Indexed by page_role, so the order must follow those constants.
const char* const roleNames[page_role::count] = {"", "Thumbnail", "Page", "Palette", "Mip Level", "Frame"};

// Indexed by pixel_format: a new format needs its name at the same position and a higher count, or
// the lookup returns the wrong text or null.
const char* const formatNames[pixel_format::count] = {
    "unknown",
    "monochrome",
    "4 colors (2-bit indexed)",
    "8 colors (3-bit indexed)",
    "16 colors (4-bit indexed)",
    "32 colors (5-bit indexed)",
    "64 colors (6-bit indexed)",
    "128 colors (7-bit indexed)",
    "256 colors (8-bit indexed)",
    "4096 colors (HAM6 indexed)",
    "262,144 colors (HAM8 indexed)",
    "grayscale (8-bit)",
    "High Color (B5G6R5) Little Endian",
    "High Color (R5G5B5) Little Endian",
    "True Color (B8G8R8)",
    "True Color + Alpha (B8G8R8A8)",
    "High Color + Alpha (R5G5B5A1) Little Endian",
    "True Color (R8G8B8)",
    "True Color + Alpha (R8G8B8A8)",
    "True Color (R8G8B8X8)",
    "High Color (R6G6B6)",
};

}  // namespace

// A kind outside the table is ignored. Installing the same row again just stores the same pointer.
void installImageKindOperations(ImageKind kind, const ImageKindOperations* operations) {
  if (kind < kindCount) installedOperations[kind].store(operations, std::memory_order_release);
}

const char* pageRoleName(uint8_t role) { return roleNames[role < page_role::count ? role : 0]; }
const char* pixelFormatName(uint8_t format) {
  return formatNames[format < pixel_format::count ? format : 0];
}

uint32_t imagePageCount(const ImageRecord* image) {
  const ImageKindOperations* ops = operationsOf(image);
  uint32_t count = ops ? ops->pageCount(image) : 1;
  // Never 0, so page 0 can be asked for even when there is no row or the row reports no pages.
  return count ? count : 1;
}

ImagePageInfo imagePageInfo(const ImageRecord* image, uint32_t page) {
  const ImageKindOperations* ops = operationsOf(image);
  // A zeroed description: 0 × 0, no role, unknown format, no palette.
  if (!ops) return ImagePageInfo{};
  return ops->pageInfo(image, page);
}

// Every kind writes exactly width × height pixels and paletteSize entries of the page it is
// asked for, so the capacity is checked once here against the page's own description.
bool imageRenderPage(const ImageRecord* image, uint32_t page, DisplayPixel* output, uint64_t capacity,
                     DiagnosticSink* sink) {
  const ImageKindOperations* ops = operationsOf(image);
  if (!ops || !output) return false;
  ImagePageInfo info = ops->pageInfo(image, page);
  // Widening before the multiplication matters: 65536 × 65536 would wrap to 0 in 32 bits and pass
  // any capacity.
  if (uint64_t(info.width) * info.height > capacity) return false;
  return ops->renderPage(image, page, output, sink);
}

bool imagePagePalette(const ImageRecord* image, uint32_t page, DisplayPixel* output, uint64_t capacity) {
  const ImageKindOperations* ops = operationsOf(image);
  if (!ops || !output || ops->pageInfo(image, page).paletteSize > capacity) return false;
  ops->pagePalette(image, page, output);
  return true;
}

void imageFree(ImageRecord* image) {
  const ImageKindOperations* ops = operationsOf(image);
  // A row may leave release null when its kind allocates nothing. The kind is reset afterwards, so
  // a second call does not release the same record through its old row.
  if (ops && ops->release) ops->release(image);
  if (image) image->kind = image_kind::none;
}

// The count is stored even when the result is false. The limit itself is allowed: 16384 × 16384 is
// exactly 2^28 and passes, one more row fails.
bool pageTexelCount(const ImagePageInfo& info, uint64_t* texels) {
  uint64_t count = uint64_t(info.width) * info.height;  // both below 2^32: no overflow
  *texels = count;
  return count <= imageTexelLimit;
}

// The capacity stays 0 on every failure path. The returned block belongs to the caller.
DisplayPixel* allocatePageTexels(const ImagePageInfo& info, DiagnosticSink* sink, uint64_t* capacity) {
  *capacity = 0;
  uint64_t texels = 0;
  if (!pageTexelCount(info, &texels)) {
    fail(sink, diag::outOfMemory);
    return nullptr;
  }
  // An empty page still gets 4 bytes, so that null means failure and nothing else. The limit
  // checked above keeps the largest request at 2^28 × 4 bytes, 1 GiB.
  void* block = processAllocateZeroed(texels ? texels * 4 : 4);
  if (!block) {
    fail(sink, diag::outOfMemory);
    return nullptr;
  }
  *capacity = texels;
  return static_cast<DisplayPixel*>(block);
}

bool convertIndexedTopDown(const uint8_t* source, uint64_t sourceBytes, uint32_t width,
                           uint32_t height, uint32_t rowPadding, const DisplayPixel* palette256,
                           DisplayPixel* output) {
  uint64_t stride = uint64_t(width) + rowPadding;
  // The padding after the last row may be missing: width 5, padding 3 and height 2 need 8 + 5 = 13
  // bytes, not 16. Testing height first avoids height - 1 wrapping at 0.
  if (height && stride * (height - 1) + width > sourceBytes) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = source + stride * (height - 1 - y);  // the bottom row first
    DisplayPixel* out = output + uint64_t(y) * width;
    // The palette needs all 256 entries, because an index byte can take any value and is not
    // checked.
    for (uint32_t x = 0; x < width; ++x) out[x] = palette256[row[x]];
  }
  return true;
}

bool convertPlayStationTopDown(const uint8_t* source, uint64_t sourceBytes, uint32_t width,
                               uint32_t height, DisplayPixel* output) {
  uint64_t stride = uint64_t(width) * 2;
  // Rows have no padding, so the whole product is required: 4 × 2 pixels need 16 bytes.
  if (stride * height > sourceBytes) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = source + stride * (height - 1 - y);
    DisplayPixel* out = output + uint64_t(y) * width;
    // The low byte comes first: bytes 1F 00 form 0x001F, full red, which becomes 0xFFFF0000.
    for (uint32_t x = 0; x < width; ++x)
      out[x] = displayFromPlayStation(uint16_t(row[2 * x] | row[2 * x + 1] << 8));
  }
  return true;
}
