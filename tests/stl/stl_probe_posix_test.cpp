// The probe's JSON for STL models: counts, bounds and tree labels as the viewer shows them.
// Runs the probe that sits beside this test program; skips when it has not been built.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "stl_test_support.h"

namespace {
std::string probePath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, size_t(n > 0 ? n : 0));
  return path.substr(0, path.rfind('/') + 1) + "plimm-probe";
}

std::string probeJson(const std::string& bytes) {
  std::string file = std::string(::testing::TempDir()) + "plimm-stl-probe.stl";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string out;
  FILE* pipe = popen(("'" + probePath() + "' --json '" + file + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(StlProbe, CountsBoundsAndTree) {
  if (access(probePath().c_str(), X_OK) != 0) GTEST_SKIP() << "no probe at " << probePath();
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex -1 2 3\nvertex 4 -5 6\nvertex 7 8 -9.5\nendloop\nendfacet\n";
  const std::string text = "solid tab\there\n" + facet + facet + "endsolid tab\there\nsolid\n" + facet + "endsolid\n";
  std::string json = probeJson(text);
  EXPECT_NE(json.find("\"parts\":2,\"nodes\":3,\"vertices\":9,\"triangles\":3,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"bounds\":{\"min\":[-1,-5,-9.5],\"max\":[7,8,6]}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"tree\":{\"label\":\"plimm-stl-probe.stl\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"children\":[{\"label\":\"tab\xE2\x90\x89here\",\"visible\":true},"
                      "{\"label\":\"(Unnamed)\",\"visible\":true}]"),
            std::string::npos)
      << json;
}
}  // namespace
