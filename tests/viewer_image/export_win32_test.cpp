// Export: the proposed file name, PNG files written and decoded again with the Imaging
// Component, failures as one line each, the 3D view, and the save dialog driven to its end.
#include <windows.h>
#include <commdlg.h>
#include <wincodec.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loading/formatting_sink.h"
#include "render/mesh_view.h"
#include "tests/render/test_scenes.h"
#include "tests/viewer_image/view_test_support.h"
#include "viewer/export.h"
#include "viewer/export_codes.h"

using namespace view_test;

namespace {

// Exports image pages and the 3D view as PNG and decodes the files again to compare their texels
// with the source. The naming rule is checked by itself, without touching the disk. The other
// tests share a fixture that supplies a temporary folder, a list of files to remove and a sink
// recording reports. Failed exports are checked on both sides: the reported code or text, and the
// absence of a file. The last test goes through the real save dialog, with a helper that accepts
// it.
bool fileExists(const std::u16string& path) {
  return GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) != INVALID_FILE_ATTRIBUTES;
}

TEST(ExportName, TheFileNameWithPngAndThePageNumber) {
  struct Case {
    const char16_t* path;
    uint32_t page;
    const char16_t* name;
  };
  // The extension is cut at the last dot of the file name alone: a dot in a folder name or at the
  // very start of the file name does not count. The page number is added only when it is not 0,
  // and a null path gives the name "image".
  const Case cases[] = {{u"C:\\pictures\\photo.bmp", 0, u"C:\\pictures\\photo.png"},
                        {u"C:\\pictures\\sprites.wad", 3, u"C:\\pictures\\sprites-3.png"},
                        {u"C:\\pictures.old\\screen", 0, u"C:\\pictures.old\\screen.png"},
                        {u"C:\\a\\archive.tar.spr", 12, u"C:\\a\\archive.tar-12.png"},
                        {u"D:/mixed/slashes.pcx", 1, u"D:/mixed/slashes-1.png"},
                        {u"C:\\a\\.hidden", 0, u"C:\\a\\.hidden.png"},
                        {u"relative.tim", 0, u"relative.png"},
                        {nullptr, 2, u"image-2.png"}};
  for (const Case& c : cases) {
    char16_t out[64];
    // The returned length leaves out the terminating zero.
    const uint32_t units = exportDefaultPath(c.path, c.page, out, 64);
    EXPECT_EQ(std::u16string(out), c.name);
    EXPECT_EQ(units, std::u16string(c.name).size());
  }
  // The result C:\photo.png needs 12 units and a terminator, so 10 are too few. The buffer must
  // then hold an empty string, not a cut-off path.
  char16_t tight[10];
  EXPECT_EQ(exportDefaultPath(u"C:\\photo.bmp", 0, tight, 10), 0u) << "a name that does not fit is none";
  EXPECT_EQ(tight[0], 0);
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = temporaryFolder(); }
  // The files go first, because RemoveDirectoryW removes only an empty folder. Deleting a file
  // that was never written just fails without harm.
  void TearDown() override {
    for (const std::u16string& f : files) DeleteFileW(reinterpret_cast<const wchar_t*>(f.c_str()));
    RemoveDirectoryW(reinterpret_cast<const wchar_t*>(folder.c_str()));
  }
  // A path in the test's folder where no file is yet; removed after the test.
  std::u16string file(const char16_t* name) {
    // The path is noted before anything is written, so the file is removed even when the test
    // stops halfway.
    files.push_back(folder + name);
    // With any leftover gone, a later fileExists check speaks for this test's export alone.
    DeleteFileW(reinterpret_cast<const wchar_t*>(files.back().c_str()));
    return files.back();
  }
  std::u16string folder;
  std::vector<std::u16string> files;
  RecordingSink sink;
};

