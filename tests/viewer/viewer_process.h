// PlimmViewer.exe as the tests meet it: a process started beside this program, its main window
// found by its process, and its controls worked with messages as a user's actions reach them.
#pragma once
#include <windows.h>

#include <string>

class ViewerProcess {
 public:
  // Starts the viewer with `arguments` (already quoted) and waits up to `timeoutMs` for its
  // main window to be visible. Check `window()` before use.
  explicit ViewerProcess(const std::wstring& arguments = L"", DWORD timeoutMs = 20000);
  ~ViewerProcess();
  ViewerProcess(const ViewerProcess&) = delete;
  ViewerProcess& operator=(const ViewerProcess&) = delete;

  HWND window() const { return window_; }
  HWND control(int id) const { return GetDlgItem(window_, id); }
  HANDLE process() const { return process_.hProcess; }
  std::wstring title() const;
  std::wstring controlText(int id) const;
  // Waits until the process has ended; its exit code, or STILL_ACTIVE after the timeout.
  DWORD waitForExit(DWORD timeoutMs);

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// The folder of this test program, with a trailing separator.
std::wstring besideThisProgram(const wchar_t* name);
// Whether the viewer program was built beside this one.
bool viewerIsBuilt();
