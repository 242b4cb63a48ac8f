// The image side as the main window uses it: each command and step applied to the document on
// screen, the views and the settings keys of the MainWindowState.
#include "viewer/image_side.h"

#include "formats/images/image_model.h"
#include "viewer/clipboard.h"
#include "viewer/export.h"
#include "viewer/image_view_page.h"
#include "viewer/main_window.h"
#include "viewer/settings.h"
#include "viewer/viewer_ids.h"

namespace {

// Slot 0 holds the program key and slot 1 the maker key, the order in which openSettings stores
// them.
SettingsKeys keysOf(const MainWindowState* state) { return SettingsKeys{state->settingsKeys[0], state->settingsKeys[1]}; }

// Null unless the document is an image, so callers use it both as the test and as the access. It
// points into the state's own document and is not to be kept once that changes.
const ImageRecord* shownImage(const MainWindowState* state) {
  return state->document.documentClass == document_class::image ? &state->document.content.image : nullptr;
}

// Alpha's check mark is the flag: checked at start, kept while the item is grayed.
bool alphaShown(const MainWindowState* state) {
  return (GetMenuState(state->menu, command_id::alpha, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

}  // namespace

// The image view goes first because it is the step that can fail: palette, page number and size
// change only after it has accepted the page, so they keep describing the picture on screen.
bool showImagePage(MainWindowState* state, uint32_t page, bool firstTime) {
  const ImageRecord* image = shownImage(state);
  if (!image || !imageViewShowPage(state->imageView, image, page, firstTime, alphaShown(state), &state->ownSink.head))
    return false;
  paletteViewShowPagePalette(state->paletteView, image, page);
  const ImagePageInfo info = imagePageInfo(image, page);
  state->currentPage = page;
  state->pageWidth = info.width;
  state->pageHeight = info.height;
  return true;
}

void clearPaletteView(MainWindowState* state) { paletteViewSetPalette(state->paletteView, nullptr, 0); }

void openSettings(MainWindowState* state) {
  SettingsKeys keys = {};
  openSettingsKeys(HKEY_CURRENT_USER, &keys);
  state->settingsKeys[0] = keys.program;
  state->settingsKeys[1] = keys.maker;
}

bool readSettings(const MainWindowState* state) {
  const SettingsKeys keys = keysOf(state);
  return readInvertWheel(&keys);
}

// Passes the address of the state's flag, along with the menu and both views, so that one call can
// bring them all into line.
void toggleInvertWheel(MainWindowState* state) {
  const SettingsKeys keys = keysOf(state);
  toggleInvertWheelSetting(&keys, &state->invertWheel, state->menu, state->meshView, state->imageView,
                           &state->ownSink.head);
}

// With neither an image nor a model open, nothing is copied.
void copyShown(MainWindowState* state) {
  if (const ImageRecord* image = shownImage(state))
    copyImagePageToClipboard(state->mainWindow, image, state->currentPage, &state->ownSink.head);
  else if (state->document.documentClass == document_class::model)
    copyMeshViewToClipboard(state->mainWindow, state->meshView);
}

void exportShown(MainWindowState* state) {
  const char16_t* path = state->document.path;
  if (const ImageRecord* image = shownImage(state))
    exportImagePage(state->mainWindow, path, image, state->currentPage, &state->ownSink.head);
  else if (state->document.documentClass == document_class::model)
    exportMeshView(state->mainWindow, path, state->meshView, &state->ownSink.head);
}

// The check mark must change before the page is shown again, since showImagePage reads it through
// alphaShown. Passing false for the first time keeps zoom and position. With no image open only
// the mark changes, and it applies to the next image shown.
void toggleAlpha(MainWindowState* state) {
  const bool shown = !alphaShown(state);
  CheckMenuItem(state->menu, command_id::alpha, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
  if (shownImage(state)) showImagePage(state, state->currentPage, false);
}
