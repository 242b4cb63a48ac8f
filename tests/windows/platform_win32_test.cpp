// The Win32 half of the platform layer, run under Wine on the build machine.
#include <windows.h>
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include "foundation/mapped_file.h"
#include "foundation/memory.h"
#include "foundation/platform.h"
#include "loading/formatting_sink.h"

namespace {
// GetTempPathW returns the length without the ending zero, and the folder ends in a backslash, so
// the name can follow directly.
std::wstring scratchPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder, n) + L"plimm-windows-" + name;
}
// CREATE_ALWAYS replaces whatever an earlier run left under this name. The check is an EXPECT
// because a fatal assertion cannot be used in a function that returns a value.
std::wstring writeFile(const wchar_t* name, const std::string& bytes) {
  std::wstring path = scratchPath(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}
// wchar_t has 16 bits on Windows, so only the pointer type changes. The result points into path
// and is valid no longer than that string.
const char16_t* u16(const std::wstring& path) { return reinterpret_cast<const char16_t*>(path.c_str()); }

struct Seen {
  uint32_t code = 0;
  uint64_t argument = 0;
  int calls = 0;
};
// Each call overwrites code and argument, so they describe the last report, while calls counts
// them all.
uint64_t remember(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  Seen* seen = static_cast<Seen*>(context);
  seen->code = code;
  seen->argument = argument;
  ++seen->calls;
  return 1;
}

// The returned length decides how much of the buffer is used; a length of 0 gives an empty string.
std::u16string systemText(uint32_t error) {
  char16_t buffer[1024];
  return std::u16string(buffer, platformSystemMessage(error, buffer, 1024));
}
// capacity counts UTF-16 units, not bytes, and must not exceed the 64 units of out.
std::u16string convert(uint32_t codePage, const std::string& bytes, uint32_t capacity = 64) {
  char16_t out[64];
  return std::u16string(out, platformMultiByteToWide(codePage, bytes.data(), uint32_t(bytes.size()), out, capacity));
}
}  // namespace

TEST(WindowsMapping, WholeFileIsMappedReadOnly) {
  // 70000 bytes is more than 64 KiB, so the view spans more than one allocation unit of Windows.
  // The factor 7 is odd, so the pattern takes all 256 byte values before it repeats.
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  std::wstring path = writeFile(L"mapped.bin", bytes);
  MappedFile file;
  Seen seen;
  DiagnosticSink sink{&seen, remember};
  ASSERT_TRUE(mappedFileOpen(&file, u16(path), &sink));
  EXPECT_EQ(seen.calls, 0);
  ASSERT_EQ(file.size, bytes.size());
  ASSERT_NE(file.view, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.view), file.size), bytes);
  // The handles are closed: the file can be deleted while the view lives (FILE_SHARE_DELETE).
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  // The last byte is read after the deletion: 69999 * 7 = 489993, whose low byte is 9.
  EXPECT_EQ(file.view[69999], uint8_t(69999 * 7));
  mappedFileClose(&file);
  EXPECT_EQ(file.view, nullptr);
}

// Windows refuses to create a mapping of a file of length zero, so an empty file is a case of its
// own: opening succeeds, with a null view and size 0.
TEST(WindowsMapping, EmptyFileOpensWithoutAView) {
  std::wstring path = writeFile(L"empty.bin", "");
  MappedFile file;
  ASSERT_TRUE(mappedFileOpen(&file, u16(path), nullptr));
  EXPECT_EQ(file.view, nullptr);
  EXPECT_EQ(file.size, 0u);
  mappedFileClose(&file);
  DeleteFileW(path.c_str());
}

TEST(WindowsMapping, MissingFileReportsError2WithItsSystemText) {
  std::wstring path = scratchPath(L"missing.bin");
  // Removes a file that might be left over, so that the open surely fails with error 2, the number
  // expected as the argument.
  DeleteFileW(path.c_str());
  MappedFile file;
  Seen seen;
  DiagnosticSink sink{&seen, remember};
  EXPECT_FALSE(mappedFileOpen(&file, u16(path), &sink));
  EXPECT_EQ(seen.code, 0x80000b00u);
  EXPECT_EQ(seen.argument, 2u);
  EXPECT_EQ(file.view, nullptr);
  // Windows' English wording, or Wine's own, in maximum-width form: one line ending in a blank.
  std::u16string text = systemText(2);
  EXPECT_TRUE(text == u"The system cannot find the file specified. " || text == u"File not found. ")
      << std::string(text.begin(), text.end());
  EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(text.find(u'\n'), std::u16string::npos);
  // An error number without a system message gives an empty text.
  EXPECT_EQ(systemText(0x7FFF), u"");
}

