// The ImageView control on the test display: pictures captured from its window at every zoom,
// clamped at the edges, dragged, and the composition of translucent pages.
#include <gtest/gtest.h>

#include "tests/viewer_image/view_test_support.h"
#include "viewer/image_view.h"
#include "viewer/image_view_codes.h"
#include "viewer/image_view_page.h"

using namespace view_test;

namespace {

// Page pixel (x, y): red 16x + 8, green 16y + 8, blue 0x40, opaque; distinct for 16 × 16.
uint32_t gradient(uint32_t x, uint32_t y) { return 0xFF000040u | (16 * x + 8) % 256 << 16 | (16 * y + 8) % 256 << 8; }
std::vector<uint32_t> gradientPage(uint32_t width, uint32_t height, uint32_t block = 1) {
  std::vector<uint32_t> p(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) p[size_t(y) * width + x] = gradient(x / block, y / block);
  return p;
}

class ImageViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hostWindow()) GTEST_SKIP() << "no window station (no display)";
    view = child.get();
    ASSERT_NE(view, nullptr);
    state = imageViewStateOf(view);
    ASSERT_NE(state, nullptr);
    pumpMessages();
  }

  // Shows page 0 of `image` as the first page of a document.
  void show(const LoadedImage& image, bool alpha = true) {
    ASSERT_TRUE(image.loaded);
    ASSERT_TRUE(imageViewShowPage(view, &image.record, 0, true, alpha, &sink.sink));
  }
  void wheel(int32_t x, int32_t y, int32_t delta) {
    POINT p = {x, y};
    ClientToScreen(view, &p);
    SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(delta))), MAKELPARAM(p.x, p.y));
  }

  // The client pixel where page pixel k starts on one axis, as the view places the page.
  int32_t edge(int64_t k, int32_t offset) const { return int32_t((16 * k - offset) >> state->zoomLevel); }
  // Every client pixel against the page (top row first) at the view's offsets and zoom.
  void expectShows(const Picture& shown, const std::vector<uint32_t>& page, uint32_t width, uint32_t height) {
    const uint32_t background = systemRgb(COLOR_APPWORKSPACE);
    int mismatches = 0;
    for (int32_t y = 0; y < shown.height; ++y)
      for (int32_t x = 0; x < shown.width; ++x) {
        // The page pixel under (x, y): the one whose span of client pixels holds it.
        int64_t px = -1, py = -1;
        for (int64_t k = 0; k < width && px < 0; ++k)
          if (edge(k, state->offsetX) <= x && x < edge(k + 1, state->offsetX)) px = k;
        for (int64_t k = 0; k < height && py < 0; ++k)
          if (edge(k, state->offsetY) <= y && y < edge(k + 1, state->offsetY)) py = k;
        const uint32_t want = px < 0 || py < 0 ? background : page[size_t(py) * width + size_t(px)] & 0xFFFFFF;
        if (shown.at(x, y) != want && ++mismatches <= 5)
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " shown " << shown.at(x, y) << " want " << want;
      }
    EXPECT_EQ(mismatches, 0);
  }

  Child child{imageViewClassName, 0, 64, 64};
  HWND view = nullptr;
  ImageViewState* state = nullptr;
  RecordingSink sink;
};

TEST_F(ImageViewWindow, StartsEmptyAtOneHundredPercentAndPaintsTheWorkspace) {
  EXPECT_EQ(state->zoomLevel, 4);
  EXPECT_EQ(state->viewWidth, 64);
  EXPECT_EQ(state->viewHeight, 64);
  EXPECT_EQ(state->pagePicture, nullptr);
  EXPECT_EQ(SendMessageW(view, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTALLKEYS));
  InvalidateRect(view, nullptr, FALSE);
  const Picture shown = capture(view);
  ASSERT_EQ(shown.width, 64);
  for (uint32_t v : shown.pixels) ASSERT_EQ(v, systemRgb(COLOR_APPWORKSPACE));
}

