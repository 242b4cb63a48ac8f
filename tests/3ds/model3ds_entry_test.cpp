/*
 * Loads whole 3DS files through load3dsModel and checks what the caller's ModelRecord holds
 * afterwards, above all who owns the arena. Files are built in memory or read from the fuzz seeds,
 * and a sink that collects codes shows whether anything was reported. A record without an arena
 * gets one on success, which the test then destroys; an arena put there beforehand stays the
 * caller's on success and on failure.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "formats/3ds/model3ds.h"
#include "formats/common/readers.h"
#include "tests/3ds/chunk_builder.h"
#include "tests/support/test_files.h"

using namespace chunk3ds;

namespace {

struct Seen {
  std::vector<uint32_t> codes;
};
// The context must be the Seen that was put first in the DiagnosticSink; the code alone is kept,
// as the tests ask only whether anything was reported.
uint64_t collect(void* context, uint32_t code, uint64_t, const char16_t*) {
  static_cast<Seen*>(context)->codes.push_back(code);
  return 1;
}

TEST(Load3ds, SuccessKeepsTheModelInItsOwnArena) {
  Bytes bytes = file(editor(object("A", triangleMesh(vertexList({0, 0, 0, 1, 0, 0, 0, 1, 0}) + faceList({0, 1, 2})))));
  Seen seen;
  DiagnosticSink sink{&seen, collect};
  ModelRecord record{};
  ASSERT_TRUE(load3dsModel(&record, bytes.data(), bytes.data() + bytes.size(), nullptr, &sink));
  EXPECT_EQ(record.kind, model_kind::model3ds);
  ASSERT_NE(record.modelArena, nullptr);
  ASSERT_NE(record.model3ds, nullptr);
  EXPECT_EQ(record.model3ds->meshCount, 1u);
  EXPECT_EQ(record.model3ds->meshes[0].faceCount, 1u);
  EXPECT_TRUE(seen.codes.empty());
  // The record came in without an arena, so the load made this one and the caller has to destroy
  // it, which ends the life of model3ds too.
  arenaDestroy(record.modelArena);
}

// A caller that made the model's arena already keeps it: the model is built there.
TEST(Load3ds, UsesTheArenaTheCallerMade) {
  Bytes bytes = file(editor(object("A")));
  Arena own = arenaCreate();
  ModelRecord record{};
  record.modelArena = own;
  ASSERT_TRUE(load3dsModel(&record, bytes.data(), bytes.data() + bytes.size(), nullptr, nullptr));
  EXPECT_EQ(record.modelArena, own);
  EXPECT_EQ(record.model3ds->meshCount, 1u);
  // text() leaves out the closing zero, so the object's name has no end and the load fails with
  // the caller's arena already in the record.
  Bytes bad = file(editor(chunk(0x4000, text("A"))));
  ModelRecord failed{};
  failed.modelArena = own;
  EXPECT_FALSE(load3dsModel(&failed, bad.data(), bad.data() + bad.size(), nullptr, nullptr));
  EXPECT_EQ(failed.modelArena, own);  // still the caller's to destroy
  arenaDestroy(own);
}

// A malformed file fails without diagnostics of its own and leaves the record as it was.
TEST(Load3ds, FailureLeavesTheRecordAndReportsNothing) {
  // In order: no bytes at all, a face that names vertex 1 where only vertex 0 exists, and an
  // object that claims 99 bytes but has 8.
  const Bytes bad[] = {
      Bytes{},
      file(editor(object("A", triangleMesh(vertexList({0, 0, 0}) + faceList({0, 0, 1}))))),
      file(editor(chunkClaiming(0x4000, 99, name("A")))),
  };
  for (const Bytes& bytes : bad) {
    Seen seen;
    DiagnosticSink sink{&seen, collect};
    ModelRecord record{};
    record.kind = model_kind::model3ds;
    EXPECT_FALSE(load3dsModel(&record, bytes.data(), bytes.data() + bytes.size(), nullptr, &sink));
    EXPECT_EQ(record.model3ds, nullptr);
    EXPECT_EQ(record.modelArena, nullptr);
    EXPECT_TRUE(seen.codes.empty());
  }
}

// The fuzzer's seeds are good files, so that mutations start from deep inside the tree.
TEST(Load3ds, FuzzSeedsLoad) {
  const struct {
    const char* name;
    uint32_t meshes, materials;
  } seeds[] = {{"version-only.3ds", 0, 0}, {"textured-quad.3ds", 1, 1}, {"lights-cameras-keyframes.3ds", 3, 0}};
  for (const auto& seed : seeds) {
    std::vector<uint8_t> bytes = test_support::fileBytes(std::string(PLIMM_TEST_DATA) + "/fuzz-seeds/3ds/" + seed.name);
    // An empty buffer stops the test here under the seed's name, before a load is tried.
    ASSERT_FALSE(bytes.empty()) << seed.name;
    ModelRecord record{};
    ASSERT_TRUE(load3dsModel(&record, bytes.data(), bytes.data() + bytes.size(), nullptr, nullptr)) << seed.name;
    EXPECT_EQ(record.model3ds->meshCount, seed.meshes) << seed.name;
    EXPECT_EQ(record.model3ds->materialCount, seed.materials) << seed.name;
    arenaDestroy(record.modelArena);
  }
}

}  // namespace
