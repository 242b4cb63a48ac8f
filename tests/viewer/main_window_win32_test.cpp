// The main window of the running viewer: its title, the load flow and its diagnostics text, the
// ways a file is opened (command line, drop, open dialog), and its closing.
#include <windows.h>
#include <dlgs.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "viewer/viewer_ids.h"
#include "viewer_process.h"

namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewerIsBuilt()) GTEST_SKIP() << "PlimmViewer.exe is not built";
  }
};

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

std::vector<std::wstring> linesOf(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The probe beside this program prints the diagnostics of a load as the viewer collects them.
std::vector<std::wstring> probeLines(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  std::string out;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = quoted(besideThisProgram(L"plimm-probe.exe")) + L" " + quoted(path);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    CloseHandle(writeEnd);
  }
  CloseHandle(readEnd);
  std::wstring wide(out.size(), L'\0');
  wide.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, out.data(), int(out.size()), wide.data(), int(wide.size()))));
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = wide.find(L'\n', start)) != std::wstring::npos; start = end + 1)
    lines.push_back(wide.substr(start, end - start));
  return lines;
}

// Lines of the 3D view's device (made for the first model) are the view's, not the file's.
std::vector<std::wstring> withoutDeviceLines(const std::vector<std::wstring>& lines) {
  std::vector<std::wstring> kept;
  for (const std::wstring& line : lines)
    if (line.rfind(L"D3D ", 0) != 0) kept.push_back(line);
  return kept;
}