TEST_F(ImageViewWindow, FirstPageIsCentredAtOneHundredPercent) {
  const std::vector<uint32_t> page = gradientPage(8, 8);
  LoadedImage image(bmp32(8, 8, page));
  show(image);
  EXPECT_EQ(state->offsetX, (4 - 32) * 16);
  EXPECT_EQ(state->offsetY, (4 - 32) * 16);
  const Picture shown = capture(view);
  EXPECT_EQ(shown.at(28, 28), gradient(0, 0) & 0xFFFFFF);
  EXPECT_EQ(shown.at(35, 35), gradient(7, 7) & 0xFFFFFF);
  EXPECT_EQ(shown.at(27, 28), systemRgb(COLOR_APPWORKSPACE));
  expectShows(shown, page, 8, 8);
}

// Rolling the wheel away from the user magnifies in steps of two, at most to 800 %; towards
// the user shrinks, at most to 50 %; the page point under the mouse stays under it.
TEST_F(ImageViewWindow, ZoomStepsKeepThePointUnderTheMouse) {
  const std::vector<uint32_t> page = gradientPage(128, 128, 2);  // 2 × 2 blocks: 50 % samples exactly
  LoadedImage image(bmp32(128, 128, page));
  show(image);
  struct Step {
    int32_t delta;
    uint8_t zoom;
    int32_t offset;  // both axes, with the mouse at (32, 32)
  };
  // From 512 at 100 %: the point under (32, 32) is page point 1024 sixteenths (pixel 64).
  const Step steps[] = {{120, 3, 768}, {120, 2, 896}, {120, 1, 960}, {120, 1, 960}, {-120, 2, 896},
                        {-120, 3, 768}, {-120, 4, 512}, {-120, 5, 0},  {-240, 5, 0},  {30, 4, 512}};
  EXPECT_EQ(state->offsetX, 512);
  for (const Step& s : steps) {
    wheel(32, 32, s.delta);
    EXPECT_EQ(state->zoomLevel, s.zoom) << s.delta;
    EXPECT_EQ(state->offsetX, s.offset) << int(s.zoom);
    EXPECT_EQ(state->offsetY, s.offset) << int(s.zoom);
    EXPECT_EQ((int64_t(32) << state->zoomLevel) + state->offsetX, 1024) << "the point under the mouse moved";
    expectShows(capture(view), page, 128, 128);
  }
  // At 800 % one page pixel covers 8 × 8 client pixels.
  wheel(32, 32, 120);
  wheel(32, 32, 120);
  wheel(32, 32, 120);
  ASSERT_EQ(state->zoomLevel, 1);
  const Picture magnified = capture(view);
  EXPECT_EQ(magnified.at(0, 0), gradient(30, 30) & 0xFFFFFF) << "client 0 shows page pixel 60 (block 30)";
  EXPECT_EQ(magnified.at(15, 15), magnified.at(0, 0)) << "and 8 to 15 its neighbour in the block";
  EXPECT_EQ(magnified.at(16, 0), gradient(31, 30) & 0xFFFFFF);
  EXPECT_EQ(magnified.at(63, 63), gradient(33, 33) & 0xFFFFFF);
}

TEST_F(ImageViewWindow, InvertedWheelShrinksWhereTheNormalOneMagnifies) {
  LoadedImage image(bmp32(8, 8, gradientPage(8, 8)));
  show(image);
  imageViewSetInvertWheel(view, true);
  EXPECT_EQ(state->invertWheel, 1);
  wheel(10, 50, 120);
  EXPECT_EQ(state->zoomLevel, 5);
  EXPECT_EQ((int64_t(10) << 5) + state->offsetX, (int64_t(10) << 4) - 448);
  EXPECT_EQ((int64_t(50) << 5) + state->offsetY, (int64_t(50) << 4) - 448);
  imageViewSetInvertWheel(view, false);
  wheel(10, 50, 120);
  EXPECT_EQ(state->zoomLevel, 4);
}

