// The PaletteView control inside a dialog on the test display: the grid's cells captured from
// its window, the tooltip's text, and palettes longer than the grid.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/viewer_image/view_test_support.h"
#include "viewer/palette_view.h"

using namespace view_test;

namespace {

// Hosts the palette control in a bare dialog and checks its layout, tooltip and entry limit
// through captured pixels and its state record. The dialog lives for the whole suite, while SetUp
// makes a fresh control for each test, so no palette or tooltip carries over. A test sets a
// palette, then either captures the window or sends mouse moves to a cell with hover(). Returning
// FALSE here leaves each message to the default dialog handling.
INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A modeless dialog from an in-memory template, so that dialog units mean what they mean in
// the main window.
HWND createDialog() {
  // A dialog template must start on a four-byte boundary. The zeroed buffer also gives no controls
  // and position 0, 0. Of its 32 words 28 are used: 9 for the header, 4 for menu, class, title and
  // point size, and 15 for the face name with its terminator.
  alignas(4) static WORD templateWords[32] = {};
  DLGTEMPLATE* t = reinterpret_cast<DLGTEMPLATE*>(templateWords);
  // DS_SETFONT makes the system read the point size and face name after the title. The font then
  // decides how many pixels a dialog unit has.
  t->style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t->cx = 300;
  t->cy = 150;
  // The header is packed to 18 bytes, so the variable part follows it directly, in the fixed order
  // menu, class, title, font.
  WORD* p = reinterpret_cast<WORD*>(t + 1);
  *p++ = 0;  // no menu
  *p++ = 0;  // the dialog class
  *p++ = 0;  // no title
  *p++ = 8;  // point size, then the face name
  for (const wchar_t* f = L"MS Shell Dlg 2"; *f; ++f) *p++ = WORD(*f);
  *p++ = 0;
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t, nullptr, quietDialog, 0);
}

