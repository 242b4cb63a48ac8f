#include "viewer_process.h"

namespace {

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK findMainWindow(HWND window, LPARAM context) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (owner == search->processId && IsWindowVisible(window) && std::wstring(className) == L"#32770") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t self[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

bool viewerIsBuilt() {
  return GetFileAttributesW(besideThisProgram(L"PlimmViewer.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
}

ViewerProcess::ViewerProcess(const std::wstring& arguments, DWORD timeoutMs) {
  std::wstring command = L"\"" + besideThisProgram(L"PlimmViewer.exe") + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
    return;
  WaitForInputIdle(process_.hProcess, timeoutMs);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < deadline) {
    WindowSearch search{process_.dwProcessId, nullptr};
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      window_ = search.found;
      return;
    }
    if (WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0) return;
  }
}

ViewerProcess::~ViewerProcess() {
  if (!process_.hProcess) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

std::wstring ViewerProcess::title() const {
  wchar_t text[1024] = {};
  const LRESULT n = SendMessageW(window_, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return std::wstring(text, size_t(n));
}

std::wstring ViewerProcess::controlText(int id) const {
  HWND c = control(id);
  const LRESULT length = SendMessageW(c, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(size_t(length) + 1, L'\0');
  const LRESULT n = SendMessageW(c, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

DWORD ViewerProcess::waitForExit(DWORD timeoutMs) {
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process_.hProcess, &code);
  return code;
}
