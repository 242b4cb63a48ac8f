// The image side inside the real main window, built in this process as the program builds it:
// a loaded image shown with its palette, Alpha on and off, Copy owned by the main window and
// Export through the save dialog into the image's folder.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "loading/document.h"
#include "render/mesh_view.h"
#include "tests/viewer_image/view_test_support.h"
#include "viewer/image_side.h"
#include "viewer/main_window.h"
#include "viewer/templates.h"
#include "viewer/viewer_ids.h"

using namespace view_test;

namespace {

// Drives one real main window through its load flow and menu commands, then checks the image view,
// palette view, menu, clipboard and exported files. The window and its state are shared by the
// suite, so check marks and the last document carry over from one test to the next. Each test
// therefore loads its own file through load(). Commands go through SendMessageW and have run when
// it returns, while a load finishes only as messages are pumped.
class MainWindowImageSide : public ::testing::Test {
 protected:
  // One main window for the suite: Wine without a window manager takes seconds to drop one.
  static void SetUpTestSuite() {
    // The state has to exist before the dialog, because its address travels as the creation
    // parameter. The return value of the creation call is dropped, so state->mainWindow must be
    // filled in during creation. If it stays null, SetUp skips the tests.
    state = new MainWindowState{};
    state->menu = buildMainMenu();
    state->accelerators = buildAccelerators();
    static uint16_t words[mainDialogTemplateCapacity];
    if (!buildMainDialogTemplate(words, mainDialogTemplateCapacity)) return;
    CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(words), nullptr,
                               mainDialogProcedure, reinterpret_cast<LPARAM>(state));
    if (state->mainWindow) {
      SetWindowPos(state->mainWindow, HWND_TOPMOST, 0, 0, 640, 480, SWP_SHOWWINDOW);
      pumpMessages();
    }
  }
  static void TearDownTestSuite() {
    if (state && state->mainWindow) DestroyWindow(state->mainWindow);
    pumpMessages();
  }
  void SetUp() override {
    if (!state->mainWindow) GTEST_SKIP() << "no window station (no display)";
    folder = temporaryFolder();
  }
  void TearDown() override {
    // RemoveDirectoryW removes only an empty directory, so each file a test creates must be listed
    // in files first.
    for (const std::u16string& f : files) DeleteFileW(reinterpret_cast<const wchar_t*>(f.c_str()));
    RemoveDirectoryW(reinterpret_cast<const wchar_t*>(folder.c_str()));
  }

  // Writes the file and loads it through the main window's own load flow; true when it became
  // a document of that class.
  bool load(const char16_t* name, const Bytes& bytes, uint32_t documentClass = document_class::image) {
    // The name is recorded before the file is made, so TearDown deletes it even when the load
    // fails. The path pointer refers into this stored string and holds only until files grows
    // again.
    files.push_back(folder + name);
    const wchar_t* path = reinterpret_cast<const wchar_t*>(files.back().c_str());
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    // The file was opened with share mode 0, so no one else can open it until this handle is
    // closed. The close must come before startLoad.
    CloseHandle(f);
    startLoad(state, path);
    // A load is running as long as currentLoad is set. At most 500 rounds of 10 ms are waited,
    // about five seconds, so a stuck load cannot hang the suite.
    for (int i = 0; i < 500 && state->currentLoad; ++i) {
      pumpMessages();
      Sleep(10);
    }
    return state->document.documentClass == documentClass;
  }
  // Registers an export target for TearDown and deletes a leftover of that name, so a file found
  // there afterwards was written by the export. The delete fails without effect when there is
  // none.
  std::u16string file(const char16_t* name) {
    files.push_back(folder + name);
    DeleteFileW(reinterpret_cast<const wchar_t*>(files.back().c_str()));
    return files.back();
  }
  bool alphaChecked() const {
    return GetMenuState(state->menu, command_id::alpha, MF_BYCOMMAND) & MF_CHECKED;
  }
  // The client pixel of the image view that shows page pixel (x, y) at 100 %.
  uint32_t shownPixel(uint32_t x, uint32_t y) {
    const ImageViewState* view = imageViewStateOf(state->imageView);
    InvalidateRect(state->imageView, nullptr, FALSE);
    const Picture p = capture(state->imageView);
    // The offsets have four fraction bits, which the shift drops. An offsetX of -1600 is -100
    // pixels, so page pixel 2 is read at client x 102.
    return p.at(int32_t(x) - (view->offsetX >> 4), int32_t(y) - (view->offsetY >> 4));
  }

  static inline MainWindowState* state = nullptr;
  std::u16string folder;
  std::vector<std::u16string> files;
};

TEST_F(MainWindowImageSide, PageAndPaletteOfALoadedImageAreShown) {
  // The rows hold the indices 1 2 3 and 3 2 1. Pixels (0, 0) and (2, 1) both use entry 1,
  // 0x102030, and pixel (1, 1) uses entry 2, 0x405060.
  ASSERT_TRUE(load(u"indexed.pcx", pcx8(3, 2, {1, 2, 3, 3, 2, 1}, {0, 0x102030u, 0x405060u, 0x708090u})));
  EXPECT_NE(state->document.path, nullptr) << "the main window keeps the file's path";
  ASSERT_TRUE(showImagePage(state, 0, true));
  EXPECT_EQ(state->currentPage, 0u);
  EXPECT_EQ(state->pageWidth, 3u);
  EXPECT_EQ(state->pageHeight, 2u);
  const ImageViewState* view = imageViewStateOf(state->imageView);
  ASSERT_NE(view->pagePicture, nullptr);
  // shownPixel takes one client pixel for each page pixel, so the colour checks below hold only at
  // this level.
  EXPECT_EQ(view->zoomLevel, 4);
  EXPECT_EQ(shownPixel(0, 0), 0x102030u);
  EXPECT_EQ(shownPixel(2, 1), 0x102030u);
  EXPECT_EQ(shownPixel(1, 1), 0x405060u);
  const PaletteViewState* palette = paletteViewStateOf(state->paletteView);
  EXPECT_EQ(palette->entryCount, 256);
  EXPECT_EQ(palette->entries[3], 0xFF708090u);
  // The refused call must leave the current page as it was, which the next line checks.
  EXPECT_FALSE(showImagePage(state, 1, false)) << "a page the image does not have";
  EXPECT_EQ(state->currentPage, 0u);
}

