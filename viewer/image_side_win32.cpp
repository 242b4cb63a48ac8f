// Placeholders of the image side (image_side.h) that keep the main window whole until the
// image view, palette view, settings, clipboard and export have their own files: the two
// classes exist and paint their background, the rest does nothing.
#include "viewer/image_side.h"

#include "viewer/main_window.h"

namespace {
LRESULT CALLBACK plainViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerPlainClass(HINSTANCE instance, const wchar_t* name) {
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = plainViewProcedure;
  c.hInstance = instance;
  c.lpszClassName = name;
  return RegisterClassExW(&c) != 0;
}
}  // namespace

bool registerImageViewClass(HINSTANCE instance) { return registerPlainClass(instance, imageViewClassName); }
bool registerPaletteViewClass(HINSTANCE instance) { return registerPlainClass(instance, paletteViewClassName); }

SIZE paletteViewPreferredSize(HWND paletteView) {
  RECT cell = {0, 0, 5, 5};
  MapDialogRect(GetParent(paletteView), &cell);
  return SIZE{32 * cell.right, 8 * cell.right};
}

void imageViewSetInvertWheel(HWND, bool) {}
bool showImagePage(MainWindowState*, uint32_t, bool) { return false; }
void clearPaletteView(MainWindowState*) {}
void openSettings(MainWindowState*) {}
bool readSettings(const MainWindowState*) { return false; }
void toggleInvertWheel(MainWindowState*) {}
void copyShown(MainWindowState*) {}
void exportShown(MainWindowState*) {}
void toggleAlpha(MainWindowState*) {}
