/*
 * Shows one page of an image in a child window that can be dragged and zoomed. Offsets are in
 * sixteenths of a page pixel and a client pixel covers 2^zoomLevel of them, so level 4 is 100 %
 * and level 3 is 200 %. Mouse, size and page changes compute an offset, pass it through the clamp
 * and scroll or invalidate the window; painting then derives the visible page pixels from that
 * state. The state lives in the window's user data from WM_CREATE to WM_NCDESTROY.
 */
#include "viewer/image_view.h"

#include <windowsx.h>

#include "foundation/memory.h"
#include "viewer/image_view_page.h"

namespace {

// One axis of the clamp, in sixteenths: `extent` the page, `view` the client area.
int32_t clampAxis(int64_t offset, int64_t extent, int64_t view) {
  // Keeps at least the margin of the page in view: this branch catches a page too far left or up,
  // the next one too far right or down. With margin 160, extent 1600 and view 3200 the offset
  // stays within −3040 to 1440.
  if (extent - offset < imageViewMargin) offset = extent - imageViewMargin;
  else if (-offset > view - imageViewMargin) offset = imageViewMargin - view;
  return int32_t(offset);  // within [margin − view, extent − margin], both 32-bit
}

void setClampedOffsets(ImageViewState* s, int64_t offsetX, int64_t offsetY) {
  const uint32_t z = s->zoomLevel;
  s->offsetX = clampAxis(offsetX, 16 * int64_t(s->pageWidth), int64_t(s->viewWidth) << z);
  s->offsetY = clampAxis(offsetY, 16 * int64_t(s->pageHeight), int64_t(s->viewHeight) << z);
}

// Client coordinate of the edge before page pixel k.
int64_t edgeOf(int64_t k, int32_t offset, uint32_t z) { return (16 * k - offset) >> z; }

// The page pixels [first, last) that reach into a view of `view` client pixels. At 50 % a
// screen pixel covers two page pixels, so the range starts on an even pixel: the clipped
// stretch then samples the same pixels as one of the whole page would.
struct Span {
  int64_t first, last;
};
Span visibleSpan(int32_t offset, uint32_t pageSize, int32_t view, uint32_t z) {
  const int64_t step = z > 4 ? 2 : 1;
  // Offset 40 at level 4 in a view of 100 gives first 2 and last (40 + 1600 + 15) / 16 = 103;
  // their edges fall on client −1 and 100, so the span covers the view.
  int64_t first = offset > 0 ? offset / 16 : 0;
  first -= first % step;
  int64_t last = (int64_t(offset) + (int64_t(view) << z) + 15) / 16;
  last += (step - last % step) % step;
  // The end may lie past the page, and a page wholly outside the view may leave first above last;
  // both become a valid, possibly empty, span.
  if (last > pageSize) last = pageSize;
  if (first > last) first = last;
  return {first, last};
}

void onPaint(ImageViewState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s->window, &ps);
  RECT client;
  GetClientRect(s->window, &client);
  const HBRUSH background = GetSysColorBrush(COLOR_APPWORKSPACE);
  const uint32_t z = s->zoomLevel;
  const Span xs = visibleSpan(s->offsetX, s->pageWidth, s->viewWidth, z);
  const Span ys = visibleSpan(s->offsetY, s->pageHeight, s->viewHeight, z);
  if (!s->pagePicture || xs.first == xs.last || ys.first == ys.last) {
    FillRect(dc, &client, background);
    EndPaint(s->window, &ps);
    return;
  }
  const int32_t left = int32_t(edgeOf(xs.first, s->offsetX, z)), right = int32_t(edgeOf(xs.last, s->offsetX, z));
  const int32_t top = int32_t(edgeOf(ys.first, s->offsetY, z)), bottom = int32_t(edgeOf(ys.last, s->offsetY, z));
  const int saved = SaveDC(dc);
  // The background is filled around the picture, not beneath it, which avoids flicker. The clip
  // must be restored before the blit, or the picture itself would be cut away.
  ExcludeClipRect(dc, left, top, right, bottom);
  FillRect(dc, &client, background);
  RestoreDC(dc, saved);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, left, top, right - left, bottom - top, s->pagePicture, int32_t(xs.first), int32_t(ys.first),
             int32_t(xs.last - xs.first), int32_t(ys.last - ys.first), SRCCOPY);
  EndPaint(s->window, &ps);
}

void endDrag(ImageViewState* s) {
  if (!s->dragging) return;
  ReleaseCapture();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  s->dragging = 0;
}