TEST(WindowsMapping, MissingFileLineFromTheFormatter) {
  struct Line {
    std::u16string text;
  } line;
  FormattingSink sink;
  // The formatter delivers its finished line under code 6, with the argument as a pointer to
  // UTF-16 text. The line is copied inside the callback, so the test does not rely on the pointer
  // afterwards.
  formattingSinkInit(&sink, &line, [](void* context, uint32_t code, uint64_t argument, const char16_t*) -> uint64_t {
    if (code == 6) static_cast<Line*>(context)->text = reinterpret_cast<const char16_t*>(argument);
    return 1;
  });
  MappedFile file;
  std::wstring path = scratchPath(L"missing-too.bin");
  EXPECT_FALSE(mappedFileOpen(&file, u16(path), &sink.head));
  // For a file error the line is the system text alone, without a prefix like the one registry
  // errors get.
  EXPECT_EQ(line.text, systemText(2));
  EXPECT_FALSE(line.text.empty());
}

TEST(WindowsText, CodePagesConvertAsOnEverySystem) {
  EXPECT_EQ(convert(1251, "\xCC\xEE\xE4\xE5\xEB\xFC"), u"Модель");
  // The euro sign is 0x88 in code page 1251 but 0x80 in 1252, so these two checks would notice the
  // pages being confused.
  EXPECT_EQ(convert(1251, "\x80\x88\xA8\xB9"), u"\u0402\u20AC\u0401\u2116");
  EXPECT_EQ(convert(1252, "\x80\x9F\xE9"), u"\u20AC\u0178\u00E9");
  // The last four bytes are one character beyond the basic plane and become two UTF-16 units.
  EXPECT_EQ(convert(65001, "caf\xC3\xA9 \xF0\x9F\x98\x80"), u"café \U0001F600");
  // Invalid UTF-8 is replaced, not dropped: a stray continuation byte gives one U+FFFD, and the
  // overlong form C0 80 gives one for each byte, never a zero character.
  EXPECT_EQ(convert(65001, "a\x80z"), u"a\uFFFDz");
  EXPECT_EQ(convert(65001, "\xC0\x80"), u"\uFFFD\uFFFD");
  EXPECT_EQ(convert(20127, "plain"), u"plain");
  EXPECT_EQ(convert(1252, ""), u"");
  // A text longer than the room keeps what fits.
  EXPECT_EQ(convert(1252, "abcdef", 4), u"abcd");
  // Six bytes hold three letters of two bytes each; room for two units keeps the first two letters
  // whole.
  EXPECT_EQ(convert(65001, "\xD0\x9C\xD0\xBE\xD0\xB4", 2), u"Мо");
}

TEST(WindowsStackTrace, LinesNameTheModuleAndItsOffset) {
  char16_t trace[728];
  platformCaptureStackTrace(trace);
  std::u16string text(trace);
  ASSERT_FALSE(text.empty());
  size_t lines = 0;
  // Every line, the last included, must end in a line feed; without one the search fails and the
  // assertion stops the test.
  for (size_t start = 0; start < text.size(); ++lines) {
    size_t end = text.find(u'\n', start);
    ASSERT_NE(end, std::u16string::npos);
    std::u16string line = text.substr(start, end - start);
    if (line != u"<unknown module>") {
      // 41 units are the module name padded to 32, a plus sign and eight upper-case hex digits.
      ASSERT_EQ(line.size(), 41u) << lines;
      EXPECT_EQ(line[32], u'+');
      for (size_t k = 33; k < 41; ++k) EXPECT_NE(std::u16string(u"0123456789ABCDEF").find(line[k]), std::u16string::npos);
    }
    start = end + 1;
  }
  EXPECT_LE(lines, 16u);
  // The first line must lie in this program itself, so renaming the test executable breaks this
  // check.
  EXPECT_EQ(text.substr(0, 32), u"test_windows.exe                ");
}

TEST(WindowsHeaps, ArenaBlocksAndProcessHeap) {
  Arena arena = arenaCreate();
  ASSERT_NE(arena, nullptr);
  uint8_t* block = static_cast<uint8_t*>(allocateArray(arena, 1000, 16, nullptr));
  ASSERT_NE(block, nullptr);
  byteFill(block, 0xAB, 16000);
  // The block grows from 16000 to 32000 bytes and may move. Byte 15999, the last one filled, shows
  // that the old contents came along.
  block = static_cast<uint8_t*>(reallocateArray(arena, block, 2000, 16, nullptr));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[15999], 0xAB);
  Seen seen;
  DiagnosticSink sink{&seen, remember};
  // 2^40 elements of 2^30 bytes are 2^70 bytes, which wraps to 0 in 64 bits. The request has to
  // fail with a report instead of passing as a tiny one.
  EXPECT_EQ(allocateArray(arena, uint64_t(1) << 40, uint64_t(1) << 30, &sink), nullptr);
  EXPECT_EQ(seen.code, 0x80000005u);
  arenaDestroy(arena);
  uint8_t* zeroed = static_cast<uint8_t*>(processAllocateZeroed(64));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(zeroed[63], 0);
  processFree(zeroed);
}

