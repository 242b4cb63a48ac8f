// Every real file made by other programs loads, or fails with the reasons in its diagnostics;
// nothing crashes. Skipped when the shared corpus is not there.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "foundation/mapped_file.h"
#include "loading/detect.h"
#include "loading/document.h"

namespace fs = std::filesystem;

namespace {
// An empty list stands for a missing folder as well as for one without regular files; the test
// skips in both cases.
std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(PLIMM_CORPUS, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(PLIMM_CORPUS, error))
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  // Directory iteration has no specified order; sorting makes every run load the files, and report
  // failures, in the same sequence.
  std::sort(files.begin(), files.end());
  return files;
}

// Maps the file afresh, apart from any document, and asks both detectors for a non-zero kind. A
// file that cannot be mapped counts as not recognised.
bool recognised(const std::u16string& path) {
  MappedFile file{};
  if (!mappedFileOpen(&file, path.c_str(), nullptr)) return false;
  // The detectors read the mapped view, so their answer is stored before the file is closed.
  bool known = detectImageKind(file.view, file.size, file.size) != 0 ||
               detectModelKind(file.view, file.size, file.size) != 0;
  mappedFileClose(&file);
  return known;
}
}  // namespace

TEST(Corpus, EveryFileLoadsOrExplainsWhyNot) {
  std::vector<fs::path> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << PLIMM_CORPUS;
  uint32_t loaded = 0, failed = 0, unrecognised = 0;
  for (const fs::path& file : files) {
    std::u16string path = file.u16string();
    Document* document = documentCreate(path.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(document, nullptr);
    runLoadJob(document);
    uint64_t units = 0;
    // Only the length matters here: it tells whether the load left any diagnostic text.
    documentText(document, &units);
    EXPECT_TRUE(document->outcome == load_outcome::loaded || document->outcome == load_outcome::failed)
        << file;
    if (document->outcome == load_outcome::loaded) {
      ++loaded;
    } else if (!recognised(path)) {
      // A file of no known kind may fail without a diagnostic, so it is only counted.
      ++unrecognised;
    } else {
      ++failed;
      EXPECT_GT(units, 0u) << "recognised but failed without a diagnostic: " << file;
    }
    documentDestroy(document);
  }
  std::printf("corpus: %zu files, %u loaded, %u failed with diagnostics, %u not recognised\n", files.size(),
              loaded, failed, unrecognised);
}
