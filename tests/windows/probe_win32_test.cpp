// plimm-probe.exe end to end under Windows (or Wine): it sits beside this program in bin/.
#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace {
// The cut keeps the last separator. Without any separator, npos + 1 wraps to 0 and the bare name
// is returned.
std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t self[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// The status stays 0xFFFFFFFF when the pipe or the process could not be created, so it cannot be
// mistaken for the 0, 1 or 2 the tests expect.
struct ProbeRun {
  std::string out;
  DWORD status = 0xFFFFFFFF;
};

ProbeRun runProbe(const std::wstring& arguments) {
  ProbeRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  // Both pipe ends were created inheritable; only the write end is meant for the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // The program path is quoted because it may contain blanks. CreateProcessW may write to the
  // command line, so it gets the string's own buffer and not a constant.
  std::wstring command = L"\"" + besideThisProgram(L"plimm-probe.exe") + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // The parent's copy of the write end has to go before reading starts. While it is open, ReadFile
  // would never see the end of the pipe and the loop below would hang.
  CloseHandle(writeEnd);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) run.out.append(buffer, got);
    // The wait comes after the pipe is read to its end. In the other order, a child with more
    // output than the pipe holds would block on writing while this side waits for it to exit.
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

std::wstring scratchFile(const wchar_t* name, const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder, n) + L"plimm-probe-" + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

// Asks the system for the expected text instead of spelling it out, so the check does not depend
// on the display language or on Wine's own wording. A failed conversion gives an empty string.
std::string systemTextUtf8(DWORD error) {
  wchar_t text[1024];
  DWORD n = FormatMessageW(0x12FF, nullptr, error, 0, text, 1024, nullptr);
  char utf8[4096];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(n), utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, bytes > 0 ? size_t(bytes) : 0);
}

// A skip in SetUp keeps the test body from running, so a build without the probe shows skipped
// tests, not failures.
class WindowsProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetFileAttributesW(besideThisProgram(L"plimm-probe.exe").c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "plimm-probe.exe is not built";
  }
};
}  // namespace

TEST_F(WindowsProbe, MissingFileShowsTheSystemTextWithLfLineEnds) {
  // Creating and then deleting the file gives a path in an existing folder where the file itself
  // is surely absent.
  std::wstring path = scratchFile(L"gone.bin", "");
  DeleteFileW(path.c_str());
  ProbeRun run = runProbe(L"\"" + path + L"\"");
  EXPECT_EQ(run.status, 1u);
  EXPECT_EQ(run.out, systemTextUtf8(2) + "\n");
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

TEST_F(WindowsProbe, OutcomesOfEmptyUnrecognisedAndLoadedFiles) {
  // An empty file fails without printing anything, unlike the missing file, which prints the
  // system's text.
  ProbeRun empty = runProbe(L"\"" + scratchFile(L"empty.bin", "") + L"\"");
  EXPECT_EQ(empty.status, 1u);
  EXPECT_EQ(empty.out, "");
  ProbeRun garbage = runProbe(L"--json \"" + scratchFile(L"garbage.bin", std::string(100, 'z')) + L"\"");
  EXPECT_EQ(garbage.status, 1u);
  EXPECT_EQ(garbage.out, "{\"outcome\":\"failed\",\"class\":\"none\",\"imageKind\":0,\"modelKind\":0,\"diagnostics\":[]}\n");
  // A tag of four bytes and 64768 zero bytes, 64772 in all, is enough to be loaded as an image.
  ProbeRun screen = runProbe(L"\"" + scratchFile(L"screen.lmp", "war " + std::string(64768, '\0')) + L"\"");
  EXPECT_EQ(screen.status, 0u);
  EXPECT_EQ(screen.out, "file loaded successfully\n");
  // A wrong command line has its own status, 2, apart from the 1 of a file that did not load.
  EXPECT_EQ(runProbe(L"--no-such-option x").status, 2u);
}

TEST_F(WindowsProbe, NonAsciiPathsReachTheFile) {
  ProbeRun run = runProbe(L"\"" + scratchFile(L"\u041C\u043E\u0434\u0435\u043B\u044C.lmp", "war " + std::string(64768, '\0')) + L"\"");
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.out, "file loaded successfully\n");
}