// At least 32 page pixels stay inside the view: a page larger than the view stops with 32
// of its columns showing at either side.
TEST_F(ImageViewWindow, DragsStopAtTheEdgeMargins) {
  const std::vector<uint32_t> page = gradientPage(128, 96);
  LoadedImage image(bmp32(128, 96, page));
  show(image);
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
  SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3000, -3000));  // far up and left
  EXPECT_EQ(state->offsetX, 128 * 16 - 512);
  EXPECT_EQ(state->offsetY, 96 * 16 - 512);
  Picture shown = capture(view);
  EXPECT_EQ(shown.at(31, 31), gradient(127, 95) & 0xFFFFFF);
  EXPECT_EQ(shown.at(32, 31), systemRgb(COLOR_APPWORKSPACE));
  expectShows(shown, page, 128, 96);
  SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3000, 3000));  // far down and right
  EXPECT_EQ(state->offsetX, 512 - (64 << 4));
  EXPECT_EQ(state->offsetY, 512 - (64 << 4));
  shown = capture(view);
  EXPECT_EQ(shown.at(32, 32), gradient(0, 0) & 0xFFFFFF);
  EXPECT_EQ(shown.at(31, 32), systemRgb(COLOR_APPWORKSPACE));
  expectShows(shown, page, 128, 96);
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(3000, 3000));
  EXPECT_EQ(state->dragging, 0);
}

// One page pixel can only move between the two places that keep its margins.
TEST_F(ImageViewWindow, OnePixelImageStaysNearTheMiddle) {
  LoadedImage image(bmp32(1, 1, {0xFF123456u}));
  show(image);
  struct Move {
    int32_t x, y;
    int32_t left, top;  // where the pixel shows
  };
  const Move moves[] = {{0, 0, 32, 32}, {-500, 7, 31, 32}, {500, -500, 32, 31}, {20, 600, 31, 32}};
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
  for (const Move& m : moves) {
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(m.x, m.y));
    const Picture shown = capture(view);
    EXPECT_EQ(shown.at(m.left, m.top), 0x123456u) << m.x << "," << m.y;
    int others = 0;
    for (uint32_t v : shown.pixels) others += v == 0x123456u;
    EXPECT_EQ(others, 1) << "exactly one client pixel shows the page";
  }
  SendMessageW(view, WM_LBUTTONUP, 0, 0);
}

// A drag scrolls what is on screen and paints only the uncovered strip; the result is the
// page at the new offsets, at 100 % and at 400 %.
TEST_F(ImageViewWindow, DraggedPageShowsTheNewPosition) {
  const std::vector<uint32_t> page = gradientPage(128, 96);
  LoadedImage image(bmp32(128, 96, page));
  show(image);
  capture(view);  // painted once, so that the scroll moves real pixels
  const int32_t x0 = state->offsetX, y0 = state->offsetY;
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(state->dragging, 1);
  SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(13, 15));
  EXPECT_EQ(state->offsetX, x0 - 3 * 16);
  EXPECT_EQ(state->offsetY, y0 - 5 * 16);
  expectShows(capture(view), page, 128, 96);
  SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 4));
  expectShows(capture(view), page, 128, 96);
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(2, 4));
  EXPECT_EQ(state->dragging, 0);
  const int32_t kept = state->offsetX;
  SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  EXPECT_EQ(state->offsetX, kept) << "no drag without the button";

  wheel(32, 32, 240);
  wheel(32, 32, 240);
  ASSERT_EQ(state->zoomLevel, 2);
  capture(view);
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(25, 33));
  expectShows(capture(view), page, 128, 96);
  SendMessageW(view, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(state->dragging, 0) << "losing the focus ends the drag";
}

