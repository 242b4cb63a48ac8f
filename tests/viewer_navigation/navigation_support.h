// Folder navigation as the tests meet it: scratch folders of files built in code, the shell's
// own enumeration order of such a folder, and the viewer process stepped through it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/viewer/viewer_process.h"

namespace navigation_test {

// Files the viewer reads, and files it cannot read, as bytes.
std::string vrml2Box();
std::string vrml1Cube();
std::string asciiStlTriangle();
std::string smallBmp();
std::string textNotes();
std::string zipArchive();

// A new empty folder in the temporary folder (its long path, with a trailing separator);
// removed with everything in it by `removeFolder`.
std::wstring newScratchFolder(const wchar_t* tag);
bool writeFile(const std::wstring& path, const std::string& bytes);
void removeFolder(const std::wstring& folder);

// The parsing names of the folder's files in the shell folder's enumeration order.
std::vector<std::wstring> shellOrder(const std::wstring& folder);
// The part of a path after its last separator.
std::wstring fileNameOf(const std::wstring& path);
// The name the viewer's title shows ("" without an opened file).
std::wstring shownName(const ViewerProcess& viewer);

// Sends the command and returns once the viewer has handled it.
void sendCommand(const ViewerProcess& viewer, int id);
// Sends the command until the shown name changes (the list may still be being built) or
// `timeoutMs` passes; the name shown then.
std::wstring stepUntilChanged(const ViewerProcess& viewer, int id, DWORD timeoutMs = 10000);
// Waits until the title shows `name`.
bool waitForName(const ViewerProcess& viewer, const std::wstring& name, DWORD timeoutMs = 10000);
// Waits until `window` has the keyboard focus in the viewer.
bool waitUntilFocused(const ViewerProcess& viewer, HWND window, DWORD timeoutMs = 10000);
// Waits until the diagnostics text says the load succeeded.
bool waitForLoaded(const ViewerProcess& viewer, DWORD timeoutMs = 30000);

// Posts a drop of `path` to the main window, built in a block of the viewer's memory.
bool dropFile(const ViewerProcess& viewer, const std::wstring& path);
// Opens `path` through the viewer's open dialog, as a user types it and presses Open.
bool openWithDialog(const ViewerProcess& viewer, const std::wstring& path);
// The window that has the keyboard focus in the viewer's UI thread.
HWND focusedWindow(const ViewerProcess& viewer);

}  // namespace navigation_test
