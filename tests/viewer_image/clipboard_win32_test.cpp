// The clipboard block read back: a version-5 header with bit fields and sRGB, the rows bottom
// up, for an image page with its alpha and for the 3D view rendered off-screen.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/mesh_view.h"
#include "tests/render/test_scenes.h"
#include "tests/viewer_image/view_test_support.h"
#include "viewer/clipboard.h"

using namespace view_test;

namespace {

// Puts pictures on the Windows clipboard through the viewer's copy functions and checks the CF_DIB
// block that arrives there. The tests build a small image, a raw pixel array or a 3D scene and
// copy it with the host window as owner. They then take a snapshot of the block, with its header,
// size, owner and pixels, and compare that with what was put in. The clipboard is shared by the
// whole desktop session, so the snapshot is a copy, and the clipboard is closed again before
// anything is compared.
struct ClipboardDib {
  bool present = false;
  BITMAPV5HEADER header = {};
  uint64_t blockSize = 0;
  std::vector<uint32_t> pixels;  // as stored, first row first
  HWND owner = nullptr;
};

// A clipboard that cannot be opened, has no CF_DIB or holds a block shorter than the header leaves
// present false, so callers assert on that before they look at the other fields.
ClipboardDib readClipboard() {
  ClipboardDib out;
  if (!OpenClipboard(nullptr)) return out;
  // Opening the clipboard does not change its owner. This is still the window that held it open
  // when it was last emptied.
  out.owner = GetClipboardOwner();
  if (HANDLE block = GetClipboardData(CF_DIB)) {
    const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    out.blockSize = GlobalSize(block);
    if (bytes && out.blockSize >= sizeof(BITMAPV5HEADER)) {
      out.present = true;
      std::memcpy(&out.header, bytes, sizeof out.header);
      // GlobalSize may round the allocation up, so the count can exceed width * height. The tests
      // therefore compare only the leading pixels.
      const uint64_t count = (out.blockSize - sizeof out.header) / 4;
      out.pixels.resize(count);
      std::memcpy(out.pixels.data(), bytes + sizeof out.header, count * 4);
    }
    GlobalUnlock(block);
  }
  // The next copy could not open the clipboard if it stayed open here.
  CloseClipboard();
  return out;
}

void expectHeader(const BITMAPV5HEADER& h, uint32_t width, uint32_t height) {
  EXPECT_EQ(h.bV5Size, 124u);
  EXPECT_EQ(h.bV5Width, LONG(width));
  EXPECT_EQ(h.bV5Height, LONG(height)) << "positive: bottom-up rows";
  EXPECT_EQ(h.bV5Planes, 1);
  EXPECT_EQ(h.bV5BitCount, 32);
  EXPECT_EQ(h.bV5Compression, DWORD(BI_BITFIELDS));
  EXPECT_EQ(h.bV5SizeImage, width * height * 4);
  EXPECT_EQ(h.bV5XPelsPerMeter, 0);
  EXPECT_EQ(h.bV5YPelsPerMeter, 0);
  EXPECT_EQ(h.bV5ClrUsed, 0u);
  EXPECT_EQ(h.bV5ClrImportant, 0u);
  EXPECT_EQ(h.bV5RedMask, 0x00FF0000u);
  EXPECT_EQ(h.bV5GreenMask, 0x0000FF00u);
  EXPECT_EQ(h.bV5BlueMask, 0x000000FFu);
  EXPECT_EQ(h.bV5AlphaMask, 0xFF000000u);
  // LCS_sRGB is the multi-character constant 'sRGB', whose bytes lie in reverse order in
  // little-endian memory.
  EXPECT_EQ(std::memcmp(&h.bV5CSType, "BGRs", 4), 0) << "LCS_sRGB in file order";
  const uint8_t* rest = reinterpret_cast<const uint8_t*>(&h.bV5Endpoints);
  const uint8_t* end = reinterpret_cast<const uint8_t*>(&h) + sizeof h;
  // The assertion returns from this helper only, at the first byte that is not zero; the calling
  // test goes on.
  for (const uint8_t* p = rest; p < end; ++p) ASSERT_EQ(*p, 0) << "endpoints to reserved at " << (p - rest);
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hostWindow()) GTEST_SKIP() << "no window station (no display)";
  }
};

// Straight colours with their alpha, not composed; the bottom row first.
TEST_F(ClipboardTest, ImagePageKeepsItsAlphaAndRowOrder) {
  // The half-transparent and the clear texel would expose premultiplying: 0x80C86432 would turn
  // into about 0x80643219, and 0x00102030 into 0.
  const std::vector<uint32_t> topDown = {0x80C86432u, 0x00102030u, 0xFF0000FFu,   // top row
                                         0xFFFFFFFFu, 0x01020304u, 0xFE00FF00u};  // bottom row
  LoadedImage image(bmp32(3, 2, topDown));
  ASSERT_TRUE(image.loaded);
  RecordingSink sink;
  ASSERT_TRUE(copyImagePageToClipboard(hostWindow(), &image.record, 0, &sink.sink));
  EXPECT_TRUE(sink.reports.empty());
  const ClipboardDib dib = readClipboard();
  ASSERT_TRUE(dib.present);
  EXPECT_EQ(dib.owner, hostWindow()) << "opened with the main window as owner";
  expectHeader(dib.header, 3, 2);
  EXPECT_GE(dib.blockSize, 124u + 3 * 2 * 4);
  ASSERT_GE(dib.pixels.size(), 6u);
  const std::vector<uint32_t> bottomUp = {topDown[3], topDown[4], topDown[5], topDown[0], topDown[1], topDown[2]};
  EXPECT_EQ(std::vector<uint32_t>(dib.pixels.begin(), dib.pixels.begin() + 6), bottomUp);
}

