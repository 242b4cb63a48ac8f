// Previous and next file in the running viewer: the readable files of the opened file's folder
// in the shell folder's enumeration order (the order without an Explorer window), unreadable
// files and subfolders skipped, wrapping at the ends, nothing when the folder has no other
// readable file or the opened path is not the shell's name of the file; the Right key from the
// 3D view; files opened by a drop or the open dialog.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/viewer_navigation/navigation_support.h"
#include "viewer/viewer_ids.h"

using namespace navigation_test;

namespace {

std::wstring inQuotes(const std::wstring& path) { return L"\"" + path + L"\""; }

struct FolderFile {
  const wchar_t* name;
  std::string bytes;
  bool readable;
};

class FolderNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewerIsBuilt()) GTEST_SKIP() << "PlimmViewer.exe is not built";
  }
  void TearDown() override {
    if (!folder.empty()) removeFolder(folder);
  }

  // Writes the files into a new folder and finds the readable ones in the shell's order.
  void makeFolder(const wchar_t* tag, const std::vector<FolderFile>& files) {
    folder = newScratchFolder(tag);
    std::set<std::wstring> readableNames;
    for (const FolderFile& f : files) {
      ASSERT_TRUE(writeFile(folder + f.name, f.bytes));
      if (f.readable) readableNames.insert(f.name);
    }
    all = shellOrder(folder);
    readable.clear();
    for (const std::wstring& path : all)
      if (readableNames.count(fileNameOf(path))) readable.push_back(path);
    ASSERT_EQ(readable.size(), readableNames.size()) << "the shell lists every readable file";
  }

  std::wstring folder;
  std::vector<std::wstring> all;       // the parsing names of every file, in the shell's order
  std::vector<std::wstring> readable;  // those the viewer reads, in the same order
};

// Four readable files among a text file, an archive, an empty file with a model's extension and
// a subfolder named like a model (holding a readable file of its own).
std::vector<FolderFile> mixedFolder() {
  return {{L"box.wrl", vrml2Box(), true},          {L"notes.txt", textNotes(), false},
          {L"triangle.stl", asciiStlTriangle(), true}, {L"bundle.zip", zipArchive(), false},
          {L"picture.bmp", smallBmp(), true},      {L"empty.wrl", "", false},
          {L"cube.wrl", vrml1Cube(), true},        {L"fake.stl", textNotes(), false}};
}

TEST_F(FolderNavigation, NextAndPreviousVisitTheReadableFilesInTheShellOrderAndWrap) {
  makeFolder(L"mixed", mixedFolder());
  ASSERT_TRUE(CreateDirectoryW((folder + L"inner.wrl").c_str(), nullptr));
  ASSERT_TRUE(writeFile(folder + L"inner.wrl\\deep.wrl", vrml2Box()));
  ASSERT_EQ(all.size(), 8u) << "the enumeration lists the files, not the subfolder";
  const size_t n = readable.size();

  ViewerProcess viewer(inQuotes(readable[0]));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(waitForLoaded(viewer));
  ASSERT_EQ(shownName(viewer), fileNameOf(readable[0]));

  // Next: every other readable file in order, then round to the first again.
  std::vector<std::wstring> visited{stepUntilChanged(viewer, command_id::nextFile)};
  for (size_t i = 1; i < n; ++i) {
    sendCommand(viewer, command_id::nextFile);
    visited.push_back(shownName(viewer));
  }
  std::vector<std::wstring> expected;
  for (size_t i = 1; i <= n; ++i) expected.push_back(fileNameOf(readable[i % n]));
  EXPECT_EQ(visited, expected);

  // Previous from the first: round to the last, then back down to the first.
  visited.clear();
  expected.clear();
  for (size_t i = 0; i < n; ++i) {
    sendCommand(viewer, command_id::previousFile);
    visited.push_back(shownName(viewer));
    expected.push_back(fileNameOf(readable[(2 * n - 1 - i) % n]));
  }
  EXPECT_EQ(visited, expected);
  EXPECT_TRUE(waitForLoaded(viewer)) << "the file stepped to is loaded";
}

