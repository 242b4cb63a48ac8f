// The PaletteView control (Windows only): the current page's palette as a grid of 32 × 8
// colour cells, with a tooltip that names the colour under the mouse.
#pragma once
#include <windows.h>

#include <cstdint>

#include "formats/images/image.h"

inline constexpr uint32_t paletteViewColumns = 32, paletteViewRows = 8;
inline constexpr uint32_t paletteViewCells = paletteViewColumns * paletteViewRows;

// Fields in their documented order; naturally aligned.
struct PaletteViewState {
  HWND window;
  HDC palettePicture;  // memory DC with the rendered grid (a top-down 32-bit DIB section), or null
  uint16_t pictureWidth, pictureHeight;
  uint16_t entryCount;  // entries shown: at most paletteViewCells
  int16_t cellPitch;    // pixels
  HWND tooltip;
  uint32_t entries[paletteViewCells];  // display pixels: blue, green, red, alpha
  int32_t lastHoverX, lastHoverY;
  uint8_t trackingMouseLeave;
};

inline constexpr wchar_t paletteViewClassName[] = L"PaletteView";

LRESULT CALLBACK paletteViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// No class styles, no cursor, no background brush.
bool registerPaletteViewClass(HINSTANCE instance);
PaletteViewState* paletteViewStateOf(HWND view);

// Shows the first min(count, 256) entries (a palette may hold up to 65,535); 0 empties the view.
void paletteViewSetPalette(HWND view, const uint32_t* entries, uint32_t count);
// The palette of an image page, or nothing when the page has none.
void paletteViewShowPagePalette(HWND view, const ImageRecord* image, uint32_t page);
// The window size (border included) that shows the whole grid.
SIZE paletteViewPreferredSize(HWND view);
// Cell pitch and swatch size in pixels: 5 and 3 horizontal dialog units of the parent dialog.
void paletteViewCellMetrics(HWND view, int32_t* pitch, int32_t* swatch);
// The tooltip text of an entry: "Color i: R r: G g: B b", then " / C a" when a < 255; returns
// the units written (at most capacity − 1) and terminates the text.
uint32_t paletteEntryText(uint32_t index, uint32_t entry, char16_t* out, uint32_t capacity);
