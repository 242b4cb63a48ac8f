// The "FlipZoom" setting in a scratch registry tree that stands in for HKEY_CURRENT_USER: both
// keys made, read back in every form the value can take, toggled and a failing write reported.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "loading/formatting_sink.h"
#include "render/mesh_view.h"
#include "tests/viewer_image/view_test_support.h"
#include "viewer/image_view.h"
#include "viewer/settings.h"
#include "viewer/viewer_ids.h"

using namespace view_test;

namespace {

// Checks how the wheel flag is read from a program key and a maker key, toggled, and written back.
// SetUp makes a tree of its own and has openSettingsKeys open both keys below it; TearDown closes
// the handles and deletes the tree. Tests place raw values with setValue or setDword and compare
// what readInvertWheel makes of them. Write failures come back through a DiagnosticSink, whose
// callback stores what it receives in the object its context points to.
class SettingsKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that overlap in time from sharing a tree.
    path = L"Software\\Plimm image side tests " + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
              ERROR_SUCCESS);
    // Passing root in place of HKEY_CURRENT_USER keeps the user's own settings out of the test.
    openSettingsKeys(root, &keys);
    ASSERT_NE(keys.program, nullptr);
    ASSERT_NE(keys.maker, nullptr);
  }
  void TearDown() override {
    // A handle may still be null here if an assertion stopped SetUp early. All of them are closed
    // before the tree is deleted, because a key with open handles is only marked for deletion.
    if (keys.program) RegCloseKey(keys.program);
    if (keys.maker) RegCloseKey(keys.maker);
    if (root) RegCloseKey(root);
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  }

  void setValue(HKEY key, DWORD type, const void* data, DWORD size) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(RegSetValueExW(key, L"FlipZoom", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  void setDword(HKEY key, DWORD value) { setValue(key, REG_DWORD, &value, sizeof value); }
  // The maker key's value as written, or -1 when it has none.
  int64_t makerValue() {
    // The size goes in as the room available and comes back as the stored length. A value longer
    // than four bytes makes the query fail and so also gives -1. The 64-bit result keeps -1 apart
    // from the DWORD 0xFFFFFFFF.
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(keys.maker, L"FlipZoom", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
      return -1;
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
    return value;
  }

  std::wstring path;
  HKEY root = nullptr;
  SettingsKeys keys = {};
};

TEST_F(SettingsKeysTest, BothKeysAreMadeUnderTheRootWithTheirNames) {
  HKEY found = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root, L"Software\\Tovik\u2019s Ardel\\Plimm Viewer", 0, KEY_READ, &found), ERROR_SUCCESS);
  RegCloseKey(found);
  ASSERT_EQ(RegOpenKeyExW(root, L"Software\\Tovik\u2019s Ardel", 0, KEY_READ, &found), ERROR_SUCCESS);
  RegCloseKey(found);
  // Opening a key never creates it, so this attempt leaves nothing behind.
  EXPECT_NE(RegOpenKeyExW(root, L"Software\\Tovik's Ardel", 0, KEY_READ, &found), ERROR_SUCCESS)
      << "the apostrophe is U+2019, not U+0027";
  EXPECT_FALSE(readInvertWheel(&keys)) << "no value: off";
}

TEST_F(SettingsKeysTest, TheMakerKeyWinsAndOnlyFourByteDwordsCount) {
  struct Case {
    int64_t program, maker;  // -1: no value
    bool invert;
  };
  // The pair 1, 0 shows that a maker value of 0 overrides the program key's 1. The 7 shows that
  // any value other than zero counts as on.
  const Case cases[] = {{1, -1, true}, {-1, 1, true}, {0, 1, true}, {1, 0, false}, {7, -1, true}, {0, 0, false}};
  for (const Case& c : cases) {
    // The previous case's values must go first, since a -1 sets nothing and would leave them in
    // force. Deleting a value that does not exist only returns an error, which is ignored.
    RegDeleteValueW(keys.program, L"FlipZoom");
    RegDeleteValueW(keys.maker, L"FlipZoom");
    if (c.program >= 0) setDword(keys.program, DWORD(c.program));
    if (c.maker >= 0) setDword(keys.maker, DWORD(c.maker));
    EXPECT_EQ(readInvertWheel(&keys), c.invert) << c.program << " " << c.maker;
  }
  // Values of another type or size are skipped: the program key's 1 stays in force.
  setDword(keys.program, 1);
  // The numeric values are all zero, so accepting one of them would turn the setting off and fail
  // the check.
  const uint64_t eight = 0;
  const uint16_t two = 0;
  const DWORD zero = 0;
  const struct {
    DWORD type;
    const void* data;
    DWORD size;
  } skipped[] = {{REG_DWORD, &eight, 8}, {REG_DWORD, &two, 2}, {REG_BINARY, &zero, 4}, {REG_QWORD, &eight, 8},
                 {REG_SZ, L"0", 4}, {REG_DWORD_BIG_ENDIAN, &zero, 4}};
  for (const auto& s : skipped) {
    // Setting the value replaces both its type and its data, so nothing has to be deleted between
    // rounds.
    setValue(keys.maker, s.type, s.data, s.size);
    EXPECT_TRUE(readInvertWheel(&keys)) << "type " << s.type << " size " << s.size;
  }
}