// The page's straight colours with their alpha come back from the file unchanged.
TEST_F(ExportTest, ImagePageDecodesToTheSameTexels) {
  // The texel with alpha 1 is the strictest one: a detour through premultiplied colours would
  // round its 2, 3 and 4 to 0.
  const std::vector<uint32_t> topDown = {0x80C86432u, 0x00102030u, 0xFF0000FFu, 0xFFFFFFFFu,
                                         0x01020304u, 0xFE00FF00u, 0xFF000000u, 0x7F7F7F7Fu};
  LoadedImage image(bmp32(4, 2, topDown));
  ASSERT_TRUE(image.loaded);
  const std::u16string path = file(u"page.png");
  ASSERT_TRUE(exportImagePageTo(path.c_str(), &image.record, 0, &sink.sink));
  EXPECT_TRUE(sink.reports.empty());
  const DecodedPng png = decodePng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(IsEqualGUID(png.containerFormat, GUID_ContainerFormatPng));
  EXPECT_EQ(png.width, 4u);
  EXPECT_EQ(png.height, 2u);
  // Fully transparent texels may come back with any colour; every other one exactly.
  ASSERT_EQ(png.topDown.size(), topDown.size());
  // Only index 1 has alpha 0 and takes the looser branch.
  for (size_t i = 0; i < topDown.size(); ++i) {
    if (topDown[i] >> 24 == 0) EXPECT_EQ(png.topDown[i] >> 24, 0u) << i;
    else EXPECT_EQ(png.topDown[i], topDown[i]) << i;
  }
}

TEST_F(ExportTest, FailuresAreOneClearLineAndLeaveNoFile) {
  LoadedImage image(bmp32(1, 1, {0xFF010203u}));
  const std::u16string missingFolder = folder + u"no such folder\\page.png";
  std::vector<std::u16string> lines;
  FormattingSink formatting;
  // The formatting sink turns reports into text and passes it on to this callback. Only
  // finishedText carries a string pointer in its argument, so the other codes are ignored, and the
  // text is copied into the vector at once.
  formattingSinkInit(&formatting, &lines, [](void* c, uint32_t code, uint64_t argument, const char16_t*) -> uint64_t {
    if (code == diag::finishedText)
      static_cast<std::vector<std::u16string>*>(c)->push_back(reinterpret_cast<const char16_t*>(argument));
    return 1;
  });
  // The page itself is fine here, but its folder does not exist, so creating the file is what
  // fails.
  EXPECT_FALSE(exportImagePageTo(missingFolder.c_str(), &image.record, 0, &formatting.head));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"Export error: the PNG file could not be created");
  EXPECT_FALSE(fileExists(missingFolder));

  lines.clear();
  // The record is filled by hand and merely points at the local bytes below, which have to outlive
  // the export call.
  ImageRecord broken{};
  broken.kind = image_kind::bmp;  // a BMP holding a PNG: the page cannot be converted
  broken.bmp.width = 4;
  broken.bmp.height = 4;
  broken.bmp.bitsPerPixel = 32;
  broken.bmp.compression = dib_compression::png;
  const uint8_t few[4] = {};
  broken.bmp.pixels = few;
  broken.bmp.pixelBytes = sizeof few;
  const std::u16string path = file(u"broken.png");
  EXPECT_FALSE(exportImagePageTo(path.c_str(), &broken, 0, &formatting.head));
  ASSERT_EQ(lines.size(), 2u) << "the converter's own line, then the export's";
  EXPECT_EQ(lines.back(), u"Export error: the page could not be converted");
  EXPECT_FALSE(fileExists(path));
}

