// The entry of PlimmViewer.exe: the program's result ends the process.
#include <windows.h>

#include "viewer/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) { ExitProcess(UINT(viewerMain(instance))); }
