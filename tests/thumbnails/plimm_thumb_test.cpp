// plimm-thumb.exe end to end: thumbnails written as BMP files, one or in batch, failures in
// words; and the handler's registration read back from the registry (per machine it is what
// COM honours here, so objects are then made by class identifier).
#include <objbase.h>

#include "handler_support.h"

using namespace thumbnail_test;

namespace {

struct ProgramRun {
  std::string output;  // stdout and stderr together
  // Stays at this value when the pipe or the process cannot be made, so it equals none of the
  // statuses 0, 1 or 2 the tests expect.
  DWORD status = 0xFFFFFFFF;
};

// Starts the program with both output streams on one pipe, reads until the pipe closes, then waits
// for the exit status. A failure to start is not reported here; the caller sees it as the initial
// status and empty output.
ProgramRun runProgram(const std::wstring& program, const std::wstring& arguments) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  // Both pipe ends were created inheritable; the child needs only the write end, so the read end
  // is withheld.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW takes the program from the first word of this string, so the quotes keep a path
  // with spaces whole. It may also write into the string, which is why a modifiable buffer is
  // passed.
  std::wstring command = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                      &process);
  // The child has its own copy by now. If this one stayed open, the pipe would never report its
  // end and the read loop below would never finish.
  CloseHandle(writeEnd);
  if (started) {
    // Output is drained before the wait: a child that fills the pipe blocks until someone reads,
    // so waiting first could stall both processes.
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) run.output.append(buffer, got);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 124);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