TEST_F(ExportTest, MeshViewIsWrittenAsRenderedOffscreen) {
  if (!hostWindow()) GTEST_SKIP() << "no window station (no display)";
  Child mesh(meshViewClassName, 0, 40, 30);
  const std::u16string path = file(u"model.png");
  // No scene is installed yet, so there is nothing to render and the export has to report exactly
  // that.
  EXPECT_FALSE(exportMeshViewTo(path.c_str(), mesh.get(), &sink.sink));
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].code, export_code::viewNotRendered) << "no device: said so, nothing written";
  EXPECT_FALSE(fileExists(path));
  TestStl stl;
  const float normal[3] = {0, 0, 1};
  addStlSquare(&stl, 1, normal);
  stl.addSolid(0, 1, 0);
  RenderScene* scene = meshViewBuildScene(mesh.get(), u"square.stl", stl.finish(model_kind::binaryStl, 1), nullptr,
                                          &sink.sink);
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  meshViewInstallScene(mesh.get(), scene);
  std::vector<uint32_t> bottomUp;
  // The rows arrive bottom up, and the step is what remains to be added after a row's own w * 4
  // bytes.
  auto receiver = [](void* c, const uint8_t* first, int64_t step, uint32_t w, uint32_t h) {
    auto* out = static_cast<std::vector<uint32_t>*>(c);
    out->resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y, first += int64_t(w) * 4 + step) std::memcpy(&(*out)[y * w], first, w * 4);
  };
  ASSERT_TRUE(meshViewRenderOffscreen(mesh.get(), receiver, &bottomUp));
  // The refused export above left its report in the sink, which would spoil the check for an empty
  // list.
  sink.reports.clear();
  ASSERT_TRUE(exportMeshViewTo(path.c_str(), mesh.get(), &sink.sink));
  EXPECT_TRUE(sink.reports.empty());
  const DecodedPng png = decodePng(path);
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 40u);
  ASSERT_EQ(png.height, 30u);
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      // The PNG is top down and the rendering bottom up, so PNG row 0 is compared with rendered
      // row 29.
      const uint32_t want = bottomUp[size_t(29 - y) * 40 + x];
      if (want >> 24) ASSERT_EQ(png.topDown[size_t(y) * 40 + x], want) << x << "," << y;
      else ASSERT_EQ(png.topDown[size_t(y) * 40 + x] >> 24, 0u) << x << "," << y;
    }
  EXPECT_EQ(png.topDown[15 * 40 + 20] >> 24, 255u) << "the model in the middle";
}

// The standard save dialog proposes the default name in the document's folder; accepting it
// writes the page there.
TEST_F(ExportTest, SaveDialogProposesTheDefaultNameAndWritesThePage) {
  if (!hostWindow()) GTEST_SKIP() << "no window station (no display)";
  LoadedImage image(bmp32(2, 2, {0xFF112233u, 0x80445566u, 0xFF778899u, 0xFFAABBCCu}));
  // This is only a path from which the folder and the proposed name are derived; the image itself
  // comes from memory.
  const std::u16string document = folder + u"drawing.bmp";
  // Registering the expected path here also makes sure that no older file is in the way, which
  // could bring up a question about overwriting.
  const std::u16string expected = file(u"drawing.png");
  wchar_t before[MAX_PATH], after[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  // The driver has to exist before the export starts, because the call below returns only once the
  // modal dialog is closed.
  SaveDialogDriver dialog;
  const bool written = exportImagePage(hostWindow(), document.c_str(), &image.record, 0, &sink.sink);
  ASSERT_TRUE(dialog.accepted()) << "no save dialog appeared";
  // A file dialog can change the working directory of the process, which would shift every
  // relative path used afterwards.
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_STREQ(after, before) << "the dialog leaves the working directory";
  EXPECT_EQ(dialog.proposedName(), u"drawing.png");
  ASSERT_TRUE(written) << "CommDlgExtendedError " << CommDlgExtendedError();
  const DecodedPng png = decodePng(expected);
  ASSERT_TRUE(png.ok);
  // No texel here has alpha 0, so the whole picture can be compared at once.
  EXPECT_EQ(png.topDown, (std::vector<uint32_t>{0xFF112233u, 0x80445566u, 0xFF778899u, 0xFFAABBCCu}));
}

}  // namespace
