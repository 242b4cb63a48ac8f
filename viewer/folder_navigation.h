// Previous and next file through the opened file's folder.
#pragma once
#include <windows.h>

struct MainWindowState;

// A new list of the folder's files for `path`, built on a thread of its own; `origin` is the
// window the viewer was started from (null for files opened in the viewer). Previous and Next
// file are enabled while a list record exists.
void startFolderEnumeration(MainWindowState* state, const wchar_t* path, HWND origin);
// Next (+1) or previous (-1) readable file of the list. A list still being built gives no step
// now: the key is tried again when pressed again.
void stepFolder(MainWindowState* state, int direction);