TEST_F(MainWindow, OpensWithItsNameAndEndsOnEscape) {
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  EXPECT_EQ(viewer.title(), L"Plimm Viewer");
  PostMessageW(viewer.window(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(viewer.waitForExit(10000), 0u);
}

TEST_F(MainWindow, EscapeEndsTheProcessWhileTheThreeDViewHasTheFocus) {
  ViewerProcess viewer(quoted(viewerFixture(L"parts.wrl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  HWND view = viewer.control(control_id::meshView);
  EXPECT_TRUE(IsWindowVisible(view));
  PostMessageW(view, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(viewer.waitForExit(10000), 0u);
}

TEST_F(MainWindow, ClosingTheWindowEndsTheProcess) {
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  PostMessageW(viewer.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.waitForExit(10000), 0u);
}

TEST_F(MainWindow, TitleShowsTheFileNameCutAfter240Units) {
  const std::wstring prefix = L"Plimm Viewer \u2013 ";
  const std::wstring a239(239, L'a'), a240(240, L'a'), a300(300, L'a');
  const std::wstring face = L"\U0001F600";  // two UTF-16 units
  struct Case {
    std::wstring argument;
    std::wstring title;
  };
  const Case cases[] = {
      {L"C:\\models\\" + a300 + L".wrl", prefix + a240 + L"\u2026"},
      {L"C:\\models\\" + a240, prefix + a240 + L"\u2026"},
      {L"C:\\models\\" + a239, prefix + a239},
      // A cut through a surrogate pair keeps neither half.
      {L"C:\\models\\" + a239 + face + L"b.wrl", prefix + a239 + L"\u2026"},
      {L"C:/models/forward.wrl", prefix + L"forward.wrl"},
  };
  for (const Case& c : cases) {
    ViewerProcess viewer(quoted(c.argument));
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return viewer.title() == c.title; }, 5000)) << viewer.title().size();
  }
}

TEST_F(MainWindow, RelativeNameIsTheWholeTitleAndLoads) {
  const std::wstring fixture = viewerFixture(L"parts.wrl");
  ViewerProcess viewer(L"parts.wrl", fixture.substr(0, fixture.find_last_of(L'\\')));
  ASSERT_NE(viewer.window(), nullptr);
  EXPECT_EQ(viewer.title(), L"Plimm Viewer \u2013 parts.wrl");
  EXPECT_TRUE(viewer.waitForLoaded());
}

TEST_F(MainWindow, DiagnosticsOfALoadThatSucceeds) {
  // An STL whose header names its exporter: the load reports what it inferred.
  const std::wstring path = viewerFixture(L"exported.stl");
  ViewerProcess viewer(quoted(path));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  std::vector<std::wstring> lines = withoutDeviceLines(linesOf(viewer.diagnostics()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), L"file loaded successfully");
  const std::vector<std::wstring> probe = probeLines(path);
  ASSERT_FALSE(probe.empty()) << "the fixture's header names its exporter";
  EXPECT_EQ(lines, probe);
  EXPECT_FALSE(IsWindowVisible(viewer.control(control_id::progress)));
  EXPECT_TRUE(IsWindowVisible(viewer.control(control_id::meshView)));
}

TEST_F(MainWindow, DiagnosticsOfALoadThatFails) {
  // "BM" with a pixel offset beyond the file and a header cut short: BMP errors, then no model.
  std::string bytes = "BM";
  bytes += std::string(4, '\0') + std::string(4, '\0') + std::string("\xFF\xFF\x00\x00", 4) + std::string(30, '\x01');
  const std::wstring path = scratchFile(L"broken.bmp", bytes);
  ViewerProcess viewer(quoted(path));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForSettledText());
  const std::vector<std::wstring> lines = linesOf(viewer.diagnostics());
  const std::vector<std::wstring> probe = probeLines(path);
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(lines, probe);
  for (const std::wstring& line : lines) EXPECT_NE(line, L"file loaded successfully");
  EXPECT_TRUE(IsWindowVisible(viewer.control(control_id::progress)));
  EXPECT_EQ(SendMessageW(viewer.control(control_id::progress), PBM_GETPOS, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(viewer.control(control_id::meshView)));
  DeleteFileW(path.c_str());
}

// A 24-bit BMP of width × height pixels; its decoder asks nothing of the load's sink, so its
// load ends as loaded even when it was cancelled.
std::string plainBmp(uint32_t width, uint32_t height) {
  const uint32_t row = (width * 3 + 3) & ~3u;
  const uint32_t pixels = row * height;
  std::string bytes(54 + size_t(pixels), '\x40');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put32(2, uint32_t(bytes.size()));
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put32(26, 1 | (24u << 16));
  put32(30, 0);
  put32(34, pixels);
  put32(38, 2835), put32(42, 2835), put32(46, 0), put32(50, 0);
  return bytes;
}

// Whether the process maps a view of exactly `bytes` (rounded up to whole pages).
bool mapsExactly(HANDLE process, uint64_t bytes) {
  const uint64_t pages = (bytes + 4095) & ~uint64_t(4095);
  MEMORY_BASIC_INFORMATION region;
  for (uint8_t* at = nullptr; VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
       at = static_cast<uint8_t*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_MAPPED && region.RegionSize == pages) return true;
    if (region.RegionSize == 0) break;
  }
  return false;
}

void dropFiles(const ViewerProcess& viewer, const std::vector<std::wstring>& paths,
               std::vector<std::unique_ptr<ViewerProcess::Block>>* blocks) {
  std::vector<wchar_t> names;
  for (const std::wstring& path : paths) {
    names.insert(names.end(), path.begin(), path.end());
    names.push_back(0);
  }
  names.push_back(0);
  std::vector<uint8_t> drop(sizeof(DROPFILES) + names.size() * sizeof(wchar_t), 0);
  DROPFILES header = {};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(drop.data(), &header, sizeof header);
  std::memcpy(drop.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  blocks->push_back(std::make_unique<ViewerProcess::Block>(viewer.process(), drop.size()));
  blocks->back()->write(drop.data(), drop.size());
  PostMessageW(viewer.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(blocks->back()->at()), 0);
}

// A large VRML scene of many boxes in groups: its load runs long enough for a second file to
// replace it.
std::string largeScene(uint32_t groups, uint32_t boxesPerGroup) {
  const std::string box = "Transform { translation 1 2 3 children Shape { geometry Box { size 1 1 1 } } }\n";
  std::string group = "Group { children [\n";
  for (uint32_t i = 0; i < boxesPerGroup; ++i) group += box;
  group += "] }\n";
  std::string text = "#VRML V2.0 utf8\nGroup { children [\n";
  text.reserve(text.size() + group.size() * groups + 8);
  for (uint32_t i = 0; i < groups; ++i) text += group;
  return text + "] }\n";
}

// Whether the process has a mapped view of at least `bytes` (a mapped file of that size).
bool mapsAtLeast(HANDLE process, uint64_t bytes) {
  MEMORY_BASIC_INFORMATION region;
  for (uint8_t* at = nullptr; VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
       at = static_cast<uint8_t*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_MAPPED && region.RegionSize >= bytes) return true;
    if (region.RegionSize == 0) break;
  }
  return false;
}

TEST_F(MainWindow, SecondFileWhileAFirstLoadsShowsOnlyTheSecond) {
  const std::string scene = largeScene(1500, 400);
  const uint64_t largeBytes = scene.size();
  const std::wstring large = scratchFile(L"large.wrl", scene);
  const std::wstring second = viewerFixture(L"parts.wrl");
  ViewerProcess viewer(quoted(large));
  ASSERT_NE(viewer.window(), nullptr);
  // The first load is still running: its progress moves and nothing has been shown.
  EXPECT_TRUE(IsWindowVisible(viewer.control(control_id::progress)));
  ASSERT_EQ(viewer.diagnostics().find(L"file loaded successfully"), std::wstring::npos) << "the first load ended too soon";

  EXPECT_TRUE(mapsAtLeast(viewer.process(), largeBytes)) << "the first file is mapped while it loads";
  // Dropped on the window while the first loads.
  std::vector<std::unique_ptr<ViewerProcess::Block>> blocks;
  dropFiles(viewer, {second}, &blocks);

  ASSERT_TRUE(viewer.waitForLoaded(60000));
  EXPECT_EQ(viewer.title(), L"Plimm Viewer \u2013 parts.wrl");
  const std::vector<ViewerProcess::TreeNode> nodes = viewer.treeNodes();
  ASSERT_EQ(nodes.size(), 11u) << "the tree is the second file's";
  // The first job's completion is discarded and everything it held freed: its file is no longer
  // mapped, and what shows stays the second file.
  EXPECT_TRUE(waitUntil([&] { return !mapsAtLeast(viewer.process(), largeBytes); }, 30000));
  EXPECT_EQ(viewer.title(), L"Plimm Viewer \u2013 parts.wrl");
  EXPECT_EQ(viewer.treeNodes().size(), 11u);
  DeleteFileW(large.c_str());
}

TEST_F(MainWindow, AFinishedLoadThatWasReplacedIsFreed) {
  const std::string image = plainBmp(1000, 997);
  const std::wstring first = scratchFile(L"replaced.bmp", image);
  const std::wstring second = viewerFixture(L"parts.wrl");
  std::vector<std::unique_ptr<ViewerProcess::Block>> blocks;
  {
    // Shown, the image stays mapped: the check below can see a mapping.
    ViewerProcess viewer(quoted(first));
    ASSERT_NE(viewer.window(), nullptr);
    ASSERT_TRUE(viewer.waitForLoaded());
    EXPECT_TRUE(mapsExactly(viewer.process(), image.size()));
  }
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  // Both drops wait in the queue: the second replaces the first at once, whose job still ends
  // as loaded and then has its completion discarded.
  dropFiles(viewer, {first}, &blocks);
  dropFiles(viewer, {second}, &blocks);
  ASSERT_TRUE(viewer.waitForLoaded());
  EXPECT_EQ(viewer.title(), L"Plimm Viewer \u2013 parts.wrl");
  EXPECT_TRUE(waitUntil([&] { return !mapsExactly(viewer.process(), image.size()); }, 10000))
      << "the replaced image is unmapped";
  EXPECT_FALSE(IsWindowVisible(viewer.control(control_id::imageView)));
  EXPECT_EQ(viewer.treeNodes().size(), 11u);
  DeleteFileW(first.c_str());
}

// A compressed file's content stays with the document on screen: the page read again for the
// clipboard comes from it, long after the load's own record is gone.
TEST_F(MainWindow, ACompressedDocumentKeepsItsContentWhileItIsShown) {
  ViewerProcess viewer(quoted(viewerFixture(L"large-picture.bmp.gz")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  const DWORD before = GetClipboardSequenceNumber();
  viewer.command(command_id::copy);
  ASSERT_TRUE(waitUntil([&] { return GetClipboardSequenceNumber() != before; }, 10000));
  const ClipboardPicture picture = readClipboardPicture();
  ASSERT_EQ(picture.width, 1000u);
  ASSERT_EQ(picture.height, 997u);
  for (uint64_t i : {uint64_t(0), uint64_t(500) * 1000 + 500, uint64_t(996) * 1000 + 999})
    EXPECT_EQ(picture.topDown[i], 0xFF906030u) << i;
  EXPECT_EQ(viewer.waitForExit(0), DWORD(STILL_ACTIVE));
}

TEST_F(MainWindow, DroppedFilesOpenTheFirst) {
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  std::vector<std::unique_ptr<ViewerProcess::Block>> blocks;
  dropFiles(viewer, {viewerFixture(L"parts.wrl"), viewerFixture(L"exported.stl")}, &blocks);
  ASSERT_TRUE(viewer.waitForLoaded());
  EXPECT_EQ(viewer.title(), L"Plimm Viewer \u2013 parts.wrl");
}

// The open dialog's window: a dialog of the viewer's process other than the main window.
HWND findOpenDialog(const ViewerProcess& viewer) {
  struct Search {
    DWORD process;
    HWND main;
    HWND found;
  } search{viewer.processId(), viewer.window(), nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        Search* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (owner == s->process && window != s->main && IsWindowVisible(window) && std::wstring(name) == L"#32770") {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(MainWindow, OpenDialogOpensTheChosenFile) {
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  viewer.command(command_id::open);
  HWND dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = findOpenDialog(viewer)) != nullptr; }, 10000));
  // The file name box: the edit inside the name combo box (or an edit of its own).
  HWND name = nullptr;
  if (HWND box = GetDlgItem(dialog, cmb13)) {
    EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
          wchar_t className[16] = {};
          GetClassNameW(child, className, 16);
          if (lstrcmpiW(className, L"Edit") != 0) return TRUE;
          *reinterpret_cast<HWND*>(found) = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&name));
  }
  if (!name) name = GetDlgItem(dialog, edt1);
  ASSERT_NE(name, nullptr);
  const std::wstring path = viewerFixture(L"parts.wrl");
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(viewer.waitForLoaded());
  EXPECT_EQ(viewer.title(), L"Plimm Viewer \u2013 parts.wrl");
  EXPECT_EQ(findOpenDialog(viewer), nullptr);
}

}  // namespace