TEST_F(FolderNavigation, RightAndLeftKeysStepWhileThe3DViewHasTheFocus) {
  makeFolder(L"keys", mixedFolder());
  // A model, so that the 3D view takes the focus once it is loaded.
  const auto model = std::find_if(readable.begin(), readable.end(),
                                  [](const std::wstring& p) { return fileNameOf(p) == L"box.wrl"; });
  ASSERT_NE(model, readable.end());
  const size_t at = size_t(model - readable.begin()), n = readable.size();
  ViewerProcess viewer(inQuotes(*model));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(waitForLoaded(viewer));
  HWND meshView = viewer.control(control_id::meshView);
  ASSERT_TRUE(waitUntilFocused(viewer, meshView));

  const std::wstring before = shownName(viewer);
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (shownName(viewer) == before && GetTickCount64() < deadline) {
    PostMessageW(meshView, WM_KEYDOWN, VK_RIGHT, 1);
    Sleep(200);
  }
  EXPECT_EQ(shownName(viewer), fileNameOf(readable[(at + 1) % n]));
  PostMessageW(viewer.control(control_id::meshView), WM_KEYDOWN, VK_LEFT, 1);
  EXPECT_TRUE(waitForName(viewer, fileNameOf(*model)));
}

TEST_F(FolderNavigation, AFolderWithOneReadableFileStaysOnIt) {
  makeFolder(L"single", {{L"only.wrl", vrml2Box(), true},
                         {L"notes.txt", textNotes(), false},
                         {L"bundle.zip", zipArchive(), false},
                         {L"empty.stl", "", false}});
  ViewerProcess viewer(inQuotes(readable[0]));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(waitForLoaded(viewer));
  // The list of four files is long built after this; every press goes round the circle and
  // stops on the file on screen without loading anything.
  Sleep(1500);
  for (int i = 0; i < 3; ++i) {
    sendCommand(viewer, command_id::nextFile);
    sendCommand(viewer, command_id::previousFile);
  }
  EXPECT_EQ(shownName(viewer), L"only.wrl");
  EXPECT_NE(viewer.controlText(control_id::diagnostics).find(L"file loaded successfully"), std::wstring::npos)
      << "no new load started";

  // A file added later is seen once a file is opened again (here: dropped).
  ASSERT_TRUE(writeFile(folder + L"later.stl", asciiStlTriangle()));
  ASSERT_TRUE(dropFile(viewer, readable[0]));
  EXPECT_EQ(stepUntilChanged(viewer, command_id::nextFile), L"later.stl");
}

TEST_F(FolderNavigation, APathInAnotherLetterCaseLeavesNavigationUnavailable) {
  makeFolder(L"case", {{L"first.wrl", vrml2Box(), true}, {L"second.stl", asciiStlTriangle(), true}});
  // The same file under a name whose letters differ in case from the shell's parsing name.
  std::wstring other = readable[0];
  const size_t nameStart = other.size() - fileNameOf(other).size();
  for (size_t i = nameStart; i < other.size(); ++i)
    if (other[i] >= L'a' && other[i] <= L'z') other[i] = wchar_t(other[i] - L'a' + L'A');
  ASSERT_NE(other, readable[0]);
  ViewerProcess viewer(inQuotes(other));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(waitForLoaded(viewer)) << "the file itself opens";
  ASSERT_EQ(shownName(viewer), fileNameOf(other));
  Sleep(1500);
  for (int i = 0; i < 3; ++i) {
    sendCommand(viewer, command_id::nextFile);
    sendCommand(viewer, command_id::previousFile);
  }
  EXPECT_EQ(shownName(viewer), fileNameOf(other));

  // Under the shell's own name the same folder is navigable.
  ASSERT_TRUE(dropFile(viewer, readable[0]));
  ASSERT_TRUE(waitForName(viewer, fileNameOf(readable[0])));
  EXPECT_EQ(stepUntilChanged(viewer, command_id::nextFile), fileNameOf(readable[1]));
}

TEST_F(FolderNavigation, ADroppedFileUsesTheFolderOrder) {
  makeFolder(L"drop", mixedFolder());
  const size_t n = readable.size();
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(dropFile(viewer, readable[1]));
  ASSERT_TRUE(waitForName(viewer, fileNameOf(readable[1])));
  EXPECT_EQ(stepUntilChanged(viewer, command_id::nextFile), fileNameOf(readable[2 % n]));
  sendCommand(viewer, command_id::previousFile);
  sendCommand(viewer, command_id::previousFile);
  EXPECT_EQ(shownName(viewer), fileNameOf(readable[0]));
}

TEST_F(FolderNavigation, AFileChosenInTheOpenDialogUsesTheFolderOrder) {
  makeFolder(L"dialog", mixedFolder());
  const size_t n = readable.size();
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(openWithDialog(viewer, readable[n - 1]));
  ASSERT_TRUE(waitForName(viewer, fileNameOf(readable[n - 1])));
  EXPECT_EQ(stepUntilChanged(viewer, command_id::nextFile), fileNameOf(readable[0])) << "wraps to the first";
  sendCommand(viewer, command_id::nextFile);
  EXPECT_EQ(shownName(viewer), fileNameOf(readable[1 % n]));
}

}  // namespace
