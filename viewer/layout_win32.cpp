#include "viewer/layout.h"

#include <windows.h>
#include <commctrl.h>

#include "viewer/image_side.h"
#include "viewer/main_window.h"

namespace {

// Dialog units of the layout: the margin around and between controls, one line (the combo box
// and its label), the progress bar's height, the least height of the diagnostics text.
constexpr int marginUnits = 2, lineUnits = 14, progressUnits = 8, diagnosticsLeastUnits = 42;

struct Metrics {
  int marginX, marginY, line, progress, diagnosticsLeast;
};

Metrics metricsOf(HWND dialog) {
  RECT r = {marginUnits, marginUnits, progressUnits, lineUnits};
  MapDialogRect(dialog, &r);
  RECT least = {0, 0, 0, diagnosticsLeastUnits};
  MapDialogRect(dialog, &least);
  return Metrics{int(r.left), int(r.top), int(r.bottom), int(r.right), int(least.bottom)};
}

int atLeast(int value, int least) { return value > least ? value : least; }

struct Batch {
  HDWP handle;
  void move(HWND window, int x, int y, int width, int height) {
    if (!handle || !window) return;
    handle = DeferWindowPos(handle, window, nullptr, x, y, atLeast(width, 0), atLeast(height, 0),
                            SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

}  // namespace

void layOutMainWindow(MainWindowState* state, int32_t clientWidth, int32_t clientHeight) {
  const Metrics m = metricsOf(state->mainWindow);
  // The side column is as wide as the palette view wants to be, with the tab control around it.
  const SIZE palette = paletteViewPreferredSize(state->paletteView);
  RECT page = {0, 0, palette.cx + 2 * GetSystemMetrics(SM_CXBORDER), 100};
  RECT column = page;
  TabCtrl_AdjustRect(state->tabs, TRUE, &column);
  // Wide enough for the row of tabs too, so that none hides behind the scroll arrows.
  RECT lastTab = {};
  const int tabCount = TabCtrl_GetItemCount(state->tabs);
  const int tabsWidth = tabCount > 0 && TabCtrl_GetItemRect(state->tabs, tabCount - 1, &lastTab) ? int(lastTab.right) + 4 : 0;
  const int columnWidth = atLeast(int(column.right - column.left), tabsWidth);
  const int columnX = atLeast(clientWidth - m.marginX - columnWidth, m.marginX);
  const int columnHeight = clientHeight - 2 * m.marginY;

  // Beneath the views: the progress bar, then the diagnostics text (a quarter of the height).
  const int leftWidth = columnX - 2 * m.marginX;
  const int diagnosticsHeight = atLeast(clientHeight / 4, m.diagnosticsLeast);
  const int diagnosticsY = clientHeight - m.marginY - diagnosticsHeight;
  const int progressY = diagnosticsY - m.marginY - m.progress;
  const int viewHeight = progressY - 2 * m.marginY;

  RECT display = {columnX, m.marginY, columnX + columnWidth, m.marginY + columnHeight};
  TabCtrl_AdjustRect(state->tabs, FALSE, &display);
  const int pageX = int(display.left), pageY = int(display.top);
  const int pageWidth = int(display.right - display.left), pageHeight = int(display.bottom - display.top);

  Batch batch{BeginDeferWindowPos(12)};
  batch.move(state->imageView, m.marginX, m.marginY, leftWidth, viewHeight);
  batch.move(state->meshView, m.marginX, m.marginY, leftWidth, viewHeight);
  batch.move(state->progressBar, m.marginX, progressY, leftWidth, m.progress);
  batch.move(state->diagnostics, m.marginX, diagnosticsY, leftWidth, diagnosticsHeight);
  batch.move(state->tabs, columnX, m.marginY, columnWidth, columnHeight);
  batch.move(state->tree, pageX, pageY, pageWidth, pageHeight);
  batch.move(state->pagesList, pageX, pageY, pageWidth, pageHeight);
  batch.move(state->paletteView, pageX, pageY, pageWidth, pageHeight);
  batch.move(state->texturesList, pageX, pageY, pageWidth, pageHeight);
  batch.move(state->materialsList, pageX, pageY, pageWidth, pageHeight);
  batch.move(state->antiAliasingLabel, pageX + m.marginX, pageY + m.marginY, pageWidth - 2 * m.marginX, m.line);
  // A drop-down list's height includes its open list.
  batch.move(state->antiAliasing, pageX + m.marginX, pageY + m.marginY + m.line, pageWidth - 2 * m.marginX, 6 * m.line);
  if (batch.handle) EndDeferWindowPos(batch.handle);
}
