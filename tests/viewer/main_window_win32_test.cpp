// The main window of the running viewer: its title, its closing.
#include <windows.h>
#include <gtest/gtest.h>

#include "viewer/viewer_ids.h"
#include "viewer_process.h"

namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewerIsBuilt()) GTEST_SKIP() << "PlimmViewer.exe is not built";
  }
};

TEST_F(MainWindow, OpensWithItsNameAndEndsOnEscape) {
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  EXPECT_EQ(viewer.title(), L"Plimm Viewer");
  PostMessageW(viewer.window(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(viewer.waitForExit(10000), 0u);
}

TEST_F(MainWindow, ClosingTheWindowEndsTheProcess) {
  ViewerProcess viewer;
  ASSERT_NE(viewer.window(), nullptr);
  PostMessageW(viewer.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.waitForExit(10000), 0u);
}

}  // namespace
