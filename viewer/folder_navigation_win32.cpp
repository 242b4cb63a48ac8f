#include "viewer/folder_navigation.h"

#include "viewer/folder_enumeration.h"
#include "viewer/main_window.h"
#include "viewer/viewer_ids.h"

namespace {

// How long a step waits for a list still being built (a folder on a slow share) before it
// gives up for this key press: short enough that the window never freezes for long.
constexpr DWORD stepWaitMs = 200;

void setNavigationItems(MainWindowState* state, bool enabled) {
  for (int command : {command_id::previousFile, command_id::nextFile}) {
    if (enabled) enableMenuItem(state, command);
    else disableMenuItem(state, command);
  }
}

}  // namespace

void startFolderEnumeration(MainWindowState* state, const wchar_t* path, HWND origin) {
  folderEnumerationFree(state->folderEnumeration);
  state->folderEnumeration = folderEnumerationStart(path, origin);
  setNavigationItems(state, state->folderEnumeration != nullptr);
}

void stepFolder(MainWindowState* state, int direction) {
  FolderEnumeration* record = state->folderEnumeration;
  if (!record || !folderEnumerationWait(record, stepWaitMs)) return;
  wchar_t path[parsingNameUnits];
  if (!folderEnumerationFindSupported(record, direction, path)) return;
  startLoad(state, path);
  record->shownIndex = record->currentIndex;
}