TEST_F(SettingsKeysTest, MissingKeysAreSkipped) {
  SettingsKeys none = {};
  EXPECT_FALSE(readInvertWheel(&none));
  RecordingSink sink;
  EXPECT_FALSE(writeInvertWheel(&none, true, &sink.sink));
  EXPECT_TRUE(sink.reports.empty()) << "a key that is not open is skipped silently";
  setDword(keys.program, 1);
  // The members are in the order program, maker. A missing maker key must not keep the program key
  // from being read.
  SettingsKeys programOnly = {keys.program, nullptr};
  EXPECT_TRUE(readInvertWheel(&programOnly));
}

// The command flips the flag, the check mark and both views, and writes the maker key alone.
TEST_F(SettingsKeysTest, ToggleWritesOnlyTheMakerKey) {
  // The program key starts at 0, so a toggle that also wrote 1 there would be caught below.
  setDword(keys.program, 0);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, command_id::invertWheel, L"Invert mouse wheel &zoom\t");
  Child image(imageViewClassName, 0, 16, 16);
  Child mesh(meshViewClassName, 0, 16, 16);
  if (!image.get() || !mesh.get()) GTEST_SKIP() << "no window station (no display)";
  RecordingSink sink;
  uint8_t invert = 0;
  toggleInvertWheelSetting(&keys, &invert, menu, mesh.get(), image.get(), &sink.sink);
  EXPECT_EQ(invert, 1);
  EXPECT_EQ(makerValue(), 1);
  EXPECT_TRUE(GetMenuState(menu, command_id::invertWheel, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(imageViewStateOf(image.get())->invertWheel, 1);
  EXPECT_EQ(meshViewStateOf(mesh.get())->invertWheel, 1);
  // The 9 is a value neither key ever holds, so a query that filled in nothing could not pass for
  // the expected 0.
  DWORD type = 0, value = 9, size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(keys.program, L"FlipZoom", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 0u) << "the program key is only read";
  EXPECT_TRUE(readInvertWheel(&keys));
  // The second call must take back each effect of the first: the flag, the stored value, the check
  // mark and both views.
  toggleInvertWheelSetting(&keys, &invert, menu, mesh.get(), image.get(), &sink.sink);
  EXPECT_EQ(invert, 0);
  EXPECT_EQ(makerValue(), 0);
  EXPECT_FALSE(GetMenuState(menu, command_id::invertWheel, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(imageViewStateOf(image.get())->invertWheel, 0);
  EXPECT_EQ(meshViewStateOf(mesh.get())->invertWheel, 0);
  EXPECT_TRUE(sink.reports.empty());
  DestroyMenu(menu);
}

// Receives what the formatting sink passes on. For finished text the argument is a pointer to the
// characters, which are copied into the string behind context, replacing an earlier line. Other
// codes are ignored.
uint64_t keepLine(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  if (code == diag::finishedText) *static_cast<std::u16string*>(context) = reinterpret_cast<const char16_t*>(argument);
  return 1;
}

// A maker key that cannot be written: 0x80000b02 with the key, "FlipZoom" and the system's
// error, shown as a "Windows Registry Error" line; the flag still flips.
TEST_F(SettingsKeysTest, FailingWriteIsReportedAsARegistryError) {
  // A handle opened with KEY_READ has no right to set values, so the write fails with
  // ERROR_ACCESS_DENIED whatever the user's own rights are.
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root, settingsMakerKeyPath, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  SettingsKeys limited = {keys.program, readOnly};
  struct Seen {
    uint64_t key = 0;
    std::u16string name;
    uint32_t error = 0;
    int count = 0;
  } seen;
  // The lambda captures nothing, so it can serve as a plain function pointer; its findings reach
  // the test through the context pointer.
  DiagnosticSink sink = {&seen, [](void* c, uint32_t code, uint64_t argument, const char16_t*) -> uint64_t {
                           Seen* s = static_cast<Seen*>(c);
                           EXPECT_EQ(code, diag::registryValueError);
                           const RegistryValueError* e = reinterpret_cast<const RegistryValueError*>(argument);
                           s->key = e->key;
                           s->name = e->valueName;
                           s->error = e->error;
                           ++s->count;
                           return 1;
                         }};
  uint8_t invert = 0;
  // Null stands for the menu and both views, so only the flag, the write and the report are in
  // play.
  toggleInvertWheelSetting(&limited, &invert, nullptr, nullptr, nullptr, &sink);
  EXPECT_EQ(invert, 1);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.key, uint64_t(reinterpret_cast<uintptr_t>(readOnly)));
  EXPECT_EQ(seen.name, u"FlipZoom");
  EXPECT_EQ(seen.error, uint32_t(ERROR_ACCESS_DENIED));
  // makerValue reads through keys.maker, a second handle to the same key that the limited access
  // does not affect.
  EXPECT_EQ(makerValue(), -1) << "nothing was written";

  std::u16string line;
  FormattingSink formatting;
  // The report now takes two steps: the formatting sink makes text of it and hands that to
  // keepLine, with line as the context.
  formattingSinkInit(&formatting, &line, keepLine);
  EXPECT_FALSE(writeInvertWheel(&limited, true, &formatting.head));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The key's path in between is left unchecked.
  EXPECT_EQ(line.rfind(u"Windows Registry Error: \"", 0), 0u) << std::string(line.begin(), line.end());
  EXPECT_NE(line.find(u"\\FlipZoom\": "), std::u16string::npos);
  // TearDown does not know this extra handle, so it is closed here, before the tree is deleted.
  RegCloseKey(readOnly);
}

}  // namespace