TEST_F(ClipboardTest, RowsFollowTheStepAndTheBlockSizeIsSixtyFourBit) {
  // Three rows of two pixels with a gap of one pixel after each, taken last row first.
  const uint32_t rows[] = {1, 2, 0xEE, 3, 4, 0xEE, 5, 6, 0xEE};
  const uint8_t* last = reinterpret_cast<const uint8_t*>(rows + 6);
  // The step runs from the end of one row to the start of the next. After the 8 bytes of a row,
  // going back 20 lands 12 bytes before that row's start: from value 5 to value 3, then to 1.
  ASSERT_TRUE(putPictureOnClipboard(hostWindow(), 2, 3, last, -(12 + 8)));
  const ClipboardDib dib = readClipboard();
  ASSERT_TRUE(dib.present);
  ASSERT_GE(dib.pixels.size(), 6u);
  EXPECT_EQ(std::vector<uint32_t>(dib.pixels.begin(), dib.pixels.begin() + 6), (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
  EXPECT_EQ(clipboardBlockSize(2, 3), 124u + 24);
  EXPECT_EQ(clipboardBlockSize(32768, 32767), 124u + uint64_t(32768) * 32767 * 4);
  // 65536 * 16384 * 4 is exactly 2^32, one more than 32 bits hold, while the case above stays
  // 131072 bytes below that.
  EXPECT_EQ(clipboardBlockSize(65536, 16384), 0u) << "4 GiB of pixels do not fit the header's size field";
  EXPECT_EQ(clipboardBlockSize(0xFFFFFFFFu, 1), 0u);
  // The pointer has only three values behind it, so the size must be refused before a row is
  // copied.
  EXPECT_FALSE(putPictureOnClipboard(hostWindow(), 65536, 16384, last, 0)) << "refused before anything is read";
}

// The 3D view rendered off-screen: transparent around the model, rows bottom-up as the
// renderer hands them over.
TEST_F(ClipboardTest, MeshViewIsRenderedOffscreenWithATransparentBackground) {
  Child mesh(meshViewClassName, 0, 64, 48);
  ASSERT_NE(mesh.get(), nullptr);
  EXPECT_FALSE(copyMeshViewToClipboard(hostWindow(), mesh.get())) << "no device yet: nothing copied";
  TestStl stl;
  const float normal[3] = {0, 0, 1};
  addStlSquare(&stl, 1, normal);
  stl.addSolid(0, 1, 0);
  RecordingSink sink;
  RenderScene* scene = meshViewBuildScene(mesh.get(), u"square.stl", stl.finish(model_kind::binaryStl, 1), nullptr,
                                          &sink.sink);
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  meshViewInstallScene(mesh.get(), scene);
  struct Rows {
    std::vector<uint32_t> bottomUp;
  } expected;
  // Without captures the lambda converts to a plain function pointer, so the destination travels
  // through the void pointer. Here too the step is added after a row's own bytes.
  auto receiver = [](void* c, const uint8_t* first, int64_t step, uint32_t w, uint32_t h) {
    Rows* out = static_cast<Rows*>(c);
    out->bottomUp.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y, first += int64_t(w) * 4 + step) std::memcpy(&out->bottomUp[y * w], first, w * 4);
  };
  // This separate rendering is the reference, and the copy below has to match it texel for texel.
  ASSERT_TRUE(meshViewRenderOffscreen(mesh.get(), receiver, &expected));
  ASSERT_TRUE(copyMeshViewToClipboard(hostWindow(), mesh.get()));
  const ClipboardDib dib = readClipboard();
  ASSERT_TRUE(dib.present);
  EXPECT_EQ(dib.owner, hostWindow());
  expectHeader(dib.header, 64, 48);
  ASSERT_GE(dib.pixels.size(), expected.bottomUp.size());
  EXPECT_EQ(std::vector<uint32_t>(dib.pixels.begin(), dib.pixels.begin() + expected.bottomUp.size()), expected.bottomUp);
  // Row 24 and column 32 are the middle of 64 x 48; index 0 below is the bottom left corner.
  EXPECT_EQ(dib.pixels[24 * 64 + 32] >> 24, 255u) << "the model covers the middle";
  EXPECT_EQ(dib.pixels[0], 0u) << "transparent black around it";
}

}  // namespace
