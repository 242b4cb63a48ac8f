/*
 * Drives the viewer from a separate process: the constructor starts it and looks for its main
 * window, the other methods talk to its controls by window messages, and the destructor ends it.
 * Queries are sent and have their answer on return, while clicks and commands are posted and
 * return at once, so callers poll for the effect with waitUntil. A tree, list view or tab message
 * that takes a pointer needs an address valid in the viewer, so its structure and text travel
 * through a Block there. Plain text, list box and combo box messages are carried across by Windows
 * and use local buffers. The clipboard reader works on its own.
 */
#include "viewer_process.h"

#include <cstring>

#include "viewer/viewer_ids.h"

namespace {

// Carries the wanted process into the enumeration and the window out of it; EnumWindows passes its
// address through as the LPARAM.
struct WindowSearch {
  DWORD processId;
  HWND found;
};

// Called by EnumWindows for each top-level window. "#32770" is the system's class name for
// dialogs; the visibility test passes over a main window not shown yet, which a later poll then
// finds.
BOOL CALLBACK findMainWindow(HWND window, LPARAM context) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  // The main window is the dialog that holds the 3D view.
  if (owner == search->processId && IsWindowVisible(window) && std::wstring(className) == L"#32770" &&
      GetDlgItem(window, control_id::meshView)) {
    search->found = window;
    // FALSE stops the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

// Room for a text in UTF-16 units, terminator included. Blocks reserve it right behind the message
// structure, 8192 bytes of it.
constexpr size_t textUnits = 4096;

}  // namespace

std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t self[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  // Keeps everything up to and including the last separator: "C:\out\tests.exe" gives "C:\out\"
  // plus the name. With no separator, npos + 1 is 0 and the name stands alone.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

bool viewerIsBuilt() {
  return GetFileAttributesW(besideThisProgram(L"PlimmViewer.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring viewerFixture(const wchar_t* name) { return testDataPath((std::wstring(L"viewer/fixtures/") + name).c_str()); }

std::wstring testDataPath(const wchar_t* relative) {
  const std::string data = PLIMM_TEST_DATA;
  // Each byte becomes one wide character, so the test data folder needs an ASCII path.
  std::wstring path(data.begin(), data.end());
  path += L"/";
  path += relative;
  wchar_t full[MAX_PATH * 2];
  // Makes the path absolute and turns the forward slashes into backslashes, so callers may write
  // relative paths with "/".
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  return std::wstring(full, n);
}

std::wstring scratchFile(const std::wstring& name, const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends its result with a backslash, so the name follows directly. CREATE_ALWAYS
  // below replaces a file left under the same name by an earlier run.
  std::wstring path = std::wstring(folder, n) + L"plimm-viewer-" + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  size_t done = 0;
  while (file != INVALID_HANDLE_VALUE && done < bytes.size()) {
    DWORD written = 0;
    // Writes at most 16 MiB at a time, which also keeps the count within a DWORD: 40 MiB goes out
    // as 16, 16 and 8.
    const DWORD chunk = DWORD(bytes.size() - done > (1u << 24) ? (1u << 24) : bytes.size() - done);
    // A write that reports success but moves no bytes also ends the loop, which would otherwise
    // not advance.
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || !written) break;
    done += written;
  }
  CloseHandle(file);
  return path;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0, and
// once more after the last sleep. Time spent inside `done` counts towards the timeout.
bool waitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
}

ViewerProcess::ViewerProcess(const std::wstring& arguments, const std::wstring& folder, DWORD timeoutMs) {
  std::wstring command = L"\"" + besideThisProgram(L"PlimmViewer.exe") + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer. On
  // failure window_ stays null, which is what callers check.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process_))
    return;
  // An idle process may not have shown its window yet, so this only shortens the polling that
  // follows.
  WaitForInputIdle(process_.hProcess, timeoutMs);
  waitUntil(
      [&] {
        WindowSearch search{process_.dwProcessId, nullptr};
        EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
        window_ = search.found;
        // Also stops when the process has ended, so a viewer that exits at startup doesn't cost
        // the whole timeout; window_ is then null.
        return window_ != nullptr || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
      },
      timeoutMs);
}

ViewerProcess::~ViewerProcess() {
  // No handle means that the process did not start, so there is nothing to end or close.
  if (!process_.hProcess) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 1);
    // TerminateProcess only begins the ending; waiting lets the process be gone before the next
    // test starts another.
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
  // The length leaves out the terminator, so the buffer gets one unit more: 5 characters need 6.
  // The text is then cut to the number actually copied, since the length reported may be larger
  // than that.
  const LRESULT length = SendMessageW(c, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(size_t(length) + 1, L'\0');
  const LRESULT n = SendMessageW(c, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

std::wstring ViewerProcess::diagnostics() const { return controlText(control_id::diagnostics); }

DWORD ViewerProcess::waitForExit(DWORD timeoutMs) {
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

bool ViewerProcess::waitForLoaded(DWORD timeoutMs) const {
  static const std::wstring success = L"file loaded successfully\r\n";
  bool loaded = false;
  waitUntil(
      [&] {
        const std::wstring text = diagnostics();
        // Only the end is compared, so other lines may come first. The size test must precede the
        // subtraction: with a text shorter than the 26 units of the success line, the unsigned
        // difference would wrap and compare would throw.
        loaded = text.size() >= success.size() && text.compare(text.size() - success.size(), success.size(), success) == 0;
        return loaded;
      },
      timeoutMs);
  return loaded;
}

bool ViewerProcess::waitForSettledText(DWORD timeoutMs, DWORD quietMs) const {
  std::wstring last;
  ULONGLONG since = GetTickCount64();
  return waitUntil(
      [&] {
        const std::wstring text = diagnostics();
        if (text != last) {
          last = text;
          // Each change restarts the quiet period. With 600 ms of quiet, a text that last changed
          // at 300 ms counts as settled from 900 ms on.
          since = GetTickCount64();
        }
        return !text.empty() && GetTickCount64() - since >= quietMs;
      },
      timeoutMs);
}

// If the allocation fails the address stays null, and read and write return false. The block keeps
// the process handle without owning it, so it must be gone before the ViewerProcess closes that
// handle; the methods here use blocks only as locals.
ViewerProcess::Block::Block(HANDLE process, size_t bytes)
    : process_(process), address_(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}

ViewerProcess::Block::~Block() {
  // MEM_RELEASE requires a size of 0 and frees the whole allocation.
  if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
}

bool ViewerProcess::Block::write(const void* data, size_t bytes, size_t offset) const {
  SIZE_T done = 0;
  return address_ && WriteProcessMemory(process_, at(offset), data, bytes, &done) && done == bytes;
}

bool ViewerProcess::Block::read(void* data, size_t bytes, size_t offset) const {
  SIZE_T done = 0;
  return address_ && ReadProcessMemory(process_, at(offset), data, bytes, &done) && done == bytes;
}

ViewerProcess::TreeNode ViewerProcess::treeItem(HTREEITEM handle, int depth) const {
  Block block(process(), sizeof(TVITEMW) + textUnits * sizeof(wchar_t));
  TVITEMW item = {};
  item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_HANDLE;
  item.hItem = handle;
  // An address in the viewer's process, just behind the structure; it must not be dereferenced
  // here. The text is fetched separately below by its offset.
  item.pszText = static_cast<wchar_t*>(block.at(sizeof(TVITEMW)));
  item.cchTextMax = int(textUnits);
  block.write(&item, sizeof item);
  SendMessageW(control(control_id::tree), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(block.at()));
  block.read(&item, sizeof item);
  std::vector<wchar_t> text(textUnits);
  block.read(text.data(), textUnits * sizeof(wchar_t), sizeof(TVITEMW));
  // Guarantees a terminator, so building the string from the pointer can't run past the buffer.
  text.back() = 0;
  return TreeNode{handle, std::wstring(text.data()), item.iImage, item.lParam, depth};
}

// Walks the tree with an explicit stack whose back is the next item to visit. The TreeView macros
// used here pass only handles, so no block is needed until treeItem reads the texts.
std::vector<ViewerProcess::TreeNode> ViewerProcess::treeNodes() const {
  std::vector<TreeNode> nodes;
  HWND tree = control(control_id::tree);
  struct Pending {
    HTREEITEM item;
    int depth;
  };
  std::vector<Pending> stack;
  // Each later root goes in at the front, which leaves the first root at the back, where it is
  // taken first.
  for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root)) stack.insert(stack.begin(), {root, 0});
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    nodes.push_back(treeItem(p.item, p.depth));
    std::vector<Pending> children;
    for (HTREEITEM c = TreeView_GetChild(tree, p.item); c; c = TreeView_GetNextSibling(tree, c)) children.push_back({c, p.depth + 1});
    // Pushed in reverse so that the first child is on top. For Body with Left and Right, Right
    // goes in before Left; Left is popped next, and its shape is visited before Right.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nodes;
}

void ViewerProcess::doubleClickTreeItem(HTREEITEM item) const {
  HWND tree = control(control_id::tree);
  // Selecting an item under a collapsed parent expands that parent, so the item has a rectangle to
  // ask for.
  TreeView_SelectItem(tree, item);
  Block block(process(), sizeof(RECT));
  RECT rect = {};
  std::memcpy(&rect, &item, sizeof item);  // the item goes in where the rectangle comes out
  block.write(&rect, sizeof rect);
  // TRUE asks for the rectangle of the label alone, so its middle lies on the text and not on the
  // expand button or the empty rest of the line.
  SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(block.at()));
  block.read(&rect, sizeof rect);
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  PostMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
  PostMessageW(tree, WM_LBUTTONUP, 0, point);
}

// One block serves every cell; the structure is written again each time because the subitem
// changes. The message returns the text's length, which sets the size of the cell's string, and a
// negative answer becomes an empty cell.
std::vector<std::vector<std::wstring>> ViewerProcess::listViewRows(int id, int columns) const {
  HWND list = control(id);
  const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  Block block(process(), sizeof(LVITEMW) + textUnits * sizeof(wchar_t));
  std::vector<std::vector<std::wstring>> rows;
  for (int r = 0; r < count; ++r) {
    std::vector<std::wstring> row;
    for (int c = 0; c < columns; ++c) {
      LVITEMW item = {};
      item.iSubItem = c;
      item.pszText = static_cast<wchar_t*>(block.at(sizeof(LVITEMW)));
      item.cchTextMax = int(textUnits);
      block.write(&item, sizeof item);
      const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(r), reinterpret_cast<LPARAM>(block.at()));
      std::vector<wchar_t> text(textUnits);
      block.read(text.data(), textUnits * sizeof(wchar_t), sizeof(LVITEMW));
      row.emplace_back(text.data(), size_t(n < 0 ? 0 : n));
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::wstring> ViewerProcess::listViewColumns(int id) const {
  HWND list = control(id);
  Block block(process(), sizeof(LVCOLUMNW) + textUnits * sizeof(wchar_t));
  std::vector<std::wstring> titles;
  for (int c = 0;; ++c) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = static_cast<wchar_t*>(block.at(sizeof(LVCOLUMNW)));
    column.cchTextMax = int(textUnits);
    block.write(&column, sizeof column);
    // The message fails for the first index past the last column, which is how the loop ends
    // without knowing the count.
    if (!SendMessageW(list, LVM_GETCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(block.at()))) break;
    std::vector<wchar_t> text(textUnits);
    block.read(text.data(), textUnits * sizeof(wchar_t), sizeof(LVCOLUMNW));
    text.back() = 0;
    titles.emplace_back(text.data());
  }
  return titles;
}

std::vector<std::wstring> ViewerProcess::listBoxLines(int id) const {
  HWND list = control(id);
  const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
  std::vector<std::wstring> lines;
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
    // LB_ERR is negative and is treated as length 0, so a failing line comes back empty and keeps
    // its place in the list.
    std::wstring line(size_t(length < 0 ? 0 : length) + 1, L'\0');
    const LRESULT n = SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(size_t(n < 0 ? 0 : n));
    lines.push_back(line);
  }
  return lines;
}

void ViewerProcess::clickTab(int index) const {
  HWND tabs = control(control_id::tabs);
  Block block(process(), sizeof(RECT));
  RECT rect = {};
  // The control only writes this rectangle, so nothing has to be copied into the block first.
  SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(block.at()));
  block.read(&rect, sizeof rect);
  // The middle of the tab in the tab control's client coordinates, which mouse messages expect:
  // edges 60 and 120 give x 90.
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(tabs, WM_LBUTTONUP, 0, point);
}

void ViewerProcess::command(int id, int notification) const {
  // The id goes in the low word and the notification in the high word; an lParam of 0 marks a
  // command that comes from no control.
  PostMessageW(window_, WM_COMMAND, MAKEWPARAM(id, notification), 0);
}

ClipboardPicture readClipboardPicture() {
  ClipboardPicture picture;
  // The writer may still hold the clipboard open just after its sequence number changed.
  if (!waitUntil([] { return OpenClipboard(nullptr) != 0; }, 5000)) return picture;
  // The clipboard keeps ownership of this handle, so it is locked and unlocked here but not freed.
  HANDLE data = GetClipboardData(CF_DIB);
  const uint8_t* block = data ? static_cast<const uint8_t*>(GlobalLock(data)) : nullptr;
  if (block) {
    BITMAPV5HEADER header;
    std::memcpy(&header, block, sizeof header);
    // Takes only 32-bit pictures whose rows fit in the block. A 4 by 3 picture behind a 124-byte
    // header needs 124 + 48 = 172 bytes; the product is formed in 64 bits so that large sizes
    // don't overflow. Otherwise the picture stays empty.
    if (header.bV5BitCount == 32 && header.bV5Width > 0 && header.bV5Height != 0 &&
        GlobalSize(data) >= header.bV5Size + uint64_t(header.bV5Width) * (header.bV5Height < 0 ? -header.bV5Height : header.bV5Height) * 4) {
      picture.width = uint32_t(header.bV5Width);
      picture.height = uint32_t(header.bV5Height < 0 ? -header.bV5Height : header.bV5Height);
      picture.topDown.resize(uint64_t(picture.width) * picture.height);
      // With a 40-byte header, BI_BITFIELDS puts three 4-byte colour masks between header and
      // pixels; a version-5 header has the masks inside it, so nothing is skipped.
      const uint8_t* pixels = block + header.bV5Size + (header.bV5Compression == BI_BITFIELDS && header.bV5Size == 40 ? 12 : 0);
      for (uint32_t y = 0; y < picture.height; ++y) {
        // A positive height means that the bottom row is stored first: with 3 rows, row 0 comes
        // from stored row 2. A negative height is already top row first.
        const uint32_t source = header.bV5Height > 0 ? picture.height - 1 - y : y;
        std::memcpy(&picture.topDown[uint64_t(y) * picture.width], pixels + uint64_t(source) * picture.width * 4,
                    picture.width * 4);
      }
    }
    GlobalUnlock(data);
  }
  // Until this call no other program, the viewer included, can open the clipboard for its next
  // copy.
  CloseClipboard();
  return picture;
}
