/*
 * Makes small model, image, text and archive files in scratch folders, lists a folder in the order
 * the shell enumerates it, and drives a separate viewer process through window messages. Commands,
 * drops and dialog input go to the viewer's windows; the outcome is read back from its title, its
 * diagnostics text and its keyboard focus. The viewer works in its own time, so the wait functions
 * poll every 50 ms until a tick-count deadline. Folder paths carry a trailing separator from
 * newScratchFolder to removeFolder, because file names are appended to them directly.
 */
#include "tests/viewer_navigation/navigation_support.h"

#include <dlgs.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstring>

#include "viewer/viewer_ids.h"

namespace navigation_test {

std::string vrml2Box() { return "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n"; }
std::string vrml1Cube() { return "#VRML V1.0 ascii\nSeparator { Cube { } }\n"; }
std::string asciiStlTriangle() {
  return "solid t\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
         " endloop\nendfacet\nendsolid t\n";
}

std::string smallBmp() {
  // 2 × 2 pixels, 24 bits, rows padded to 8 bytes.
  std::string b;
  // Appends the low `bytes` bytes of `v`, lowest first, as BMP stores numbers: put(0x0000FF, 3)
  // gives FF 00 00, which is a blue pixel in the format's blue-green-red order.
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(char(v >> (8 * i)));
  };
  b += "BM";
  // File size: 14 bytes of file header, 40 of info header and 16 of pixels, 70 in all. The pixel
  // offset below is the same sum without the pixels, 54.
  put(14 + 40 + 16, 4);
  put(0, 4);
  put(14 + 40, 4);
  put(40, 4);
  put(2, 4);
  put(2, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(16, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  // BMP rows are multiples of 4 bytes: two pixels take 6, and two zeros make 8. Two rows give the
  // 16 bytes stated in the header.
  for (int row = 0; row < 2; ++row) {
    put(0x0000FF, 3);
    put(0x00FF00, 3);
    put(0, 2);
  }
  return b;
}

std::string textNotes() { return "These are notes, not a model.\r\nNothing here to show.\r\n"; }

std::string zipArchive() {
  // A local file header and an empty end record: an archive the viewer does not read.
  std::string b("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10);
  // 10 + 20 bytes make the 30 of a local file header with an empty name; below, 4 + 18 make the 22
  // of an end record without a comment.
  b.append(20, '\0');
  b.append("PK\x05\x06", 4);
  b.append(18, '\0');
  return b;
}

std::wstring newScratchFolder(const wchar_t* tag) {
  // Together with the process id this keeps names apart, both between calls and between test
  // processes that run at once.
  static unsigned serial = 0;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  wchar_t longTemp[MAX_PATH + 1] = {};
  // The temporary path may hold short 8.3 names; if it cannot be expanded it is used as it came.
  if (!GetLongPathNameW(temp, longTemp, MAX_PATH)) lstrcpyW(longTemp, temp);
  std::wstring folder = std::wstring(longTemp) + L"plimm-nav-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(++serial);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\";
}

// Replaces a file that already exists. An empty `bytes` skips the write and still succeeds,
// leaving a file of zero length.
bool writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = bytes.empty() || (WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                                    written == bytes.size());
  CloseHandle(f);
  return ok;
}

// Works depth first, because RemoveDirectoryW removes only an empty folder. `folder` must end in a
// separator: both the search pattern and the names are appended to it as they are.
void removeFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following ".." would climb out and delete the parent's content.
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeFolder(folder + name + L"\\");
      else DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(search, &found));
    // Closed before the folder is removed, since an open search holds on to the directory.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// Keeps the enumerator's order and does not sort. Subfolders are not asked for, and a failure on
// the way to the enumerator gives an empty list.
std::vector<std::wstring> shellOrder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PIDLIST_ABSOLUTE id = ILCreateFromPathW(folder.c_str());
  IShellFolder* desktop = nullptr;
  IShellFolder* shellFolder = nullptr;
  IEnumIDList* items = nullptr;
  // Each step runs only if the one before it succeeded, so pointers not reached stay null for the
  // releases below. EnumObjects can succeed without giving an enumerator, hence the last test.
  if (id && SUCCEEDED(SHGetDesktopFolder(&desktop)) &&
      SUCCEEDED(desktop->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&shellFolder))) &&
      SUCCEEDED(shellFolder->EnumObjects(nullptr, SHCONTF_STORAGE | SHCONTF_NONFOLDERS, &items)) && items) {
    LPITEMIDLIST item = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
      STRRET name;
      wchar_t text[MAX_PATH] = {};
      // The returned name may be an offset into the item itself, so the item is freed only after
      // the text has been copied out.
      if (SUCCEEDED(shellFolder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name)) &&
          SUCCEEDED(StrRetToBufW(&name, item, text, MAX_PATH)))
        names.push_back(text);
      CoTaskMemFree(item);
    }
  }
  if (items) items->Release();
  if (shellFolder) shellFolder->Release();
  if (desktop) desktop->Release();
  if (id) ILFree(id);
  // Balances only a successful CoInitializeEx, which includes S_FALSE for a thread already
  // initialised, and comes after the interfaces are released.
  if (SUCCEEDED(com)) CoUninitialize();
  return names;
}

