// The ImageView control (Windows only): one page of the current image at a power-of-two zoom,
// composed over the window background, dragged with the left button and zoomed with the wheel.
// The main window prepares each page (image_view_page.h) and hands the picture over.
#pragma once
#include <windows.h>

#include <cstdint>

// Fields in their documented order; naturally aligned, since nothing outside the process
// ever reads the record.
struct ImageViewState {
  HWND window;
  HDC pagePicture;  // memory DC holding a device-compatible bitmap of the page, or null
  uint32_t pageWidth, pageHeight;
  uint8_t zoomLevel;  // z in 1 … 5: one page pixel covers 2^(4 − z) screen pixels
  uint8_t dragging;
  uint8_t invertWheel;
  int32_t lastX, lastY;
  int32_t offsetX, offsetY;  // sixteenths of a page pixel; the page's corner is at (−offset >> z)
  int32_t viewWidth, viewHeight;
};

inline constexpr wchar_t imageViewClassName[] = L"ImageView";
inline constexpr uint8_t imageViewInitialZoom = 4;  // 100 %
inline constexpr uint8_t imageViewMinZoom = 1;      // 800 %
inline constexpr uint8_t imageViewMaxZoom = 5;      // 50 %
// At least this many sixteenths (32 page pixels) of the page stay inside the view on each side.
inline constexpr int64_t imageViewMargin = 512;

LRESULT CALLBACK imageViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// No class styles, no cursor, no background brush.
bool registerImageViewClass(HINSTANCE instance);
ImageViewState* imageViewStateOf(HWND view);

// Installs a page picture (the view owns it from now on and deletes the one before). With
// `firstPage` the zoom returns to 100 % and the page is centred. Then clamps and invalidates.
void imageViewSetPage(HWND view, HDC picture, uint32_t width, uint32_t height, bool firstPage);
void imageViewSetInvertWheel(HWND view, bool invert);

// The rules behind the messages, on the state alone.
void imageViewClampOffsets(ImageViewState* s);
// Zoom by one step at client point (mx, my); the page point under it stays where it is.
void imageViewZoomAt(ImageViewState* s, int32_t mx, int32_t my, int32_t wheelDelta);
