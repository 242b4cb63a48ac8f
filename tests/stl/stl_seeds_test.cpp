// The fuzzing seeds stay what they are meant to be: real STL that loads, or a named near miss
// that detection turns away.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/stl/stl_summary.h"
#include "loading/detect.h"
#include "loading/load.h"
#include "stl_test_support.h"
#include "tests/support/test_files.h"

namespace {
namespace fs = std::filesystem;

// A seed's file name states what is expected of it: the prefix "near-miss-" means neither detected
// as STL nor loaded, "binary-" means detected as binary STL, and any other name means ASCII STL. A
// new seed therefore needs only the right name.
TEST(StlSeeds, LoadOrAreNamedNearMisses) {
  const fs::path folder = fs::path(PLIMM_TEST_DATA) / "fuzz-seeds" / "stl";
  uint32_t seeds = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string bytes = test_support::fileText(entry.path().string());
    const uint8_t* first = bytesOf(bytes);
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    const bool nearMiss = name.rfind("near-miss-", 0) == 0;
    ModelKind kind = detectModelKind(first, bytes.size(), bytes.size());
    EXPECT_EQ(kind == model_kind::asciiStl || kind == model_kind::binaryStl, !nearMiss) << name;
    EXPECT_EQ(kind == model_kind::binaryStl, name.rfind("binary-", 0) == 0) << name;
    TestArena arena;
    ModelRecord record{};
    RecordingSink recorder;
    EXPECT_EQ(loadModel(&record, 0, first, first + bytes.size(), arena.arena, &recorder.sink), !nearMiss) << name;
    if (!nearMiss) {
      EXPECT_GT(countStlModel(record.stl).triangles, 0u) << name;
    }
    ++seeds;
  }
  // With few or no files in the folder the loop would check little or nothing and still pass; this
  // minimum makes that a failure.
  EXPECT_GE(seeds, 10u);
}
}  // namespace