TEST(WindowsThreads, QueuedWorkRunsOnAPoolThread) {
  // A lambda without captures can reach only a static here, and a static is still there if the
  // work runs after the test has given up. 0 is no valid thread id, so it means not run yet.
  static std::atomic<DWORD> thread{0};
  DWORD self = GetCurrentThreadId();
  ASSERT_TRUE(platformQueueWork([](void*) { thread.store(GetCurrentThreadId()); }, nullptr, true));
  for (int i = 0; i < 5000 && thread.load() == 0; ++i) Sleep(1);
  EXPECT_NE(thread.load(), 0u);
  EXPECT_NE(thread.load(), self);
}

namespace {
// The monitor is set before the threads start. The other fields are plain, so while the threads
// run they are touched only with the monitor held.
struct Handshake {
  PlatformMonitor* monitor;
  uint32_t started = 0;
  bool released = false;
  uint32_t finished = 0;
};
void waitForRelease(void* context) {
  Handshake* h = static_cast<Handshake*>(context);
  platformMonitorEnter(h->monitor);
  ++h->started;
  // Tells the owner that started has changed. Other waiting threads wake too, find released still
  // false and wait again.
  platformMonitorWakeAll(h->monitor);
  while (!h->released) platformMonitorWait(h->monitor, platformWaitForever);
  // The wait returns with the monitor held again, so this count needs no atomic.
  ++h->finished;
  platformMonitorLeave(h->monitor);
}
}  // namespace

// Own threads wait on the monitor until the owner releases them all at once; join waits for each.
TEST(WindowsThreads, OwnThreadsWaitOnTheMonitorAndJoin) {
  Handshake h;
  h.monitor = platformMonitorCreate();
  ASSERT_NE(h.monitor, nullptr);
  PlatformThread threads[4];
  for (PlatformThread& thread : threads) ASSERT_NE(thread = platformThreadStart(waitForRelease, &h), nullptr);
  platformMonitorEnter(h.monitor);
  while (h.started < 4) platformMonitorWait(h.monitor, 1000);
  // All four threads have arrived, but none can get past its loop before released is set below.
  EXPECT_EQ(h.finished, 0u);
  h.released = true;
  platformMonitorWakeAll(h.monitor);
  platformMonitorLeave(h.monitor);
  // The joins come before finished is read without the monitor, and before the monitor is
  // destroyed, as the threads use it until they leave it.
  for (PlatformThread thread : threads) platformThreadJoin(thread);
  EXPECT_EQ(h.finished, 4u);
  platformMonitorEnter(h.monitor);
  platformMonitorWait(h.monitor, 10);  // a timed wait comes back without a wake-up
  platformMonitorLeave(h.monitor);
  platformMonitorDestroy(h.monitor);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_GE(platformProcessorCount(), 1u);
  // dwNumberOfProcessors covers only the current processor group, so the platform's count may be
  // larger on big machines.
  EXPECT_GE(platformProcessorCount(), uint32_t(info.dwNumberOfProcessors));
}

namespace {
struct Lines {
  std::u16string last;
};
uint64_t keepLine(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  if (code == 6) static_cast<Lines*>(context)->last = reinterpret_cast<const char16_t*>(argument);
  return 1;
}
}  // namespace

TEST(WindowsFormatter, CodedTextsAndRegistryRecordsUseTheSystemConversions) {
  Lines lines;
  FormattingSink sink;
  formattingSinkInit(&sink, &lines, keepLine);
  const uint8_t cyrillic[] = {0xCC, 0xEE, 0xE4, 0xE5, 0xEB, 0xFC};
  // Code page 0 names no page, so the formatter has to find one itself; the expected line shows
  // these bytes read as 1251.
  CodedText detected{cyrillic, 6, 0};
  formatDiagnostic(&sink, 0x10000883u, argumentOf(&detected), nullptr);
  EXPECT_EQ(lines.last, u"VRML info: exported from \"Модель\"");
  const char* utf8 = "\xD0\x9C\xD0\xBE";
  CodedText given{reinterpret_cast<const uint8_t*>(utf8), 4, 65001};
  formatDiagnostic(&sink, 0x10000801u, argumentOf(&given), nullptr);
  EXPECT_EQ(lines.last, u"STL info: written Мо");
  // A predefined root is shown by its short name, HKCU. The handle 0x1234 below is not one and is
  // shown as 16 hex digits, and a null value name is shown as (Default).
  RegistryKeyError key{uint64_t(uintptr_t(HKEY_CURRENT_USER)), u"Software\\X", ERROR_ACCESS_DENIED};
  formatDiagnostic(&sink, 0x80000b01u, argumentOf(&key), nullptr);
  EXPECT_EQ(lines.last, u"Windows Registry Error: \"HKCU\\Software\\X\": " + systemText(5));
  RegistryValueError value{0x1234, nullptr, ERROR_FILE_NOT_FOUND};
  formatDiagnostic(&sink, 0x80000b02u, argumentOf(&value), nullptr);
  EXPECT_EQ(lines.last, u"Windows Registry Error: \"0000000000001234\\(Default)\": " + systemText(2));
}
