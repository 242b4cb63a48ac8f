// The list of an opened file's folder, in the order the user sees it: the Explorer window's view
// when the viewer was started from one, otherwise the shell folder's enumeration. Built on a
// thread of its own; the UI thread reads the record only once it has waited for that thread.
#pragma once
#include <windows.h>
#include <shobjidl.h>

#include <cstdint>

namespace folder_result {
inline constexpr uint32_t running = 0, ready = 1, failed = 2;
}

// Parsing names of shell items are read into buffers of this many units.
inline constexpr uint32_t parsingNameUnits = 260;

struct FolderEnumeration {
  HANDLE thread;               // closed once waited for
  uint32_t result;             // folder_result
  IFolderView* folderView;     // the Explorer window's view, or null
  IShellFolder* shellFolder;   // the folder that owns the items
  LPITEMIDLIST* items;         // every item, in order (process heap; items freed with CoTaskMemFree)
  uint32_t itemCount;
  uint32_t currentIndex;       // the item navigation reached last
  uint32_t shownIndex;         // the item of the file on screen; a full circle stops there
  wchar_t* path;               // copy of the opened file's path
  HWND origin;                 // the window the viewer was started from, or null
};

// A new record for `path` with its thread started; null when it cannot be allocated or the
// thread cannot be started.
FolderEnumeration* folderEnumerationStart(const wchar_t* path, HWND origin);
// Waits up to `timeoutMs` (INFINITE: without limit) for the thread; true once it has ended
// (its handle is then closed).
bool folderEnumerationWait(FolderEnumeration* record, DWORD timeoutMs);
// Waits for the thread without limit, then frees the record and everything the list holds.
void folderEnumerationFree(FolderEnumeration* record);

// From the current index in `direction` (+1 next, -1 previous, wrapping at the ends) to the
// next file the viewer can read; its path goes to `path` (parsingNameUnits units). False when
// the circle reaches the file on screen again or an item's name cannot be read. Moves the
// current index either way; the thread must have ended with a ready list.
bool folderEnumerationFindSupported(FolderEnumeration* record, int direction, wchar_t* path);

// Whether the file can be mapped and its content is recognised as an image or a model.
bool isSupportedFile(const wchar_t* path);