namespace {
// The first call only measures and the second fills the string. The length is passed explicitly,
// so no ending zero is counted; empty text measures 0 and skips the second call.
std::string utf8Of(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

void writeWide(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}
}  // namespace

// A folder and its files named outside ASCII and the ANSI code page, walked with wide paths.
TEST_F(WindowsProbe, FoldersWithWideNamesAreCheckedInOneRun) {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp, n) + L"plimm-batch-\u041C\u043E\u0434\u0435\u043B\u0438";
  const std::wstring sub = folder + L"\\\u00E9t\u00E9";
  // The parent has to be made first. The results are not checked, so folders left by an
  // interrupted run are simply used again.
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(sub.c_str(), nullptr);
  const std::wstring screen = folder + L"\\\u0444\u0430\u0439\u043B.lmp";
  const std::wstring garbage = folder + L"\\b-garbage.bin";
  const std::wstring stl = sub + L"\\\u4E09\u89D2.stl";
  writeWide(screen, "war " + std::string(64768, '\0'));
  writeWide(garbage, std::string(300, 'q'));
  // A solid without facets still loads, but with two warnings, which gives the summary its file
  // with warnings.
  writeWide(stl, "solid x\nendsolid x\n");

  // Sorted by name: ASCII first, then the Latin folder, then the Cyrillic file.
  const std::string expected = utf8Of(garbage) + ": not recognised\n" + utf8Of(stl) + ": loaded, 2 warnings\n" +
                               utf8Of(screen) + ": loaded\n" +
                               "3 files: 2 loaded (1 with warnings), 0 failed, 1 not recognised\n";
  // One file that is not recognised is enough for status 1, although the other two load.
  ProbeRun one = runProbe(L"-r -j 1 \"" + folder + L"\"");
  EXPECT_EQ(one.status, 1u);
  EXPECT_EQ(one.out, expected);
  // The lines must come in the same sorted order as with -j 1, whichever file is done first.
  ProbeRun four = runProbe(L"-r -j 4 \"" + folder + L"\"");
  EXPECT_EQ(four.out, expected);

  // Without -r the folder below is left out; --json gives each path, backslashes escaped.
  ProbeRun flat = runProbe(L"--json \"" + folder + L"\"");
  std::string escaped = utf8Of(screen);
  // After the insertion the original backslash stands at at + 1, so the search goes on two places
  // further; a step of one would find it again without end. For example, a\b is matched at 1,
  // becomes a\\b and is searched on from 3.
  for (size_t at = 0; (at = escaped.find('\\', at)) != std::string::npos; at += 2) escaped.insert(at, 1, '\\');
  EXPECT_NE(flat.out.find("{\"path\":\"" + escaped + "\",\"outcome\":\"loaded\",\"class\":\"image\",\"imageKind\":2,"),
            std::string::npos)
      << flat.out;
  // This character occurs only in the name of the file in the subfolder.
  EXPECT_EQ(flat.out.find("\u4E09"), std::string::npos);
  // Two lines for two files: the JSON output has no summary line.
  EXPECT_EQ(std::count(flat.out.begin(), flat.out.end(), '\n'), 2);

  // Files named one by one keep the order given; all loaded is status 0.
  ProbeRun named = runProbe(L"\"" + screen + L"\" \"" + stl + L"\"");
  EXPECT_EQ(named.status, 0u);
  // The order given is the reverse of the sorted one above, where the STL file comes before the
  // screen.
  EXPECT_EQ(named.out, utf8Of(screen) + ": loaded\n" + utf8Of(stl) + ": loaded, 2 warnings\n" +
                           "2 files: 2 loaded (1 with warnings), 0 failed, 0 not recognised\n");
  // RemoveDirectoryW removes only empty folders, so the files go first, then the inner folder,
  // then the outer one.
  DeleteFileW(screen.c_str());
  DeleteFileW(garbage.c_str());
  DeleteFileW(stl.c_str());
  RemoveDirectoryW(sub.c_str());
  RemoveDirectoryW(folder.c_str());
}
