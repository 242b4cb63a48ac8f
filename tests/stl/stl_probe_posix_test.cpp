// The probe's JSON for STL models: counts, bounds and tree labels as the viewer shows them.
// Runs the probe that sits beside this test program; skips when it has not been built.
#include <gtest/gtest.h>
#include <string>

#include "stl_test_support.h"
#include "tests/support/probe_runner_posix.h"
#include "tests/support/test_files.h"

namespace {
std::string probeJson(const std::string& bytes) {
  std::string file = test_support::scratchFile("plimm-stl-probe.stl", bytes);
  return test_support::runProbe("--json '" + file + "'").out;
}

TEST(StlProbe, CountsBoundsAndTree) {
  if (!test_support::probeIsBuilt()) GTEST_SKIP() << "no probe at " << test_support::probePath();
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
