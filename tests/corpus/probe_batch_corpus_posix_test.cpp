// The probe's batch run over the real files: one run over the whole corpus gives every file the
// answer its own run gives, whatever the number of workers. Skipped when the corpus is absent.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "tests/support/probe_process_posix.h"

namespace {
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}
}  // namespace

TEST(CorpusBatch, EveryFileAnswersAsItsSingleRunDoes) {
  std::error_code error;
  if (!std::filesystem::is_directory(PLIMM_CORPUS, error)) GTEST_SKIP() << "no corpus at " << PLIMM_CORPUS;
  if (!probe_process::probeIsBuilt()) GTEST_SKIP() << "plimm-probe is not built";
  probe_process::Run batch = probe_process::run({"--json", "-r", PLIMM_CORPUS});
  probe_process::Run oneWorker = probe_process::run({"--json", "-r", "-j", "1", PLIMM_CORPUS});
  EXPECT_EQ(batch.out, oneWorker.out);
  std::vector<std::string> lines = linesOf(batch.out);
  ASSERT_FALSE(lines.empty());
  const std::string start = "{\"path\":\"";
  for (const std::string& line : lines) {
    ASSERT_EQ(line.compare(0, start.size(), start), 0) << line;
    size_t end = line.find("\",", start.size());
    ASSERT_NE(end, std::string::npos) << line;
    std::string path = line.substr(start.size(), end - start.size());  // corpus names need no escapes
    probe_process::Run single = probe_process::run({"--json", path});
    EXPECT_EQ("{" + line.substr(end + 2) + "\n", single.out) << path;
  }
  std::printf("corpus batch: %zu files, %s", lines.size(), batch.err.c_str());
}
