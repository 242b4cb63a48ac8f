// Folder navigation inside the real main window, built in this process as the program builds it:
// Previous and Next file grayed until a file is opened and enabled with its list, and a step
// while the list is still being built gives no step now instead of waiting for it.
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/mesh_view.h"
#include "tests/viewer_navigation/navigation_support.h"
#include "viewer/folder_enumeration.h"
#include "viewer/folder_navigation.h"
#include "viewer/image_view.h"
#include "viewer/main_window.h"
#include "viewer/palette_view.h"
#include "viewer/templates.h"
#include "viewer/viewer_ids.h"

using namespace navigation_test;

namespace {

void pumpMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

class MainWindowNavigation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES |
                                                          ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerImageViewClass(instance);
    registerPaletteViewClass(instance);
    registerMeshViewClass(instance);
    state = new MainWindowState{};
    state->menu = buildMainMenu();
    state->accelerators = buildAccelerators();
    static uint16_t words[mainDialogTemplateCapacity];
    if (!buildMainDialogTemplate(words, mainDialogTemplateCapacity)) return;
    CreateDialogIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(words), nullptr, mainDialogProcedure,
                               reinterpret_cast<LPARAM>(state));
    pumpMessages();
  }
  static void TearDownTestSuite() {
    if (state && state->mainWindow) DestroyWindow(state->mainWindow);
    pumpMessages();
  }
  void SetUp() override {
    if (!state->mainWindow) GTEST_SKIP() << "no window station (no display)";
  }
  void TearDown() override {
    // The loads started here end before their files go.
    for (int i = 0; i < 500 && state->currentLoad; ++i) {
      pumpMessages();
      Sleep(10);
    }
    if (!folder.empty()) removeFolder(folder);
  }
  bool grayed(int command) const { return GetMenuState(state->menu, UINT(command), MF_BYCOMMAND) & MF_GRAYED; }
  std::wstring title() const {
    wchar_t text[512] = {};
    GetWindowTextW(state->mainWindow, text, 512);
    return text;
  }

  static MainWindowState* state;
  std::wstring folder;
};
MainWindowState* MainWindowNavigation::state = nullptr;

TEST_F(MainWindowNavigation, PreviousAndNextFileAreGrayedUntilAFileIsOpened) {
  // The first test of the suite sees the window as it was built.
  ASSERT_EQ(state->folderEnumeration, nullptr);
  EXPECT_TRUE(grayed(command_id::previousFile));
  EXPECT_TRUE(grayed(command_id::nextFile));
  stepFolder(state, +1);  // without a list: nothing
  EXPECT_EQ(title(), L"Plimm Viewer");

  folder = newScratchFolder(L"menu");
  ASSERT_TRUE(writeFile(folder + L"one.wrl", vrml2Box()));
  ASSERT_TRUE(writeFile(folder + L"two.stl", asciiStlTriangle()));
  const std::vector<std::wstring> order = shellOrder(folder);
  ASSERT_EQ(order.size(), 2u);
  startFolderEnumeration(state, order[0].c_str(), nullptr);
  ASSERT_NE(state->folderEnumeration, nullptr);
  EXPECT_FALSE(grayed(command_id::previousFile));
  EXPECT_FALSE(grayed(command_id::nextFile));
  EXPECT_FALSE(GetMenuState(state->menu, command_id::nextFile, MF_BYCOMMAND) & MF_CHECKED);
  ASSERT_TRUE(folderEnumerationWait(state->folderEnumeration, 10000));
  stepFolder(state, +1);
  EXPECT_EQ(title(), L"Plimm Viewer \u2013 " + fileNameOf(order[1]));
}

TEST_F(MainWindowNavigation, AStepWhileTheListIsBuiltIsNoStepAndTheNextOneSteps) {
  folder = newScratchFolder(L"slow");
  ASSERT_TRUE(writeFile(folder + L"first.wrl", vrml2Box()));
  ASSERT_TRUE(writeFile(folder + L"second.stl", asciiStlTriangle()));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(writeFile(folder + L"notes-" + std::to_wstring(i) + L".txt", textNotes()));
  std::wstring first;
  for (const std::wstring& p : shellOrder(folder))
    if (fileNameOf(p) == L"first.wrl") first = p;
  ASSERT_FALSE(first.empty());
  SetWindowTextW(state->mainWindow, L"Plimm Viewer \u2013 first.wrl");

  // The list is held back, as a folder on a slow share would hold it.
  startFolderEnumeration(state, first.c_str(), nullptr);
  FolderEnumeration* record = state->folderEnumeration;
  ASSERT_NE(record, nullptr);
  if (SuspendThread(record->thread) == DWORD(-1)) GTEST_SKIP() << "the list was built before it could be held";
  if (record->result != folder_result::running) {
    ResumeThread(record->thread);
    GTEST_SKIP() << "the list was built before it could be held";
  }
  // A step that waited for the list would never return while the thread is held.
  stepFolder(state, +1);
  EXPECT_EQ(title(), L"Plimm Viewer \u2013 first.wrl") << "no step while the list is not ready";
  EXPECT_NE(record->thread, nullptr);

  ResumeThread(record->thread);
  ASSERT_TRUE(folderEnumerationWait(record, 10000));
  stepFolder(state, +1);
  EXPECT_EQ(title(), L"Plimm Viewer \u2013 second.stl") << "the next press steps";
}

}  // namespace