TEST_F(ImageViewWindow, ResizingClampsAndCentringUsesTheNewSize) {
  LoadedImage image(bmp32(8, 8, gradientPage(8, 8)));
  show(image);
  SetWindowPos(view, nullptr, 0, 0, 60, 56, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(state->viewWidth, 60);
  EXPECT_EQ(state->viewHeight, 56);
  EXPECT_EQ(state->offsetX, -448) << "the left edge may lie 28 of 60 pixels in";
  EXPECT_EQ(state->offsetY, 512 - (56 << 4)) << "but the top edge no more than 24 of 56";
  ASSERT_TRUE(imageViewShowPage(view, &image.record, 0, true, true, nullptr));
  EXPECT_EQ(state->offsetX, (4 - 30) * 16);
  EXPECT_EQ(state->offsetY, (4 - 28) * 16);
}

// The same translucent texels: a BMP composes them straight, a PCX as premultiplied colours.
// The decoders give PCX pages opaque texels, so the PCX's decoded palette is given the BMP's
// translucent values: the composition follows the image kind alone.
TEST_F(ImageViewWindow, PremultipliedPcxAndStraightBmpLookDifferent) {
  const uint32_t translucent = 0x80C86432u;  // alpha 128, red 200, green 100, blue 50
  const uint32_t clear = 0x00102030u;        // alpha 0 with colour
  LoadedImage bmp(bmp32(2, 1, {translucent, clear}));
  LoadedImage pcx(pcx8(2, 1, {1, 2}, {0, 0xC86432u, 0x102030u}));
  ASSERT_TRUE(pcx.loaded);
  ASSERT_EQ(pcx.record.kind, image_kind::pcx);
  pcx.record.pcx.palette[1] = translucent;
  pcx.record.pcx.palette[2] = clear;
  EXPECT_EQ(renderedPage(&bmp.record, 0), renderedPage(&pcx.record, 0));

  const uint32_t b = systemRgb(COLOR_APPWORKSPACE);
  auto straight = [&](uint32_t t) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) out |= divide255((t >> s & 255) * (t >> 24) + (b >> s & 255) * (255 - (t >> 24))) << s;
    return out;
  };
  auto premultiplied = [&](uint32_t t) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
      const uint32_t v = divide255((t >> s & 255) * 255 + (b >> s & 255) * (255 - (t >> 24)));
      out |= (v > 255 ? 255 : v) << s;
    }
    return out;
  };
  show(bmp);
  Picture shown = capture(view);
  const uint32_t bmpFirst = shown.at(31, 32), bmpSecond = shown.at(32, 32);
  EXPECT_EQ(bmpFirst, straight(translucent));
  EXPECT_EQ(bmpSecond, b) << "alpha 0 shows the background";
  show(pcx);
  shown = capture(view);
  EXPECT_EQ(shown.at(31, 32), premultiplied(translucent));
  EXPECT_EQ(shown.at(32, 32), premultiplied(clear)) << "a premultiplied colour adds to the background";
  EXPECT_NE(shown.at(31, 32), bmpFirst);
  EXPECT_NE(shown.at(32, 32), bmpSecond);
}

TEST_F(ImageViewWindow, AlphaOffShowsTheColoursOpaque) {
  LoadedImage bmp(bmp32(2, 1, {0x80C86432u, 0x00102030u}));
  show(bmp, false);
  Picture shown = capture(view);
  EXPECT_EQ(shown.at(31, 32), 0xC86432u);
  EXPECT_EQ(shown.at(32, 32), 0x102030u) << "what lies under a transparent texel";
  ASSERT_TRUE(imageViewShowPage(view, &bmp.record, 0, false, true, nullptr));
  shown = capture(view);
  EXPECT_NE(shown.at(31, 32), 0xC86432u);
  EXPECT_EQ(shown.at(32, 32), systemRgb(COLOR_APPWORKSPACE));
}

TEST(PageComposition, KindsAndRules) {
  ImageRecord record{};
  struct Case {
    ImageKind kind;
    uint32_t textureFormat;
    uint8_t composition;
  };
  const Case cases[] = {{image_kind::bmp, 0, page_composition::straight},
                        {image_kind::icon, 0, page_composition::straight},
                        {image_kind::tim, 0, page_composition::straight},
                        {image_kind::iff, 0, page_composition::straight},
                        {image_kind::wad, 0, page_composition::straight},
                        {image_kind::pcx, 0, page_composition::premultiplied},
                        {image_kind::didSprite, 0, page_composition::premultiplied},
                        {image_kind::halfLifeSprite, 1, page_composition::premultiplied},
                        {image_kind::halfLifeSprite, 3, page_composition::straight}};
  for (const Case& c : cases) {
    record.kind = c.kind;
    record.halfLifeSprite.textureFormat = c.textureFormat;
    EXPECT_EQ(pageCompositionOf(&record, true), c.composition) << c.kind;
    EXPECT_EQ(pageCompositionOf(&record, false), page_composition::opaque) << c.kind;
  }
  // x / 255 as (x + 1 + (x >> 8)) >> 8, per channel, alpha made opaque.
  uint32_t texels[] = {0xFF0A141Eu, 0x00FFFFFFu, 0x80FF0000u, 0x80FF0000u};
  composeOverBackground(texels, 2, 0xFF204060u, page_composition::straight);
  EXPECT_EQ(texels[0], 0xFF0A141Eu);
  EXPECT_EQ(texels[1], 0xFF204060u);
  composeOverBackground(texels + 2, 1, 0xFF204060u, page_composition::straight);
  EXPECT_EQ(texels[2], 0xFF000000u | divide255(255 * 128 + 0x20 * 127) << 16 | divide255(0x40 * 127) << 8 |
                           divide255(0x60 * 127));
  composeOverBackground(texels + 3, 1, 0xFFFFFFFFu, page_composition::premultiplied);
  EXPECT_EQ(texels[3], 0xFFFF7F7Fu) << "red saturates, green and blue keep the background's share";
}

