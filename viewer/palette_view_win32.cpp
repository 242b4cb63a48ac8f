/*
 * Draws a palette as a grid of colour squares and names the colour under the mouse in a tracking
 * tooltip. The window's state is allocated in WM_CREATE, reached through GWLP_USERDATA and freed
 * in WM_NCDESTROY. Setting a palette copies its entries and renders the grid once into a memory
 * DC; painting only copies that picture, and mouse moves use the same cell pitch to find the
 * entry. Keys and mouse buttons are passed on to the parent window, whose answer decides the
 * result.
 */
#include "viewer/palette_view.h"

#include <commctrl.h>
#include <windowsx.h>

#include "foundation/memory.h"
#include "foundation/numeric.h"
#include "formats/images/image_model.h"

namespace {

// Both writers stop one unit short of capacity and cut the text there; the caller writes the
// terminator into the unit left over.
struct TextWriter {
  char16_t* out;
  uint32_t capacity;
  uint32_t length = 0;
  void text(const char* s) {
    for (; *s && length + 1 < capacity; ++s) out[length++] = char16_t(*s);
  }
  void number(uint32_t value) {
    char16_t digits[12];
    const char16_t* end = formatDecimal(value, digits);
    for (const char16_t* d = digits; d < end && length + 1 < capacity; ++d) out[length++] = *d;
  }
};

// The window and uId together identify the tool, so each tooltip message has to build it the same
// way. TTF_TRACK means that the tip shows only on TTM_TRACKACTIVATE, and TTF_ABSOLUTE that it
// appears exactly where TTM_TRACKPOSITION puts it.
TTTOOLINFOW toolOf(HWND view) {
  TTTOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
  tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = view;
  tool.uId = reinterpret_cast<UINT_PTR>(view);
  return tool;
}

void hideTooltip(PaletteViewState* s) {
  if (!s->tooltip) return;
  TTTOOLINFOW tool = toolOf(s->window);
  SendMessageW(s->tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

// Made once, for the first palette that is not empty, and kept for later ones. If it fails the
// grid still works, because hideTooltip and onMouseMove test for a null tooltip.
bool createTooltip(PaletteViewState* s) {
  if (s->tooltip) return true;
  s->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, s->window, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (!s->tooltip) return false;
  TTTOOLINFOW tool = toolOf(s->window);
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(s->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return true;
}

void deletePicture(PaletteViewState* s) {
  if (!s->palettePicture) return;
  // The DC is the only holder of the bitmap's handle, so it is fetched before the DC goes. The
  // bitmap is deleted last, because GDI does not delete one that is still selected into a DC.
  HGDIOBJ section = GetCurrentObject(s->palettePicture, OBJ_BITMAP);
  DeleteDC(s->palettePicture);
  if (section) DeleteObject(section);
  s->palettePicture = nullptr;
  s->pictureWidth = s->pictureHeight = 0;
}

// The grid: 32 × 8 cells of the 3D-face colour, entry i an s × s square in the middle of
// cell (i mod 32, i / 32).
HDC renderPicture(const PaletteViewState* s, int32_t pitch, int32_t swatch) {
  const int32_t width = pitch * int32_t(paletteViewColumns), height = pitch * int32_t(paletteViewRows);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return nullptr;
  HDC picture = CreateCompatibleDC(nullptr);
  if (!picture) {
    DeleteObject(section);
    return nullptr;
  }
  SelectObject(picture, section);
  // GDI may batch its calls; they must be finished before the section's memory is written
  // directly.
  GdiFlush();
  uint32_t* pixels = static_cast<uint32_t*>(bits);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const uint32_t background = displayFromRgb(GetRValue(face), GetGValue(face), GetBValue(face));
  for (int64_t i = 0; i < int64_t(width) * height; ++i) pixels[i] = background;
  // Relies on 1 <= swatch <= pitch from paletteViewCellMetrics: a larger swatch would make the
  // inset negative and write outside the bitmap.
  const int32_t inset = (pitch - swatch) / 2;
  for (uint32_t i = 0; i < s->entryCount; ++i) {
    const int32_t left = int32_t(i % paletteViewColumns) * pitch + inset;
    const int32_t top = int32_t(i / paletteViewColumns) * pitch + inset;
    // Squares are drawn opaque; the entry keeps its own alpha for the tooltip.
    const uint32_t colour = s->entries[i] | 0xFF000000u;
    for (int32_t y = top; y < top + swatch; ++y)
      for (int32_t x = left; x < left + swatch; ++x) pixels[int64_t(y) * width + x] = colour;
  }
  return picture;
}

void onPaint(PaletteViewState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s->window, &ps);
  RECT client;
  GetClientRect(s->window, &client);
  const HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
  if (s->palettePicture) {
    BitBlt(dc, 0, 0, s->pictureWidth, s->pictureHeight, s->palettePicture, 0, 0, SRCCOPY);
    // Taking the picture out of the clip region lets the fill touch only the rest of the client
    // area, so the grid does not flicker.
    ExcludeClipRect(dc, 0, 0, s->pictureWidth, s->pictureHeight);
  }
  FillRect(dc, &client, face);
  EndPaint(s->window, &ps);
}

void onMouseMove(PaletteViewState* s, int32_t x, int32_t y) {
  // Windows can send WM_MOUSEMOVE without any movement, so a repeated position is ignored.
  if (!s->palettePicture || !s->tooltip || (x == s->lastHoverX && y == s->lastHoverY)) return;
  const int32_t c = s->cellPitch;
  // Negative coordinates are tested first because division truncates towards zero: -3 / 10 would
  // land in column 0.
  const int32_t column = x >= 0 ? x / c : -1, row = y >= 0 ? y / c : -1;
  const bool inGrid = column >= 0 && column < int32_t(paletteViewColumns) && row >= 0 && row < int32_t(paletteViewRows);
  // With pitch 10 the point (25, 13) is column 2, row 1, index 34. Outside the grid the index is
  // 256, never below entryCount, so the next test covers both that and the unused cells.
  const uint32_t index = inGrid ? uint32_t(row) * paletteViewColumns + uint32_t(column) : paletteViewCells;
  if (index >= s->entryCount) {
    hideTooltip(s);
    return;
  }
  char16_t text[80];
  paletteEntryText(index, s->entries[index], text, 80);
  TTTOOLINFOW tool = toolOf(s->window);
  tool.lpszText = reinterpret_cast<wchar_t*>(text);
  SendMessageW(s->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  POINT at = {x, y};
  ClientToScreen(s->window, &at);
  // Moves the tip up and to the left of the pointer: for a 32 × 32 cursor by 32 and 21 pixels.
  at.x -= GetSystemMetrics(SM_CXCURSOR);
  at.y -= GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
  SendMessageW(s->tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(s->tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  s->lastHoverX = x;
  s->lastHoverY = y;
  // A request yields a single WM_MOUSELEAVE, whose handler clears the flag so that the next move
  // asks again.
  if (!s->trackingMouseLeave) {
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, s->window, 0};
    if (TrackMouseEvent(&track)) s->trackingMouseLeave = 1;
  }
}

bool onCreate(HWND window) {
  PaletteViewState* s = static_cast<PaletteViewState*>(processAllocateZeroed(sizeof(PaletteViewState)));
  if (!s) return false;
  s->window = window;
  s->lastHoverX = s->lastHoverY = -1;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
  return true;
}

}  // namespace

// Null before WM_CREATE has stored the state and after WM_NCDESTROY, so callers must test it.
PaletteViewState* paletteViewStateOf(HWND view) {
  return reinterpret_cast<PaletteViewState*>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

// Entry 0x80FF8000 at index 5 gives "Color 5: R 255: G 128: B 0 / C 128". With capacity 0 nothing
// is written, not even the terminator.
uint32_t paletteEntryText(uint32_t index, uint32_t entry, char16_t* out, uint32_t capacity) {
  if (!capacity) return 0;
  TextWriter w{out, capacity};
  w.text("Color ");
  w.number(index);
  w.text(": R ");
  w.number(entry >> 16 & 255);
  w.text(": G ");
  w.number(entry >> 8 & 255);
  w.text(": B ");
  w.number(entry & 255);
  if (entry >> 24 < 255) {
    w.text(" / C ");
    w.number(entry >> 24);
  }
  out[w.length] = 0;
  return w.length;
}

void paletteViewCellMetrics(HWND view, int32_t* pitch, int32_t* swatch) {
  RECT cell = {0, 0, 5, 0}, square = {0, 0, 3, 0};  // horizontal dialog units
  HWND dialog = view ? GetParent(view) : nullptr;
  if (dialog && MapDialogRect(dialog, &cell) && MapDialogRect(dialog, &square)) {
    *pitch = cell.right;
    *swatch = square.right;
  } else {  // not inside a dialog: the system font's units
    // Four horizontal units make one base unit: a base of 8 gives pitch 10 and swatch 6.
    const int base = LOWORD(GetDialogBaseUnits());
    *pitch = MulDiv(5, base, 4);
    *swatch = MulDiv(3, base, 4);
  }
  // In this order the limits leave 1 <= swatch <= pitch, on which renderPicture and the division
  // in onMouseMove depend.
  if (*pitch < 1) *pitch = 1;
  if (*swatch > *pitch) *swatch = *pitch;
  if (*swatch < 1) *swatch = 1;
}

// The old tip and picture go first, as they show the old entries. The new entries are copied, so
// the caller may free its array at once. If rendering fails, the view paints as empty and ignores
// the mouse.
void paletteViewSetPalette(HWND view, const uint32_t* entries, uint32_t count) {
  PaletteViewState* s = paletteViewStateOf(view);
  if (!s) return;
  hideTooltip(s);
  deletePicture(s);
  const uint32_t shown = count < paletteViewCells ? count : paletteViewCells;  // the grid's cells
  s->entryCount = uint16_t(entries ? shown : 0);
  if (s->entryCount) byteCopy(s->entries, entries, uint64_t(s->entryCount) * 4);
  s->lastHoverX = s->lastHoverY = -1;
  if (s->entryCount) {
    createTooltip(s);
    int32_t pitch = 0, swatch = 0;
    paletteViewCellMetrics(view, &pitch, &swatch);
    s->cellPitch = int16_t(pitch);
    s->palettePicture = renderPicture(s, pitch, swatch);
    if (s->palettePicture) {
      s->pictureWidth = uint16_t(pitch * int32_t(paletteViewColumns));
      s->pictureHeight = uint16_t(pitch * int32_t(paletteViewRows));
    }
  }
  InvalidateRect(view, nullptr, FALSE);
}

void paletteViewShowPagePalette(HWND view, const ImageRecord* image, uint32_t page) {
  const ImagePageInfo info = image && page < imagePageCount(image) ? imagePageInfo(image, page) : ImagePageInfo{};
  // Sized for the page's whole palette, though at most 256 entries are shown. If the allocation
  // fails, the view is emptied.
  uint32_t* entries = info.paletteSize ? static_cast<uint32_t*>(processAllocateZeroed(uint64_t(info.paletteSize) * 4))
                                       : nullptr;
  if (entries) imagePagePalette(image, page, entries, info.paletteSize);
  paletteViewSetPalette(view, entries, entries ? info.paletteSize : 0);
  processFree(entries);
}

SIZE paletteViewPreferredSize(HWND view) {
  int32_t pitch = 0, swatch = 0;
  paletteViewCellMetrics(view, &pitch, &swatch);
  RECT r = {0, 0, pitch * int32_t(paletteViewColumns), pitch * int32_t(paletteViewRows)};
  // Adds the border that the view's current styles call for; without a view the size is the bare
  // grid.
  if (view) AdjustWindowRectEx(&r, DWORD(GetWindowLongW(view, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(view, GWL_EXSTYLE)));
  return SIZE{r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK paletteViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return onCreate(window) ? 0 : -1;
  PaletteViewState* s = paletteViewStateOf(window);
  // Messages that come before WM_CREATE or after the state is freed get the default handling.
  if (!s) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      if (s->tooltip) DestroyWindow(s->tooltip);
      s->tooltip = nullptr;
      return 0;
    case WM_NCDESTROY:
      deletePicture(s);
      processFree(s);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT: onPaint(s); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_MOUSEACTIVATE:
      // WM_NEXTDLGCTL rather than SetFocus, so that the dialog also keeps its default button up to
      // date.
      if (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP)
        SendMessageW(GetParent(window), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
      return MA_ACTIVATE;
    case WM_GETDLGCODE: return 0;
    case WM_MOUSEMOVE: onMouseMove(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSELEAVE:
      hideTooltip(s);
      s->trackingMouseLeave = 0;
      return 0;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      // The parent's answer above 0 means handled. Mouse positions in lParam stay relative to this
      // view, not to the parent.
      return SendMessageW(GetParent(window), message, wParam, lParam) > 0 ? 0 : -1;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool registerPaletteViewClass(HINSTANCE instance) {
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = paletteViewProcedure;
  c.hInstance = instance;
  c.lpszClassName = paletteViewClassName;
  return RegisterClassExW(&c) != 0;
}
