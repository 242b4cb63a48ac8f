// plimm-viewer-watch: waits for the running Plimm Viewer's load to end and tells the shell what
// it shows, for ./run's screenshot and the window tests driven from the shell.
//
//   plimm-viewer-watch [--timeout SECONDS]
//
// Prints, as UTF-8 with LF line ends: the diagnostics text of the main window, then the lines
//   window X Y WIDTH HEIGHT    the main window's client area in screen coordinates
//   view X Y WIDTH HEIGHT      the shown view's client area (the 3D or the image view), if any
//   outcome loaded|failed|timeout
// Exit status 0 when the file loaded, 1 when it did not, 2 when no viewer window was found.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int meshViewId = 17, imageViewId = 16, progressId = 18, diagnosticsId = 23;

BOOL CALLBACK findViewer(HWND window, LPARAM found) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wstring(className) == L"#32770" && IsWindowVisible(window) && GetDlgItem(window, meshViewId)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

std::wstring textOf(HWND control) {
  const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(size_t(length) + 1, L'\0');
  const LRESULT n = SendMessageW(control, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

void printUtf8(const std::wstring& text) {
  std::string out(text.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr, nullptr);
  out.resize(size_t(n > 0 ? n : 0));
  std::string lf;
  for (char c : out)
    if (c != '\r') lf += c;
  fwrite(lf.data(), 1, lf.size(), stdout);
}

void printClientRect(const char* name, HWND window) {
  RECT r;
  GetClientRect(window, &r);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  printf("%s %ld %ld %ld %ld\n", name, origin.x, origin.y, r.right - r.left, r.bottom - r.top);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // LF line ends, as the shell reads them
  DWORD timeoutMs = 60000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"--timeout") timeoutMs = DWORD(_wtoi(argv[i + 1])) * 1000;
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  HWND viewer = nullptr;
  while (!viewer && GetTickCount64() < deadline) {
    EnumWindows(findViewer, reinterpret_cast<LPARAM>(&viewer));
    if (!viewer) Sleep(50);
  }
  if (!viewer) {
    fprintf(stderr, "plimm-viewer-watch: no Plimm Viewer window\n");
    return 2;
  }
  // Loaded: the success line ends the text. Failed: the text holds lines and has stopped
  // changing while the progress bar is back at 0.
  static const std::wstring success = L"file loaded successfully\r\n";
  const char* outcome = "timeout";
  std::wstring last;
  ULONGLONG since = GetTickCount64();
  while (GetTickCount64() < deadline) {
    const std::wstring text = textOf(GetDlgItem(viewer, diagnosticsId));
    if (text.size() >= success.size() && text.compare(text.size() - success.size(), success.size(), success) == 0) {
      outcome = "loaded";
      break;
    }
    if (text != last) {
      last = text;
      since = GetTickCount64();
    }
    const bool idle = SendMessageW(GetDlgItem(viewer, progressId), 0x0408 /* PBM_GETPOS */, 0, 0) == 0;
    if (!text.empty() && idle && GetTickCount64() - since > 1500) {
      outcome = "failed";
      break;
    }
    Sleep(50);
  }
  // The first frame follows the load.
  Sleep(700);
  printUtf8(textOf(GetDlgItem(viewer, diagnosticsId)));
  printClientRect("window", viewer);
  for (int id : {meshViewId, imageViewId}) {
    HWND view = GetDlgItem(viewer, id);
    if (IsWindowVisible(view)) printClientRect(id == meshViewId ? "view3d" : "view", view);
  }
  printf("outcome %s\n", outcome);
  return std::string(outcome) == "loaded" ? 0 : 1;
}
