// PlimmViewer.exe as the tests meet it: a process started beside this program, its main window
// found by its process, and its controls worked with messages as a user's actions reach them.
// Messages whose parameters point at memory (tree items, list texts, rectangles) use a block
// allocated inside the viewer's process.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ViewerProcess {
 public:
  // Starts the viewer with `arguments` (already quoted) in `folder` (empty: this program's
  // current folder) and waits up to `timeoutMs` for its main window to be visible. Check
  // `window()` before use.
  explicit ViewerProcess(const std::wstring& arguments = L"", const std::wstring& folder = L"", DWORD timeoutMs = 20000);
  ~ViewerProcess();
  ViewerProcess(const ViewerProcess&) = delete;
  ViewerProcess& operator=(const ViewerProcess&) = delete;

  HWND window() const { return window_; }
  HWND control(int id) const { return GetDlgItem(window_, id); }
  HANDLE process() const { return process_.hProcess; }
  DWORD processId() const { return process_.dwProcessId; }
  std::wstring title() const;
  std::wstring controlText(int id) const;
  std::wstring diagnostics() const;
  // Waits until the process has ended; its exit code, or STILL_ACTIVE after the timeout.
  DWORD waitForExit(DWORD timeoutMs);

  // Waits until the diagnostics text ends with the success line (true), or until the load has
  // ended otherwise or `timeoutMs` has passed (false).
  bool waitForLoaded(DWORD timeoutMs = 30000) const;
  // Waits until the diagnostics text has not changed for `quietMs` and is not empty.
  bool waitForSettledText(DWORD timeoutMs = 20000, DWORD quietMs = 600) const;

  // Copies bytes into and out of a block in the viewer's process.
  class Block {
   public:
    Block(HANDLE process, size_t bytes);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    void* at(size_t offset = 0) const { return static_cast<uint8_t*>(address_) + offset; }
    bool write(const void* data, size_t bytes, size_t offset = 0) const;
    bool read(void* data, size_t bytes, size_t offset = 0) const;

   private:
    HANDLE process_;
    void* address_;
  };

  struct TreeNode {
    HTREEITEM item;
    std::wstring label;
    int image;
    LPARAM parameter;
    int depth;
  };
  // Every item of the tree, depth first in their order.
  std::vector<TreeNode> treeNodes() const;
  TreeNode treeItem(HTREEITEM item, int depth) const;
  // Selects the item and double-clicks it, as a user does.
  void doubleClickTreeItem(HTREEITEM item) const;

  // The texts of a list view, row by row, `columns` cells each; its column titles.
  std::vector<std::vector<std::wstring>> listViewRows(int id, int columns) const;
  std::vector<std::wstring> listViewColumns(int id) const;
  // The lines of a list box.
  std::vector<std::wstring> listBoxLines(int id) const;

  // Clicks the tab.
  void clickTab(int index) const;
  // Posts a command to the main window, as a menu item or an accelerator does.
  void command(int id, int notification = 0) const;

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// The path of a file beside this test program.
std::wstring besideThisProgram(const wchar_t* name);
// Whether the viewer program was built beside this one.
bool viewerIsBuilt();
// A file under tests/ (a path relative to it) as a full Windows path.
std::wstring testDataPath(const wchar_t* relative);
// A fixture of tests/viewer/fixtures as a full Windows path.
std::wstring viewerFixture(const wchar_t* name);
// A scratch file in the temporary folder holding `bytes`; returns its full path.
std::wstring scratchFile(const std::wstring& name, const std::string& bytes);
// Waits (polling) until `done` answers true; false after `timeoutMs`.
bool waitUntil(const std::function<bool()>& done, DWORD timeoutMs);

// The 32-bit picture on the clipboard (CF_DIB with a version-5 header): width, height and the
// pixels top row first; empty when there is none.
struct ClipboardPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> topDown;  // 0xAARRGGBB
};
ClipboardPicture readClipboardPicture();
