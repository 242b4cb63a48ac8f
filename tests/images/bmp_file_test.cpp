// The BMP decoder alone (the thumbnail handler's textures) against the whole loader: it takes
// exactly the files that the loader decodes as BMP or icon files, with the same pages, and
// leaves every other file untouched.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "formats/images/bmp_file.h"
#include "formats/images/image_model.h"
#include "loading/load.h"

namespace {

// A file that cannot be opened reads as an empty vector, not as an error.
std::vector<uint8_t> readSeed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every seed file of every format: images, models and near misses.
std::vector<std::string> seedFiles() {
  std::vector<std::string> files;
  const std::string root = std::string(PLIMM_TEST_DATA) + "/fuzz-seeds/";
  DIR* top = opendir(root.c_str());
  // A missing folder gives an empty list. The caller's minimum number of files turns that into a
  // failure, where a loop over nothing would pass.
  if (!top) return files;
  while (dirent* folder = readdir(top)) {
    // Skips "." and ".." along with hidden names; without this the walk would step into the root
    // itself and its parent.
    if (folder->d_name[0] == '.') continue;
    DIR* inner = opendir((root + folder->d_name).c_str());
    // opendir also fails on a plain file, so loose files next to the format folders are passed
    // over.
    if (!inner) continue;
    while (dirent* file = readdir(inner))
      if (file->d_name[0] != '.') files.push_back(root + folder->d_name + "/" + file->d_name);
    closedir(inner);
  }
  closedir(top);
  return files;
}

TEST(BmpFile, DecodesExactlyTheLoadersBmpAndIconFilesWithTheSamePages) {
  const std::vector<std::string> files = seedFiles();
  ASSERT_GT(files.size(), 20u);
  uint32_t decoded = 0, refused = 0;
  for (const std::string& path : files) {
    std::vector<uint8_t> bytes = readSeed(path);
    const uint8_t* first = bytes.data();
    const uint8_t* end = first + bytes.size();
    // Both records start zeroed. A refused file must leave its record that way, which the kind
    // check in the else branch looks at.
    ImageRecord full{}, alone{};
    const bool loaded = loadImage(&full, first, end, nullptr);
    // The kind is only consulted after a successful load. Other formats that load and files that
    // do not load at all both count as refusals for the decoder alone.
    const bool bmpFamily = loaded && (full.kind == image_kind::bmp || full.kind == image_kind::icon);
    const bool ok = loadBmpOrIconFile(&alone, first, end);
    ASSERT_EQ(ok, bmpFamily) << path;
    if (ok) {
      ++decoded;
      EXPECT_EQ(alone.kind, full.kind) << path;
      ASSERT_EQ(imagePageCount(&alone), imagePageCount(&full)) << path;
      for (uint32_t page = 0; page < imagePageCount(&full); ++page) {
        const ImagePageInfo a = imagePageInfo(&alone, page), b = imagePageInfo(&full, page);
        EXPECT_EQ(a.width, b.width) << path << " page " << page;
        EXPECT_EQ(a.height, b.height) << path << " page " << page;
        EXPECT_EQ(a.pixelFormat, b.pixelFormat) << path << " page " << page;
      }
      // Each record that was filled is freed on its own: this one when the decoder alone
      // succeeded, the other whenever the loader did.
      imageFree(&alone);
    } else {
      ++refused;
      EXPECT_EQ(alone.kind, image_kind::none) << path;
    }
    if (loaded) imageFree(&full);
  }
  // Without these minimums the comparison could hold because the seeds were nearly all of one
  // sort.
  EXPECT_GE(decoded, 10u) << "the BMP and icon seeds";
  EXPECT_GE(refused, 20u) << "the other formats";
}

TEST(BmpFile, ShortAndDamagedFilesAreRefused) {
  std::vector<uint8_t> bmp = readSeed(std::string(PLIMM_TEST_DATA) + "/fuzz-seeds/bmp/core-pal8.bmp");
  ASSERT_GT(bmp.size(), 40u);
  // One record serves all the attempts below without being freed in between, which works because a
  // refusal stores nothing in it. The last check covers them all.
  ImageRecord record{};
  EXPECT_FALSE(loadBmpOrIconFile(&record, nullptr, nullptr));
  EXPECT_FALSE(loadBmpOrIconFile(&record, bmp.data(), bmp.data() + 20)) << "shorter than detection needs";
  EXPECT_FALSE(loadBmpOrIconFile(&record, bmp.data(), bmp.data() + 32)) << "no room for a DIB header";
  std::vector<uint8_t> reserved = bmp;
  // Byte 6 is the low byte of the reserved word in the file header. The rest of the file is
  // unchanged, so this alone causes the refusal.
  reserved[6] = 1;  // the reserved word must be 0
  EXPECT_FALSE(loadBmpOrIconFile(&record, reserved.data(), reserved.data() + reserved.size()));
  EXPECT_EQ(record.kind, image_kind::none);
}

}  // namespace
