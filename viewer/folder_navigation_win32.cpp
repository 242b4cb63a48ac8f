// Until the folder list is built, there is no list: Previous and Next file stay grayed.
#include "viewer/folder_navigation.h"

void startFolderEnumeration(MainWindowState*, const wchar_t*, HWND) {}
void stepFolder(MainWindowState*, int) {}
