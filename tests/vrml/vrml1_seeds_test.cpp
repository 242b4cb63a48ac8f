// The VRML 1.0 fuzz seeds load as their names say, and every prefix of each either loads or
// fails with a diagnostic.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "loading/load.h"
#include "mesh/mesh_scene.h"
#include "tests/vrml/vrml_test_support.h"

namespace {
// Loads seed files through loadModel, first whole and then cut at successive lengths, with a fresh
// arena, record and sink for each load. A Seed states the expected outcome of the whole file.
// Success and firstError are separate expectations: a file may load although an error-class code
// was reported, as ignore-marks.wrl does.
struct Seed {
  const char* name;
  bool ok;
  const char* firstError;  // first error-class report, or "" for none
  uint32_t meshes;         // on success
};

const Seed seeds[] = {
    {"separators-and-state.wrl", true, "", 16},
    {"custom-node-fields.wrl", true, "", 1},  // custom nodes are skipped with their children,
    {"ignore-marks.wrl", true, "800008B9", 2},
    {"bindings-and-indices.wrl", true, "800008B8", 2},
    {"textures-and-transforms.wrl", true, "", 2},
    {"use-chain-too-deep.wrl", false, "800008B0", 0},
    {"nesting-too-deep.wrl", false, "800008B0", 0},
    {"use-without-def.wrl", false, "800008B1", 0},
    {"truncated-in-list.wrl", false, "80000880", 0},
    {"bad-binding.wrl", false, "80000891", 0},
};

// Runs the load in its constructor, after the members it uses have been initialised. The
// destructor releases the arena handed to the load, so the record is read before that.
struct Load {
  RecordingSink recorder;
  Arena arena = arenaCreate();
  ModelRecord record{};
  bool ok;
  explicit Load(const ExactText& text) { ok = loadModel(&record, 0, text.begin(), text.end(), arena, &recorder.sink); }
  ~Load() { arenaDestroy(arena); }
  std::string firstError() const {
    // Error-class codes have the top bit set; 4000xxxx reports are passed over.
    for (const RecordedReport& r : recorder.reports)
      if (r.code >= 0x80000000u) {
        char buffer[16];
        snprintf(buffer, sizeof buffer, "%08X", r.code);
        return buffer;
      }
    return "";
  }
};

TEST(Vrml1Seeds, BehaveAsNamed) {
  for (const Seed& seed : seeds) {
    std::string text = readSeed("vrml1", seed.name);
    ASSERT_FALSE(text.empty()) << seed.name;
    ExactText exact(text);
    Load load(exact);
    EXPECT_EQ(load.ok, seed.ok) << seed.name;
    // This holds for seeds that fail too, so the load has to set the kind before it gives up.
    EXPECT_EQ(load.record.kind, 2) << seed.name;
    EXPECT_EQ(load.firstError(), seed.firstError) << seed.name;
    if (load.ok) {
      uint32_t meshes = load.record.scene->meshCount;
      EXPECT_EQ(meshes, seed.meshes) << seed.name;
    }
  }
}

TEST(Vrml1Seeds, EveryPrefixLoadsOrReports) {
  for (const Seed& seed : seeds) {
    std::string text = readSeed("vrml1", seed.name);
    // "#VRML V1.0 ascii" is 16 bytes long, so the shortest cut still has its whole header. The
    // last round takes the complete file.
    for (size_t n = 16; n <= text.size(); ++n) {
      ExactText cut(text.substr(0, n));
      Load load(cut);
      if (!load.ok) {
        EXPECT_FALSE(load.recorder.reports.empty()) << seed.name << " cut at " << n;
      }
    }
  }
}
}  // namespace