TEST_F(MainWindowImageSide, AlphaCheckMarkChoosesTheComposition) {
  // The first texel has alpha 0x80. The second has alpha 0 but keeps the colour 0x102030, which
  // shows only once Alpha is off.
  ASSERT_TRUE(load(u"translucent.bmp", bmp32(2, 1, {0x80C86432u, 0x00102030u})));
  EXPECT_TRUE(alphaChecked()) << "checked by default, kept when enabled";
  EXPECT_FALSE(GetMenuState(state->menu, command_id::alpha, MF_BYCOMMAND) & MF_GRAYED);
  ASSERT_TRUE(showImagePage(state, 0, true));
  EXPECT_EQ(shownPixel(1, 0), systemRgb(COLOR_APPWORKSPACE));
  SendMessageW(state->mainWindow, WM_COMMAND, command_id::alpha, 0);
  EXPECT_FALSE(alphaChecked());
  EXPECT_EQ(shownPixel(0, 0), 0xC86432u) << "the colours opaque";
  EXPECT_EQ(shownPixel(1, 0), 0x102030u) << "what lies under a transparent texel";
  // The second command also puts the check mark back, which matters because later tests share this
  // window.
  SendMessageW(state->mainWindow, WM_COMMAND, command_id::alpha, 0);
  EXPECT_TRUE(alphaChecked());
  EXPECT_EQ(shownPixel(1, 0), systemRgb(COLOR_APPWORKSPACE));
  EXPECT_TRUE(paletteViewStateOf(state->paletteView)->entryCount == 0) << "a 32-bit page has no palette";
}

TEST_F(MainWindowImageSide, CopyIsOwnedByTheMainWindowAndExportWritesBesideTheImage) {
  const std::vector<uint32_t> texels = {0xFF112233u, 0x80445566u, 0xFF778899u, 0xFFAABBCCu};
  ASSERT_TRUE(load(u"photo.bmp", bmp32(2, 2, texels)));
  ASSERT_TRUE(showImagePage(state, 0, true));
  SendMessageW(state->mainWindow, WM_COMMAND, command_id::copy, 0);
  // Opening with a null window leaves the owner unchanged, so GetClipboardOwner still names the
  // window that copied.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardOwner(), state->mainWindow);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  CloseClipboard();

  const std::u16string expected = file(u"photo.png");
  // The driver must exist before the command is sent, since SendMessageW does not return until the
  // save dialog has closed.
  SaveDialogDriver dialog;
  SendMessageW(state->mainWindow, WM_COMMAND, command_id::exportShown, 0);
  ASSERT_TRUE(dialog.accepted()) << "no save dialog appeared";
  EXPECT_EQ(dialog.proposedName(), u"photo.png");
  const DecodedPng png = decodePng(expected);
  ASSERT_TRUE(png.ok);
  // The second texel's alpha of 0x80 shows that the export keeps translucency instead of writing
  // opaque colours.
  EXPECT_EQ(png.topDown, texels);
}

// Copy and Export of a model: the 3D view rendered off-screen at its size.
TEST_F(MainWindowImageSide, ModelIsExportedAsTheRenderedView) {
  const char text[] = "solid t\nfacet normal 0 0 1\nouter loop\nvertex -1 -1 0\nvertex 1 -1 0\nvertex 0 1 0\n"
                      "endloop\nendfacet\nendsolid t\n";
  // The minus 1 leaves the string's terminating zero out of the file.
  ASSERT_TRUE(load(u"triangle.stl", Bytes(text, text + sizeof text - 1), document_class::model));
  EXPECT_FALSE(GetMenuState(state->menu, command_id::exportShown, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(state->menu, command_id::copy, MF_BYCOMMAND) & MF_GRAYED);
  // The menu checks above need no device, so they run before the test can be skipped.
  if (!meshViewStateOf(state->meshView)->device.device) GTEST_SKIP() << "no Direct3D 11 device";
  RECT client;
  GetClientRect(state->meshView, &client);
  const std::u16string expected = file(u"triangle.png");
  SaveDialogDriver dialog;
  SendMessageW(state->mainWindow, WM_COMMAND, command_id::exportShown, 0);
  ASSERT_TRUE(dialog.accepted()) << "no save dialog appeared";
  EXPECT_EQ(dialog.proposedName(), u"triangle.png");
  const DecodedPng png = decodePng(expected);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, uint32_t(client.right));
  EXPECT_EQ(png.height, uint32_t(client.bottom));
  EXPECT_EQ(png.topDown[0] >> 24, 0u) << "the background is transparent";
  // The index is the middle row times the width plus the middle column. A 100 by 80 picture gives
  // 40 * 100 + 50 = 4050. The shift by 24 leaves the alpha.
  EXPECT_EQ(png.topDown[(png.height / 2) * png.width + png.width / 2] >> 24, 255u) << "the model in the middle";
  SendMessageW(state->mainWindow, WM_COMMAND, command_id::copy, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardOwner(), state->mainWindow);
  CloseClipboard();
}

}  // namespace