// A page too wide for a 32-bit offset in sixteenths is refused once, and the view keeps the
// picture it had.
TEST_F(ImageViewWindow, PageTooLargeKeepsThePreviousPictureAndIsReportedOnce) {
  LoadedImage image(bmp32(8, 8, gradientPage(8, 8)));
  show(image);
  const HDC before = state->pagePicture;
  const Picture shownBefore = capture(view);
  uint32_t pixel = 0xFF00FF00u;
  ImageRecord huge{};
  huge.kind = image_kind::bmp;
  huge.bmp.width = uint32_t(1) << 27;
  huge.bmp.height = 1;
  huge.bmp.bitsPerPixel = 32;
  huge.bmp.pixels = reinterpret_cast<const uint8_t*>(&pixel);
  huge.bmp.pixelBytes = 4;
  sink.reports.clear();
  EXPECT_FALSE(imageViewShowPage(view, &huge, 0, false, true, &sink.sink));
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].code, image_view_code::pageTooLarge);
  EXPECT_EQ(state->pagePicture, before);
  EXPECT_EQ(state->pageWidth, 8u);
  InvalidateRect(view, nullptr, FALSE);
  EXPECT_EQ(capture(view).pixels, shownBefore.pixels);
  sink.reports.clear();
  EXPECT_EQ(createPagePicture(&pixel, pagePictureSideLimit + 1, 1, &sink.sink), nullptr);
  EXPECT_EQ(sink.count(image_view_code::pageTooLarge), 1);
}

}  // namespace

namespace {

// A stand-in for the main dialog: what the view passes up.
struct DialogLog {
  int forwarded = 0;
  LRESULT answer = 1;
  UINT lastMessage = 0;
  HWND focusRequest = nullptr;
};
DialogLog dialogLog;

LRESULT CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
      ++dialogLog.forwarded;
      dialogLog.lastMessage = message;
      return dialogLog.answer;
    case WM_NEXTDLGCTL:
      if (LOWORD(lParam)) dialogLog.focusRequest = reinterpret_cast<HWND>(wParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ImageViewInDialog, KeysAndOtherButtonsGoToTheDialogAndAClickAsksForTheFocus) {
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = dialogProcedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"ImageViewTestDialog";
  RegisterClassExW(&c);
  HWND dialog = CreateWindowExW(0, L"ImageViewTestDialog", L"", WS_POPUP, 0, 0, 80, 80, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!dialog) GTEST_SKIP() << "no window station (no display)";
  HWND view = CreateWindowExW(0, imageViewClassName, L"", WS_CHILD | WS_TABSTOP, 0, 0, 40, 40, dialog, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(view, nullptr);
  dialogLog = DialogLog{};
  const UINT forwarded[] = {WM_KEYDOWN, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDBLCLK};
  for (UINT m : forwarded) {
    EXPECT_EQ(SendMessageW(view, m, 0, 0), 0) << m;
    EXPECT_EQ(dialogLog.lastMessage, m);
  }
  EXPECT_EQ(dialogLog.forwarded, 4);
  dialogLog.answer = -1;  // as the main window answers a key it does not handle
  EXPECT_EQ(SendMessageW(view, WM_KEYDOWN, 'Q', 0), -1);
  EXPECT_EQ(SendMessageW(view, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(dialog), 0), LRESULT(MA_ACTIVATE));
  EXPECT_EQ(dialogLog.focusRequest, view);
  DestroyWindow(dialog);
}

}  // namespace
