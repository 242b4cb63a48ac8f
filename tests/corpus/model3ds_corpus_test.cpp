// Real 3DS files written by other programs: every one loads, and its triangle count and texture
// names agree with assimp's when assimp is installed. Skips when the corpus folder is absent.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "formats/3ds/model3ds.h"
#include "formats/3ds/model3ds_parts.h"
#include "formats/common/readers.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
const fs::path folder3ds = fs::path(PLIMM_CORPUS) / "models" / "assimp" / "3DS";
const fs::path emptyFile = fs::path(PLIMM_CORPUS) / "models" / "assimp" / "invalid" / "empty.3ds";

std::vector<uint8_t> contents(const fs::path& path) { return test_support::fileBytes(path.string()); }

// The files of the folder that are 3DS by content: main chunk id and a length equal to the size.
std::vector<fs::path> files3ds() {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder3ds)) {
    std::vector<uint8_t> bytes = contents(entry.path());
    if (bytes.size() >= 6 && bytes[0] == 0x4D && bytes[1] == 0x4D &&
        (uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8 | uint32_t(bytes[4]) << 16 | uint32_t(bytes[5]) << 24) == bytes.size())
      found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// assimp's "Faces:" total, or −1 when assimp is not installed or says nothing.
int64_t assimpFaceCount(const fs::path& path) {
  if (!fs::exists("/usr/bin/assimp")) return -1;
  std::string command = "/usr/bin/assimp info '" + path.string() + "' -r 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[512];
  long long faces = -1;
  while (std::fgets(line, sizeof line, pipe))
    if (std::sscanf(line, "Faces: %lld", &faces) == 1) break;
  pclose(pipe);
  return faces;
}

// assimp's "Texture Refs": each texture file name once, in order of first use.
bool assimpTextureNames(const fs::path& path, std::vector<std::string>* names) {
  if (!fs::exists("/usr/bin/assimp")) return false;
  std::string command = "/usr/bin/assimp info '" + path.string() + "' -v 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[512];
  bool inList = false;
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (text.rfind("Texture Refs:", 0) == 0) {
      inList = true;
    } else if (inList) {
      size_t open = text.find('\''), close = text.rfind('\'');
      if (open == std::string::npos || close == open) break;
      names->push_back(text.substr(open + 1, close - open - 1));
    }
  }
  pclose(pipe);
  return true;
}

// Our material texture names, each once, in order, without the empty ones.
std::vector<std::string> distinctTextureNames(const Model3ds& model) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < model3dsTextureCount(model); ++i) {
    CodedText t = model3dsTextureReference(model, i);
    std::string name(reinterpret_cast<const char*>(t.bytes), t.length);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

TEST(Corpus3ds, RealFilesLoadWithAssimpsTrianglesAndTextures) {
  if (!fs::is_directory(folder3ds)) GTEST_SKIP() << "no corpus at " << folder3ds;
  std::vector<fs::path> paths = files3ds();
  EXPECT_GE(paths.size(), 10u);
  for (const fs::path& path : paths) {
    std::vector<uint8_t> bytes = contents(path);
    ModelRecord record{};
    ASSERT_TRUE(load3dsModel(&record, bytes.data(), bytes.data() + bytes.size(), nullptr, nullptr)) << path;
    EXPECT_EQ(record.kind, model_kind::model3ds);
    ASSERT_NE(record.modelArena, nullptr);
    const Model3ds& model = *record.model3ds;
    EXPECT_GT(model3dsTriangleTotal(model), 0u) << path;
    int64_t reference = assimpFaceCount(path);
    if (reference >= 0) {
      EXPECT_EQ(int64_t(model3dsTriangleTotal(model)), reference) << path;
    }
    std::vector<std::string> textures;
    if (assimpTextureNames(path, &textures)) {
      EXPECT_EQ(distinctTextureNames(model), textures) << path;
    }
    arenaDestroy(record.modelArena);
  }
}

TEST(Corpus3ds, EmptyFileFails) {
  if (!fs::exists(emptyFile)) GTEST_SKIP() << "no corpus file " << emptyFile;
  std::vector<uint8_t> bytes = contents(emptyFile);
  ASSERT_TRUE(bytes.empty());
  ModelRecord record{};
  EXPECT_FALSE(load3dsModel(&record, bytes.data(), bytes.data(), nullptr, nullptr));
  EXPECT_EQ(record.modelArena, nullptr);
  EXPECT_EQ(record.model3ds, nullptr);
}

}  // namespace