std::wstring fileNameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The name is whatever follows the prefix, dash and blank included. A title shorter than the
// prefix simply does not match and gives "".
std::wstring shownName(const ViewerProcess& viewer) {
  const std::wstring prefix = L"Plimm Viewer \u2013 ";
  const std::wstring title = viewer.title();
  return title.compare(0, prefix.size(), prefix) == 0 ? title.substr(prefix.size()) : L"";
}

// Waits for the viewer's window procedure to return, for at most 10 seconds.
void sendCommand(const ViewerProcess& viewer, int id) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(viewer.window(), WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_NORMAL, 10000, &result);
}

// Sends at least once, even with a timeout of 0, and reads the title right after each send. Where
// a step leads back to the same name, the whole timeout passes and the old name is returned.
std::wstring stepUntilChanged(const ViewerProcess& viewer, int id, DWORD timeoutMs) {
  const std::wstring before = shownName(viewer);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  do {
    sendCommand(viewer, id);
    const std::wstring now = shownName(viewer);
    if (now != before) return now;
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return before;
}

bool waitForName(const ViewerProcess& viewer, const std::wstring& name, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  do {
    if (shownName(viewer) == name) return true;
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

bool waitUntilFocused(const ViewerProcess& viewer, HWND window, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  do {
    if (focusedWindow(viewer) == window) return true;
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

// Depends on the exact wording of the diagnostics line; a load that fails uses up the whole
// timeout.
bool waitForLoaded(const ViewerProcess& viewer, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  do {
    if (viewer.controlText(control_id::diagnostics).find(L"file loaded successfully") != std::wstring::npos)
      return true;
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

bool dropFile(const ViewerProcess& viewer, const std::wstring& path) {
  // Layout: the DROPFILES header, the path in wide characters, then two zero characters, one
  // ending the path and one ending the list. A path of 10 characters takes 20 + 24 = 44 bytes.
  std::vector<uint8_t> drop(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
  DROPFILES header = {};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(drop.data(), &header, sizeof header);
  std::memcpy(drop.data() + sizeof header, path.c_str(), path.size() * sizeof(wchar_t));
  // The block stays in the viewer's process: the drop handler reads it later and frees it.
  void* block = VirtualAllocEx(viewer.process(), nullptr, drop.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!block) return false;
  SIZE_T written = 0;
  if (!WriteProcessMemory(viewer.process(), block, drop.data(), drop.size(), &written) || written != drop.size())
    return false;
  // Posted, so the function returns before the drop is handled; callers wait for its effect.
  return PostMessageW(viewer.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0) != 0;
}

namespace {

// `process` and `main` are set by the caller; `found` stays null unless findDialog meets a match.
struct DialogSearch {
  DWORD process;
  HWND main;
  HWND found;
};

// Looks for a visible window of the viewer's process, other than the main one, with the system's
// dialog class "#32770". Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK findDialog(HWND window, LPARAM context) {
  DialogSearch* s = reinterpret_cast<DialogSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (owner == s->process && window != s->main && IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK findEdit(HWND child, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (lstrcmpiW(name, L"Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// Searches afresh on each call, so openWithDialog can use it both to see the dialog appear and to
// see it go.
HWND openDialogOf(const ViewerProcess& viewer) {
  DWORD process = 0;
  GetWindowThreadProcessId(viewer.window(), &process);
  DialogSearch search{process, viewer.window(), nullptr};
  EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

bool openWithDialog(const ViewerProcess& viewer, const std::wstring& path) {
  // Posted, because a sent command would not return while a modal dialog is open.
  PostMessageW(viewer.window(), WM_COMMAND, MAKEWPARAM(command_id::open, 0), 0);
  HWND dialog = nullptr;
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (!(dialog = openDialogOf(viewer)) && GetTickCount64() < deadline) Sleep(50);
  if (!dialog) return false;
  // The file name box: the edit inside the name combo box, or an edit of its own.
  HWND name = nullptr;
  if (HWND box = GetDlgItem(dialog, cmb13)) EnumChildWindows(box, findEdit, reinterpret_cast<LPARAM>(&name));
  if (!name) name = GetDlgItem(dialog, edt1);
  if (!name) return false;
  // The system copies WM_SETTEXT's string between processes, so a local pointer works here, unlike
  // in dropFile.
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  while (openDialogOf(viewer) && GetTickCount64() < deadline + 10000) Sleep(50);
  return true;
}

// GetFocus sees only the calling thread's input state, so the viewer's thread is asked about
// instead. GetGUIThreadInfo fails unless cbSize is set first.
HWND focusedWindow(const ViewerProcess& viewer) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(viewer.window(), nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

}  // namespace navigation_test
