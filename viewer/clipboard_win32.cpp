/*
 * Puts a picture on the clipboard as one memory block, a header followed by bottom-up rows. An
 * image page arrives as a finished pixel array, the 3D view through a callback during its
 * off-screen rendering; both end in putPictureOnClipboard, which copies the rows, so the source
 * memory is needed only during that call.
 */
#include "viewer/clipboard.h"

#include "foundation/memory.h"
#include "render/mesh_view.h"
#include "viewer/image_view_page.h"

namespace {

// Sets only the fields that matter; the others stay zero because the block was allocated zeroed.
void fillHeader(BITMAPV5HEADER* h, uint32_t width, uint32_t height) {
  h->bV5Size = clipboardHeaderSize;
  h->bV5Width = LONG(width);
  h->bV5Height = LONG(height);  // positive: bottom-up rows
  h->bV5Planes = 1;
  h->bV5BitCount = 32;
  h->bV5Compression = BI_BITFIELDS;
  h->bV5SizeImage = DWORD(uint64_t(width) * height * 4);
  h->bV5RedMask = 0x00FF0000u;
  h->bV5GreenMask = 0x0000FF00u;
  h->bV5BlueMask = 0x000000FFu;
  h->bV5AlphaMask = 0xFF000000u;
  h->bV5CSType = LCS_sRGB;  // the bytes "BGRs"
}

// Carries the owner into the render callback and the result back out. `copied` starts false, so a
// render that delivers no rows counts as a failure.
struct MeshCopy {
  HWND owner;
  bool copied;
};

void receiveRows(void* context, const uint8_t* firstRow, int64_t rowStep, uint32_t width, uint32_t height) {
  MeshCopy* copy = static_cast<MeshCopy*>(context);
  copy->copied = putPictureOnClipboard(copy->owner, width, height, firstRow, rowStep);
}

}  // namespace

static_assert(sizeof(BITMAPV5HEADER) == clipboardHeaderSize);

// A 1920 × 1080 picture has 8,294,400 pixel bytes, so its block takes 8,294,524.
uint64_t clipboardBlockSize(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t(width) * height * 4;  // below 2^66 / 2^2: no overflow
  if (pixels > 0xFFFFFFFFu || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return 0;
  return clipboardHeaderSize + pixels;
}

bool putPictureOnClipboard(HWND owner, uint32_t width, uint32_t height, const uint8_t* firstRow, int64_t rowStep) {
  const uint64_t size = clipboardBlockSize(width, height);
  if (!size || !OpenClipboard(owner)) return false;
  // Drops the previous content and makes `owner` the clipboard's owner; a failure after this
  // leaves the clipboard empty.
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size));
  uint8_t* bytes = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
  if (!bytes) {
    if (block) GlobalFree(block);
    CloseClipboard();
    return false;
  }
  fillHeader(reinterpret_cast<BITMAPV5HEADER*>(bytes), width, height);
  const uint64_t rowBytes = uint64_t(width) * 4;
  uint8_t* to = bytes + clipboardHeaderSize;
  const uint8_t* from = firstRow;
  for (uint32_t y = 0; y < height; ++y) {
    byteCopy(to + y * rowBytes, from, rowBytes);
    // With width 100 and a rowStep of 112, the next row starts 512 bytes on. The pointer is not
    // moved after the last row, where no further row need exist.
    if (y + 1 < height) from += int64_t(rowBytes) + rowStep;
  }
  GlobalUnlock(block);
  const bool set = SetClipboardData(CF_DIB, block) != nullptr;
  // On success the system owns the block and it must not be freed here; on failure it is still
  // ours.
  if (!set) GlobalFree(block);
  CloseClipboard();
  return set;
}

bool copyImagePageToClipboard(HWND owner, const ImageRecord* image, uint32_t page, DiagnosticSink* sink) {
  ImagePageInfo info;
  DisplayPixel* texels = renderPageTexels(image, page, &info, sink);
  if (!texels) return false;
  const bool ok = putPictureOnClipboard(owner, info.width, info.height, reinterpret_cast<const uint8_t*>(texels), 0);
  processFree(texels);
  return ok;
}

bool copyMeshViewToClipboard(HWND owner, HWND meshView) {
  MeshCopy copy = {owner, false};
  return meshViewRenderOffscreen(meshView, receiveRows, &copy) && copy.copied;
}