void onMouseMove(ImageViewState* s, int32_t x, int32_t y) {
  if (!s->pagePicture || !s->dragging || (x == s->lastX && y == s->lastY)) return;
  const uint32_t z = s->zoomLevel;
  const int32_t oldX = s->offsetX, oldY = s->offsetY;
  // The page follows the mouse: 10 pixels to the right at level 4 lower offsetX by 160.
  setClampedOffsets(s, oldX - (int64_t(x - s->lastX) << z), oldY - (int64_t(y - s->lastY) << z));
  // The page's corner sits at (−offset) >> z: move what is on screen by the change of that.
  const int32_t dx = int32_t(((-int64_t(s->offsetX)) >> z) - ((-int64_t(oldX)) >> z));
  const int32_t dy = int32_t(((-int64_t(s->offsetY)) >> z) - ((-int64_t(oldY)) >> z));
  if (dx || dy) ScrollWindowEx(s->window, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
  // Stored even when the clamp held the page back, so the page moves again as soon as the mouse
  // turns round.
  s->lastX = x;
  s->lastY = y;
}

void onMouseWheel(ImageViewState* s, WPARAM wParam, LPARAM lParam) {
  POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
  ScreenToClient(s->window, &p);
  imageViewZoomAt(s, p.x, p.y, GET_WHEEL_DELTA_WPARAM(wParam));
  InvalidateRect(s->window, nullptr, FALSE);
}

bool onCreate(HWND window) {
  ImageViewState* s = static_cast<ImageViewState*>(processAllocateZeroed(sizeof(ImageViewState)));
  if (!s) return false;
  s->window = window;
  s->zoomLevel = imageViewInitialZoom;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
  return true;
}

// The dialog answers a positive result for what it handled (the main window: 1, else −1).
LRESULT toParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(GetParent(window), message, wParam, lParam) > 0 ? 0 : -1;
}

}  // namespace

ImageViewState* imageViewStateOf(HWND view) {
  return reinterpret_cast<ImageViewState*>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

void imageViewClampOffsets(ImageViewState* s) { setClampedOffsets(s, s->offsetX, s->offsetY); }

// Changes the zoom by at most one level per call, whatever the size of the delta, and leaves the
// repaint to the caller.
void imageViewZoomAt(ImageViewState* s, int32_t mx, int32_t my, int32_t wheelDelta) {
  const int32_t d = s->invertWheel ? wheelDelta : -wheelDelta;
  uint32_t z = s->zoomLevel;
  // The page point under the mouse; the distances to it are exact multiples of 2^z.
  const int64_t px = (int64_t(mx) << z) + s->offsetX, py = (int64_t(my) << z) + s->offsetY;
  // With mx 100, level 4 and offset 0 the point is 1600 and dx is −1600. Zooming in halves dx, so
  // the new offset is 800, and (100 << 3) + 800 is 1600 again. At a zoom limit the offset is
  // merely clamped again.
  int64_t dx = s->offsetX - px, dy = s->offsetY - py;
  if (d < 0 && z > imageViewMinZoom) {
    --z;
    dx /= 2;
    dy /= 2;
  } else if (d >= 0 && z < imageViewMaxZoom) {
    ++z;
    dx *= 2;
    dy *= 2;
  }
  s->zoomLevel = uint8_t(z);
  setClampedOffsets(s, px + dx, py + dy);
}

// Takes over `picture`: it is deleted at once if the view has no state, otherwise when another
// picture replaces it or the window goes. A page that is not the first keeps zoom and position,
// clamped to its own size.
void imageViewSetPage(HWND view, HDC picture, uint32_t width, uint32_t height, bool firstPage) {
  ImageViewState* s = imageViewStateOf(view);
  if (!s) {
    deletePagePicture(picture);
    return;
  }
  HDC previous = s->pagePicture;
  s->pagePicture = picture;
  s->pageWidth = width;
  s->pageHeight = height;
  if (previous && previous != picture) deletePagePicture(previous);
  int64_t offsetX = s->offsetX, offsetY = s->offsetY;
  if (firstPage) {
    s->zoomLevel = imageViewInitialZoom;
    // A page 640 wide in a view 800 wide gets (320 − 400) · 16 = −1280, which leaves 80 client
    // pixels on the left at level 4.
    offsetX = (int64_t(width / 2) - s->viewWidth / 2) * 16;
    offsetY = (int64_t(height / 2) - s->viewHeight / 2) * 16;
  }
  setClampedOffsets(s, offsetX, offsetY);
  InvalidateRect(view, nullptr, FALSE);
}

void imageViewSetInvertWheel(HWND view, bool invert) {
  if (ImageViewState* s = imageViewStateOf(view)) s->invertWheel = invert ? 1 : 0;
}

LRESULT CALLBACK imageViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return onCreate(window) ? 0 : -1;
  ImageViewState* s = imageViewStateOf(window);
  if (!s) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      deletePagePicture(s->pagePicture);
      processFree(s);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT: onPaint(s); return 0;
    case WM_SIZE:
      s->viewWidth = LOWORD(lParam);
      s->viewHeight = HIWORD(lParam);
      imageViewClampOffsets(s);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS: endDrag(s); return 0;
    case WM_MOUSEACTIVATE:
      if (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP)
        SendMessageW(GetParent(window), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
      return MA_ACTIVATE;
    // Makes the dialog's keyboard handling leave the arrow keys to the view, which hands them to
    // its parent through toParent.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN:
      s->lastX = GET_X_LPARAM(lParam);
      s->lastY = GET_Y_LPARAM(lParam);
      // The capture brings moves and the release from outside the window too; their coordinates
      // may be negative, hence the signed macros.
      SetCapture(window);
      s->dragging = 1;
      SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
      return 0;
    case WM_LBUTTONUP: endDrag(s); return 0;
    case WM_MOUSEMOVE: onMouseMove(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEWHEEL: onMouseWheel(s, wParam, lParam); return 0;
    case WM_KEYDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return toParent(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool registerImageViewClass(HINSTANCE instance) {
  // No background brush is set, so Windows erases nothing and onPaint has to cover the whole
  // client area.
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = imageViewProcedure;
  c.hInstance = instance;
  c.lpszClassName = imageViewClassName;
  return RegisterClassExW(&c) != 0;
}
