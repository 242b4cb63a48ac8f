// Every VRML file of the corpus, compressed here with gzip, loads from its compressed form
// exactly as from its plain form: the same outcome, diagnostics and scene.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "foundation/mapped_file.h"
#include "loading/detect.h"
#include "tests/support/deflate_writer.h"
#include "tests/support/load_summary.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {
std::string readWhole(const fs::path& path) { return test_support::fileText(path.string()); }
template <class Bytes>
void writeWhole(const fs::path& path, const Bytes& bytes) { test_support::writeFile(path.string(), bytes); }
std::string loadSummary(const fs::path& path) {
  Document* document = documentCreate(path.u16string().c_str(), nullptr, nullptr, nullptr);
  runLoadJob(document);
  std::string summary = load_summary::summaryOf(document);
  documentDestroy(document);
  return summary;
}
}  // namespace

TEST(GzipCorpus, CompressedVrmlLoadsAsItsPlainForm) {
  std::error_code error;
  const fs::path root = fs::path(PLIMM_CORPUS) / "models";
  if (!fs::is_directory(root, error)) GTEST_SKIP() << "no corpus at " << root;
  // Both forms are read from the same scratch folder, so that whatever they name next to them
  // is missing for both alike.
  const fs::path scratch = fs::path(::testing::TempDir()) / "plimm-gzip-corpus";
  fs::create_directories(scratch, error);
  uint32_t compared = 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string text = readWhole(file);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    ModelKind kind = detectModelKind(bytes, text.size(), text.size());
    if (kind != model_kind::vrml1 && kind != model_kind::vrml2) continue;
    const fs::path plain = scratch / file.filename(), packed = scratch / (file.stem().string() + ".wrz");
    writeWhole(plain, text);
    std::vector<uint8_t> gz = deflate_writer::gzip(text, deflate_writer::Block::dynamic);
    writeWhole(packed, gz);
    EXPECT_EQ(loadSummary(packed), loadSummary(plain)) << file;
    fs::remove(plain, error);
    fs::remove(packed, error);
    ++compared;
  }
  EXPECT_GT(compared, 40u);
  std::printf("gzip corpus: %u VRML files compared\n", compared);
}