class PaletteViewWindow : public ::testing::Test {
 protected:
  // One dialog for the suite: Wine without a window manager takes seconds to drop a window.
  static void SetUpTestSuite() {
    dialog = createDialog();
    // Size and position stay as they are; only the stacking order changes.
    if (dialog) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  static void TearDownTestSuite() {
    if (dialog) DestroyWindow(dialog);
    dialog = nullptr;
    pumpMessages();
  }
  void SetUp() override {
    if (!dialog) GTEST_SKIP() << "no window station (no display)";
    // The 10 by 10 size is provisional. The preferred size is asked of the window itself, so the
    // control must exist before it can be given its real size.
    view = CreateWindowExW(0, paletteViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, dialog,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    const SIZE size = paletteViewPreferredSize(view);
    SetWindowPos(view, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    state = paletteViewStateOf(view);
    ASSERT_NE(state, nullptr);
    paletteViewCellMetrics(view, &pitch, &swatch);
    pumpMessages();
  }
  void TearDown() override {
    // The check is needed because TearDown also runs when SetUp skipped or stopped before a view
    // was made.
    if (view) DestroyWindow(view);
    pumpMessages();
  }

  // The tooltip's current text.
  std::u16string tooltipText() {
    wchar_t buffer[128] = {};
    TTTOOLINFOW tool = {};
    // This size leaves out the structure's last field, which older versions of the common controls
    // do not accept.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tooltip finds a tool by its owner window and id together. Both are the view here and
    // must match how the control registered it, or the buffer stays empty.
    tool.hwnd = view;
    tool.uId = reinterpret_cast<UINT_PTR>(view);
    tool.lpszText = buffer;
    SendMessageW(state->tooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
  }
  bool tooltipShown() const { return state->tooltip && IsWindowVisible(state->tooltip); }
  void hover(uint32_t index) {
    // Aims at the middle of the cell in a grid 32 cells wide. Index 255 is column 31, row 7, which
    // at a pitch of 10 gives x 315 and y 75. The message is sent directly, so the real cursor does
    // not move.
    const int32_t x = int32_t(index % 32) * pitch + pitch / 2, y = int32_t(index / 32) * pitch + pitch / 2;
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }

  static inline HWND dialog = nullptr;
  HWND view = nullptr;
  PaletteViewState* state = nullptr;
  int32_t pitch = 0, swatch = 0;
};

TEST_F(PaletteViewWindow, CellsAreFiveDialogUnitsWithThreeUnitSwatches) {
  // Only the right edges matter, so both lengths are horizontal units, each a quarter of the
  // font's base width. With a base width of 8 pixels, five units are 10 pixels and three are 6.
  RECT five = {0, 0, 5, 0}, three = {0, 0, 3, 0};
  MapDialogRect(dialog, &five);
  MapDialogRect(dialog, &three);
  EXPECT_EQ(pitch, five.right);
  EXPECT_EQ(swatch, three.right);
  EXPECT_GT(pitch, swatch);
  RECT client;
  GetClientRect(view, &client);
  EXPECT_EQ(client.right, 32 * pitch) << "the preferred size holds the grid exactly";
  EXPECT_EQ(client.bottom, 8 * pitch);
  // Zero claims no keys, so the arrow keys and Tab stay with the dialog.
  EXPECT_EQ(SendMessageW(view, WM_GETDLGCODE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(view, WM_KEYDOWN, VK_DOWN, 0), -1) << "passed to the dialog, which handles nothing here";
  EXPECT_EQ(SendMessageW(view, WM_LBUTTONDOWN, 0, 0), -1);
}

// Sixteen colours fill the first half of the first row; the other 240 cells show the background.
TEST_F(PaletteViewWindow, SixteenColoursFillHalfTheFirstRow) {
  uint32_t colours[16];
  // Red rises and green falls by 15 per entry, so no two swatches look alike and a misplaced one
  // is noticed. Entry 1 is 0xFF0FF033.
  for (uint32_t i = 0; i < 16; ++i) colours[i] = 0xFF000000u | (i * 15) << 16 | (255 - i * 15) << 8 | 0x33;
  colours[5] = 0x40102030u;  // translucent: the swatch shows the colour itself
  paletteViewSetPalette(view, colours, 16);
  EXPECT_EQ(state->entryCount, 16);
  ASSERT_NE(state->palettePicture, nullptr);
  EXPECT_EQ(state->pictureWidth, 32 * pitch);
  EXPECT_EQ(state->pictureHeight, 8 * pitch);
  const Picture shown = capture(view);
  const uint32_t face = systemRgb(COLOR_3DFACE);
  // A pitch of 10 and a swatch of 6 give an inset of 2. The swatch then covers pixels 2 to 7 of
  // the cell, and pixel 8 is background again.
  const int32_t inset = (pitch - swatch) / 2;
  for (uint32_t i = 0; i < 256; ++i) {
    const int32_t left = int32_t(i % 32) * pitch, top = int32_t(i / 32) * pitch;
    // The mask drops the alpha, so entry 5 is expected as plain 0x102030, not blended with the
    // background.
    const uint32_t want = i < 16 ? colours[i] & 0xFFFFFF : face;
    EXPECT_EQ(shown.at(left + inset, top + inset), want) << "cell " << i;
    EXPECT_EQ(shown.at(left + inset + swatch - 1, top + inset + swatch - 1), want) << "cell " << i;
    // With a pitch only one pixel larger than the swatch the inset is 0, and the cell's corner
    // already belongs to the swatch.
    if (inset > 0) EXPECT_EQ(shown.at(left, top), face) << "the cell's margin, cell " << i;
    EXPECT_EQ(shown.at(left + inset + swatch, top + inset + swatch), face) << "past the swatch, cell " << i;
  }
}

TEST_F(PaletteViewWindow, TooltipNamesTheColourAndItsAlphaBelow255) {
  // Entry 3 splits into alpha 0x80 = 128, red 0x0A = 10, green 0x14 = 20 and blue 0x1E = 30, the
  // numbers its text must name.
  const uint32_t colours[] = {0xFF000000u, 0xFFFF8001u, 0x00000000u, 0x800A141Eu};
  paletteViewSetPalette(view, colours, 4);
  ASSERT_NE(state->tooltip, nullptr) << "made with the first palette";
  EXPECT_FALSE(tooltipShown());
  hover(3);
  EXPECT_TRUE(tooltipShown());
  EXPECT_EQ(tooltipText(), u"Color 3: R 10: G 20: B 30 / C 128");
  hover(1);
  EXPECT_EQ(tooltipText(), u"Color 1: R 255: G 128: B 1") << "an opaque entry names no alpha";
  hover(2);
  EXPECT_EQ(tooltipText(), u"Color 2: R 0: G 0: B 0 / C 0");
  hover(4);
  EXPECT_FALSE(tooltipShown()) << "a cell past the entries hides it";
  hover(3);
  EXPECT_TRUE(tooltipShown());
  SendMessageW(view, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(tooltipShown());
  // A request for the leave message is used up when that message arrives. The flag must fall back
  // to 0 so that the next move can ask again.
  EXPECT_EQ(state->trackingMouseLeave, 0);
  SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(40 * pitch, 0));
  EXPECT_FALSE(tooltipShown()) << "right of the grid is no cell of the next row";
}

TEST_F(PaletteViewWindow, TooltipTextTable) {
  struct Case {
    uint32_t index, entry;
    const char16_t* text;
  };
  const Case cases[] = {{0, 0xFF000000u, u"Color 0: R 0: G 0: B 0"},
                        {255, 0xFEFFFFFFu, u"Color 255: R 255: G 255: B 255 / C 254"},
                        {17, 0x7F010203u, u"Color 17: R 1: G 2: B 3 / C 127"}};
  for (const Case& c : cases) {
    char16_t text[80];
    const uint32_t units = paletteEntryText(c.index, c.entry, text, 80);
    EXPECT_EQ(std::u16string(text), c.text);
    // The returned count leaves out the terminator: "Color 0: R 0: G 0: B 0" gives 22.
    EXPECT_EQ(units, std::u16string(c.text).size());
  }
  char16_t small[8];
  // The count is of the units written, not of the length the whole text would need: 8 units hold 7
  // characters and the terminator.
  EXPECT_EQ(paletteEntryText(3, 0x800A141Eu, small, 8), 7u);
  EXPECT_EQ(std::u16string(small), u"Color 3") << "cut to the buffer, terminated";
}

// A palette of up to 65,535 colours (an IFF palette page) shows its first 256 and the record
// holds no more.
TEST_F(PaletteViewWindow, LongPalettesShowTheirFirst256) {
  std::vector<uint32_t> colours(65535);
  // The index is the colour, so entry 255 is pure blue and any entry taken from the wrong place
  // shows a different value.
  for (uint32_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | i;
  const uint8_t trackingBefore = state->trackingMouseLeave;
  paletteViewSetPalette(view, colours.data(), uint32_t(colours.size()));
  EXPECT_EQ(state->entryCount, 256);
  EXPECT_EQ(state->entries[255], colours[255]);
  EXPECT_EQ(state->trackingMouseLeave, trackingBefore) << "nothing written past the entries";
  hover(255);
  EXPECT_EQ(tooltipText(), u"Color 255: R 0: G 0: B 255");
  const Picture shown = capture(view);
  const int32_t inset = (pitch - swatch) / 2;
  EXPECT_EQ(shown.at(31 * pitch + inset, 7 * pitch + inset), 0x0000FFu);
}

// An IFF file that holds only a palette: its page has as many palette entries as the CMAP.
TEST_F(PaletteViewWindow, PalettePageOfAnIffFile) {
  Bytes cmap;
  for (uint32_t i = 0; i < 1000; ++i) {
    // Red is the low byte of the index, green the high byte and blue 7. Entry 255 becomes
    // 0xFFFF0007 once it is made opaque.
    put8(cmap, i);
    put8(cmap, i >> 8);
    put8(cmap, 7);
  }
  // IFF lengths are stored high byte first. The 3000 bytes of the CMAP are written as 00 00 0B B8.
  auto be32 = [](Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  };
  Bytes bmhd(20, 0);  // width, height and planes 0: a palette-only picture
  Bytes body = {'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D'};
  be32(body, 20);
  body.insert(body.end(), bmhd.begin(), bmhd.end());
  body.insert(body.end(), {'C', 'M', 'A', 'P'});
  be32(body, uint32_t(cmap.size()));
  body.insert(body.end(), cmap.begin(), cmap.end());
  Bytes file = {'F', 'O', 'R', 'M'};
  // The FORM length counts the type ILBM and both chunks with their headers: 4 + 28 + 3008 = 3040.
  // Both chunk lengths are even, so no pad byte is needed.
  be32(file, uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  LoadedImage image(file);
  ASSERT_TRUE(image.loaded);
  // The page itself reports all 1000 entries; the cut to 256 happens in the view.
  ASSERT_EQ(imagePageInfo(&image.record, 0).paletteSize, 1000);
  paletteViewShowPagePalette(view, &image.record, 0);
  EXPECT_EQ(state->entryCount, 256);
  EXPECT_EQ(state->entries[0], 0xFF000007u);
  EXPECT_EQ(state->entries[255], 0xFFFF0007u);
  // A page without a palette empties the view.
  LoadedImage opaque(bmp32(1, 1, {0xFF010203u}));
  paletteViewShowPagePalette(view, &opaque.record, 0);
  EXPECT_EQ(state->entryCount, 0);
  EXPECT_EQ(state->palettePicture, nullptr);
}

TEST_F(PaletteViewWindow, EmptyPaletteShowsOnlyTheBackground) {
  const uint32_t one = 0xFF00FF00u;
  // A palette is set and hovered first, so that there is a picture and a visible tooltip for the
  // empty palette to remove.
  paletteViewSetPalette(view, &one, 1);
  hover(0);
  EXPECT_TRUE(tooltipShown());
  paletteViewSetPalette(view, nullptr, 0);
  EXPECT_FALSE(tooltipShown()) << "a new palette hides the tooltip";
  EXPECT_EQ(state->palettePicture, nullptr);
  hover(0);
  EXPECT_FALSE(tooltipShown()) << "no picture, no tooltip";
  const Picture shown = capture(view);
  // ASSERT ends the test at the first wrong pixel instead of reporting each one.
  for (uint32_t v : shown.pixels) ASSERT_EQ(v, systemRgb(COLOR_3DFACE));
}

}  // namespace