ProgramRun plimmThumb(const std::wstring& arguments) { return runProgram(besideThisProgram(L"plimm-thumb.exe"), arguments); }

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// A BMP file written by plimm-thumb: version-5 header, 32 bits with an alpha mask, bottom-up.
Picture readBmp(const std::wstring& path) {
  // Every early return hands this back without pixels, so callers check `side` before they use it.
  Picture p;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return p;
  std::vector<uint8_t> bytes(size_t(fileSize(path)));
  DWORD got = 0;
  ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(file);
  auto le32 = [&](size_t at) { return uint32_t(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
  // 138 bytes are the 14-byte file header plus the 124-byte version-5 header; all the fields read
  // below lie inside them.
  EXPECT_GE(got, 138u);
  if (got < 138) return p;
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(le32(14), 124u) << "version-5 header";
  EXPECT_EQ(bytes[28], 32) << "32 bits per pixel";
  EXPECT_EQ(le32(14 + 52), 0xFF000000u) << "alpha mask";
  const uint32_t offset = le32(10), width = le32(18), height = le32(22);
  EXPECT_EQ(width, height);
  // The expectation above only records a mismatch, so the function must still leave here before it
  // copies. The product is taken in 64 bits: a side of 65536 needs 17179869184 bytes, which would
  // wrap to 0 in 32.
  if (width != height || offset + uint64_t(width) * height * 4 > got) return p;
  p.side = width;
  p.pixels.resize(uint64_t(width) * height);
  // Turns the rows top-down. With a side of 48, row 0 comes from file row 47, which starts 47 *
  // 192 = 9024 bytes after the pixel offset. Four-byte pixels leave no row padding to skip.
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&p.pixels[uint64_t(y) * width], &bytes[offset + uint64_t(height - 1 - y) * width * 4], width * 4);
  return p;
}

// Draws one model twice, through the program and through the handler directly, and compares the
// two pictures pixel by pixel.
TEST_F(ThumbnailDll, PlimmThumbWritesWhatTheShellReceives) {
  const std::wstring out = scratchFolder(L"single") + L"\\cone.bmp";
  const ProgramRun run = plimmThumb(quoted(fixture(L"cone-on-cube.wrl")) + L" 40 " + quoted(out));
  EXPECT_EQ(run.status, 0u) << run.output;
  EXPECT_EQ(run.output, "");
  const Picture written = readBmp(out);
  const Outcome direct = thumbnailOf(handler, fixture(L"cone-on-cube.wrl"), 40);
  ASSERT_EQ(direct.thumbnail, S_OK);
  // An unreadable file must stop the test here, before a pixel is looked up in an empty picture.
  ASSERT_GT(written.side, 0u);
  EXPECT_EQ(written.side, direct.picture.side);
  EXPECT_EQ(written.pixels, direct.picture.pixels) << "the same pixels, alpha included";
  EXPECT_EQ(written.at(0, 0), 0u) << "transparent around the model";
}

// The batch form takes the size, the output folder, then the files. Three of the five fail, and
// cube.wrl comes last so that its picture proves the run went on past them.
TEST_F(ThumbnailDll, PlimmThumbBatchWritesEveryFileAndNamesEachFailure) {
  const std::wstring folder = scratchFolder(L"batch");
  const ProgramRun run = plimmThumb(L"24 " + quoted(folder) + L" " + quoted(fixture(L"sky-box.wrl")) + L" " +
                             quoted(fixture(L"tetrahedron.stl")) + L" " + quoted(folder + L"\\gone.wrl") + L" " +
                             quoted(fixture(L"nothing-drawn.wrl")) + L" " + quoted(sample(L"cube.wrl")));
  EXPECT_EQ(run.status, 1u) << "some files failed";
  // The sky leaves nothing to crop, so the side is exactly twice the asked 24. The cube's picture
  // is cropped to the model, so only its presence is checked.
  EXPECT_EQ(readBmp(folder + L"\\sky-box.wrl.bmp").side, 48u);
  EXPECT_GT(readBmp(folder + L"\\cube.wrl.bmp").side, 0u) << "files after a failure are still made";
  // A failed file must leave no output behind, not even an empty one.
  EXPECT_EQ(GetFileAttributesW((folder + L"\\tetrahedron.stl.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(run.output.find("tetrahedron.stl: E_INVALIDARG (0x80070057): not a VRML 1.0 or 2.0 file"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("gone.wrl: ERROR_FILE_NOT_FOUND (0x80070002): the file cannot be opened"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("nothing-drawn.wrl: E_NOTIMPL (0x80004001)"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("sky-box"), std::string::npos) << "success is silent";
}

TEST_F(ThumbnailDll, PlimmThumbRefusesBadUsage) {
  // Covers missing arguments, a size that is not a number in both the single and the batch form,
  // an unknown option and a surplus argument. Status 2 keeps these apart from status 1, files that
  // failed.
  for (const wchar_t* arguments : {L"", L"a.wrl", L"a.wrl 64", L"a.wrl big out.bmp", L"--register --everyone",
                                   L"--unregister --machine extra", L"big out a.wrl"})
    EXPECT_EQ(plimmThumb(arguments).status, 2u) << std::string(arguments, arguments + std::wcslen(arguments));
  EXPECT_EQ(plimmThumb(L"--help").status, 0u);
}

// ---- registration ----

constexpr wchar_t classKey[] = L"Software\\Classes\\CLSID\\{90F0E0FA-2536-4DA5-835B-8173D6027911}";
constexpr wchar_t serverKey[] =
    L"Software\\Classes\\CLSID\\{90F0E0FA-2536-4DA5-835B-8173D6027911}\\InprocServer32";
// The shell finds a file type's thumbnail handler under the ShellEx subkey named by the
// IThumbnailProvider interface identifier; the subkey's default value is the handler's class
// identifier.
constexpr wchar_t wrlHandlerKey[] = L"Software\\Classes\\.wrl\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";
constexpr wchar_t wrzHandlerKey[] = L"Software\\Classes\\.wrz\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";

// The value as a string, or "(none)".
std::wstring registryString(HKEY root, const wchar_t* key, const wchar_t* name) {
  // A value of another type, or one too long for this buffer, also reads as "(none)".
  wchar_t value[1024];
  DWORD bytes = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) return L"(none)";
  return value;
}

bool keyExists(HKEY root, const wchar_t* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Ignores case without regard to locale, but compares the text alone: a short name or a relative
// form of the same file counts as different.
bool samePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Registration writes into the test prefix's registry; every test leaves it as it found it.
class Registration : public ThumbnailDll {
 protected:
  void SetUp() override {
    ThumbnailDll::SetUp();
    // A single-threaded apartment fits the "Apartment" model the handler registers, so COM makes
    // the object directly on the test's thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  // Runs even when an ASSERT ends a test early, so both scopes are cleared whatever the test had
  // registered. Statuses are ignored, since usually there is nothing left to remove.
  void TearDown() override {
    plimmThumb(L"--unregister");
    plimmThumb(L"--unregister --machine");
    CoUninitialize();
  }
  // `root` chooses the scope: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. A null value name reads a
  // key's default value.
  void expectRegistered(HKEY root) {
    EXPECT_EQ(registryString(root, classKey, nullptr), L"Ardel VRML Thumbnails");
    const std::wstring server = registryString(root, serverKey, nullptr);
    EXPECT_TRUE(samePath(server, besideThisProgram(thumbnailDllName))) << narrow(server);
    EXPECT_EQ(registryString(root, serverKey, L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(registryString(root, wrlHandlerKey, nullptr), thumbnailClassIdText);
    EXPECT_EQ(registryString(root, wrzHandlerKey, nullptr), thumbnailClassIdText);
  }
  void expectUnregistered(HKEY root) {
    EXPECT_FALSE(keyExists(root, classKey));
    EXPECT_FALSE(keyExists(root, wrlHandlerKey));
    EXPECT_FALSE(keyExists(root, wrzHandlerKey));
  }
  // An object made by COM from the registration, drawing a thumbnail.
  HRESULT thumbnailThroughCom() {
    IInitializeWithFile* object = nullptr;
    HRESULT result = CoCreateInstance(thumbnailClassId, nullptr, CLSCTX_INPROC_SERVER, initializeWithFileIid,
                                      reinterpret_cast<void**>(&object));
    // The code is returned rather than asserted, because one caller expects creation to fail.
    if (FAILED(result)) return result;
    result = object->Initialize(fixture(L"sky-box.wrl").c_str(), STGM_READ);
    if (SUCCEEDED(result)) {
      IThumbnailProvider* provider = providerOf(object);
      HBITMAP bitmap = nullptr;
      WTS_ALPHATYPE alpha;
      result = provider->GetThumbnail(16, &bitmap, &alpha);
      // The caller owns the bitmap and must delete it. Asked for 16, the sky box comes back 32
      // wide.
      if (bitmap) {
        EXPECT_EQ(pictureOf(bitmap).side, 32u);
        DeleteObject(bitmap);
      }
      provider->Release();
    }
    object->Release();
    return result;
  }
};

TEST_F(Registration, PerMachineRegistrationLetsComMakeTheObjects) {
  const ProgramRun registered = plimmThumb(L"--register --machine");
  ASSERT_EQ(registered.status, 0u) << registered.output;
  EXPECT_NE(registered.output.find("registered"), std::string::npos);
  expectRegistered(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(thumbnailThroughCom(), S_OK);
  // The object is released by now, so COM may unload the DLL it loaded before the entries are
  // removed.
  CoFreeUnusedLibraries();

  const ProgramRun unregistered = plimmThumb(L"--unregister --machine");
  ASSERT_EQ(unregistered.status, 0u) << unregistered.output;
  expectUnregistered(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.wrl\\ShellEx")) << "made for the handler alone";
  // The same call succeeded above, so this failure shows that the object had come from the entries
  // just removed.
  EXPECT_EQ(thumbnailThroughCom(), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(plimmThumb(L"--unregister --machine").status, 0u) << "unregistering twice is no failure";
}

// Checks that the per-user entries stay out of the machine's hive. No object is made through COM
// here, as only the per-machine registration is honoured.
TEST_F(Registration, PerUserRegistrationWritesTheCurrentUsersClasses) {
  ASSERT_EQ(plimmThumb(L"--register").status, 0u);
  expectRegistered(HKEY_CURRENT_USER);
  expectUnregistered(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(plimmThumb(L"--unregister").status, 0u);
  expectUnregistered(HKEY_CURRENT_USER);
}

TEST_F(Registration, UnregisteringLeavesAnotherHandlersFileTypeEntry) {
  ASSERT_EQ(plimmThumb(L"--register").status, 0u);
  constexpr wchar_t other[] = L"{12345678-1234-1234-0102-030405060708}";
  HKEY key = nullptr;
  // Opens the key that registration has just made, so the next call replaces the handler's class
  // identifier with a foreign one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wrlHandlerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating null: 39 characters, 78 bytes.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
  RegCloseKey(key);
  ASSERT_EQ(plimmThumb(L"--unregister").status, 0u);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, classKey));
  EXPECT_EQ(registryString(HKEY_CURRENT_USER, wrlHandlerKey, nullptr), other) << "another handler's";
  // Unregistering leaves the foreign entry alone, so TearDown would not remove it either; the test
  // must do it.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.wrl");
}

// Imports the .reg file and holds it to the same checks as `--register --machine`. The program
// then unregisters, so both ways must write the same entries.
TEST_F(Registration, RegFileBesideTheDllRegistersThePerMachineEntries) {
  const std::wstring regFile = besideThisProgram(L"ArdelVrmlThumbnails.reg");
  ASSERT_NE(GetFileAttributesW(regFile.c_str()), INVALID_FILE_ATTRIBUTES);
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  // `/S` makes regedit import without asking; a prompt would hold up the run.
  const ProgramRun imported = runProgram(std::wstring(windows) + L"\\regedit.exe", L"/S " + quoted(regFile));
  ASSERT_EQ(imported.status, 0u) << imported.output;
  expectRegistered(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(thumbnailThroughCom(), S_OK);
  CoFreeUnusedLibraries();
  ASSERT_EQ(plimmThumb(L"--unregister --machine").status, 0u);
  expectUnregistered(HKEY_LOCAL_MACHINE);
}

}  // namespace
