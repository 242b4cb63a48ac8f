// Every raster file of the shared corpus in the image side: each page that converts is shown
// in the image view (the middle of the picture as the page says), its palette in the palette
// view, and the first page copied and exported. Skipped when the corpus is absent.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/viewer_image/view_test_support.h"
#include "viewer/clipboard.h"
#include "viewer/export.h"
#include "viewer/image_view.h"
#include "viewer/image_view_page.h"
#include "viewer/palette_view.h"
#include "tests/support/test_files.h"

using namespace view_test;

namespace {

// Runs real image files through loading, conversion, display, clipboard and export, and checks
// that these agree with each other. The files are gathered recursively from three corpus folders,
// and each loaded one is walked page by page. The converter's bottom-up texels serve as the
// reference for the image view's middle pixel and for the PNG decoded after export. One image
// view, one palette view and one PNG path are reused for the whole run, so every page replaces
// what the one before it left there.
void collectFiles(const std::string& folder, std::vector<std::string>* files) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "/*").c_str(), &found);
  // A missing folder adds nothing, and when all of them are missing the list stays empty and the
  // test is skipped.
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    // Following these two entries would make the recursion endless.
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) collectFiles(folder + "/" + name, files);
    else files->push_back(folder + "/" + name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

Bytes readAll(const std::string& path) { return test_support::fileBytes(path); }

// Pages beyond these are not needed to see that a kind works, and keep the run short.
constexpr uint32_t pagesPerFile = 24;
// This is 4096 x 4096 texels, or 64 MiB for the reference copy of one page.
constexpr uint64_t texelsPerPage = uint64_t(1) << 24;

TEST(CorpusImageSide, EveryPageThatConvertsIsShownWithItsPalette) {
  std::vector<std::string> files;
  for (const char* folder : {"/bmp", "/iff-pcx-tim", "/wad-spr"}) collectFiles(std::string(PLIMM_CORPUS) + folder, &files);
  if (files.empty()) GTEST_SKIP() << "no corpus at " << PLIMM_CORPUS;
  if (!hostWindow()) GTEST_SKIP() << "no window station (no display)";
  Child imageView(imageViewClassName, 0, 64, 64);
  Child paletteView(paletteViewClassName, 0, 160, 40);
  const std::u16string png = temporaryFolder() + u"corpus page.png";
  std::map<ImageKind, int> shownPerKind;
  int filesShown = 0;
  for (const std::string& path : files) {
    LoadedImage image(readAll(path));
    // A file that does not load is no failure by itself; the count per kind at the end notices
    // when a whole kind is no longer shown.
    if (!image.loaded) continue;
    const uint32_t pages = imagePageCount(&image.record);
    ASSERT_GE(pages, 1u) << path;
    bool first = true;
    for (uint32_t page = 0; page < pages && page < pagesPerFile; ++page) {
      const ImagePageInfo info = imagePageInfo(&image.record, page);
      uint64_t texels = 0;
      if (!pageTexelCount(info, &texels) || texels > texelsPerPage) continue;
      // An empty page still gets one element, so that data() points at real storage.
      std::vector<uint32_t> bottomUp(texels ? texels : 1);
      if (!imageRenderPage(&image.record, page, bottomUp.data(), bottomUp.size(), nullptr)) {
        // The view has to refuse exactly what the converter refuses.
        EXPECT_FALSE(imageViewShowPage(imageView.get(), &image.record, page, true, true, nullptr)) << path;
        continue;
      }
      ASSERT_TRUE(imageViewShowPage(imageView.get(), &image.record, page, true, true, nullptr)) << path << " " << page;
      paletteViewShowPagePalette(paletteView.get(), &image.record, page);
      const PaletteViewState* palette = paletteViewStateOf(paletteView.get());
      EXPECT_EQ(palette->entryCount, info.paletteSize < 256 ? info.paletteSize : 256) << path << " " << page;
      if (texels == 0) continue;
      // At 100 % the page is centred: client (32, 32) shows page pixel (width / 2, height / 2).
      std::vector<uint32_t> middle = {bottomUp[size_t(info.height - 1 - info.height / 2) * info.width + info.width / 2]};
      composeOverBackground(middle.data(), 1, imageViewBackground(), pageCompositionOf(&image.record, true));
      InvalidateRect(imageView.get(), nullptr, FALSE);
      EXPECT_EQ(capture(imageView.get()).at(32, 32), middle[0] & 0xFFFFFF) << path << " page " << page;
      ++shownPerKind[image.record.kind];
      // Only the first page that gets this far is copied and exported. Pages skipped earlier leave
      // the flag set, so a bad page 0 passes the turn on to the next one.
      if (!first) continue;
      first = false;
      ++filesShown;
      ASSERT_TRUE(copyImagePageToClipboard(hostWindow(), &image.record, page, nullptr)) << path;
      // The same path is used for each file, so the export also has to replace an existing PNG.
      ASSERT_TRUE(exportImagePageTo(png.c_str(), &image.record, page, nullptr)) << path;
      const DecodedPng decoded = decodePng(png);
      ASSERT_TRUE(decoded.ok) << path;
      ASSERT_EQ(decoded.width, info.width) << path;
      ASSERT_EQ(decoded.height, info.height) << path;
      int mismatches = 0;
      for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x) {
          const uint32_t want = bottomUp[size_t(info.height - 1 - y) * info.width + x];
          const uint32_t got = decoded.topDown[size_t(y) * info.width + x];
          // A texel with alpha 0 only has to stay transparent, whatever its colour; the others
          // must match exactly. Counting gives one failure per file instead of one per texel.
          mismatches += want >> 24 ? got != want : got >> 24 != 0;
        }
      EXPECT_EQ(mismatches, 0) << path;
    }
  }
  DeleteFileW(reinterpret_cast<const wchar_t*>(png.c_str()));
  std::printf("corpus: %d files shown; pages per kind:", filesShown);
  for (const auto& [kind, count] : shownPerKind) std::printf(" %u:%d", kind, count);
  std::printf("\n");
  // Indexing the map creates a zero for a kind that was never shown, which then fails the check.
  for (ImageKind kind : {image_kind::bmp, image_kind::icon, image_kind::iff, image_kind::pcx, image_kind::tim,
                         image_kind::wad})
    EXPECT_GT(shownPerKind[kind], 0) << "kind " << kind << " of the corpus";
}

}  // namespace
