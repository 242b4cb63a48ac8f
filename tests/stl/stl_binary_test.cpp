/*
 * Builds binary STL files in memory with BinaryStlBuilder and checks how they are recognised,
 * split into solids and scanned. A file has one header with a count, 84 bytes together, then 50
 * bytes per triangle; further bodies follow with a count of four bytes and no header. The reader's
 * solids point into the input, so the bytes must outlive the mesh. Colour mode, normals and
 * progress are worked out for each solid on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "formats/stl/stl_reader.h"
#include "formats/common/readers.h"
#include "stl_test_support.h"

namespace {
using namespace stl_code;

std::vector<uint32_t> triangleCounts(const StlMesh& mesh) {
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < mesh.solidCount; ++i) counts.push_back(copyOf(mesh.solids[i].triangleCount));
  return counts;
}

// Fields 0 to 2 are the normal and 3 to 11 the corners, four bytes each. Triangle 3 with field 11
// writes at 84 + 150 + 44 = 278, the last coordinate of the fourth triangle. Both indices must
// stay within the triangles built.
std::string withDenormalCorner(uint32_t triangles, uint32_t denormalTriangle, int field) {
  BinaryStlBuilder b;
  b.count(triangles);
  for (uint32_t i = 0; i < triangles; ++i) b.triangle(float(i));
  const uint32_t denormal = 1;  // smallest positive denormal
  std::memcpy(&b.bytes[84 + 50 * denormalTriangle + 4 * field], &denormal, 4);
  return b.bytes;
}

TEST(BinaryStl, Detection) {
  struct Case {
    const char* what;
    std::string bytes;
    bool binary;
  };
  std::string oneTriangle = BinaryStlBuilder().count(1).triangle(1).bytes;
  // The size must be even and hold the triangles counted, and a count of 0 allows no extra bytes.
  // The huge count needs 64-bit arithmetic: in 32 bits 84 + 50 * 0xFFFFFFFF wraps to 34 and would
  // seem to fit. Denormal corners reject a file in the first four triangles; the fifth is not
  // looked at, nor are normals.
  const Case cases[] = {
      {"count 0 in 84 bytes", BinaryStlBuilder().count(0).bytes, true},
      {"count 0 in 86 bytes", BinaryStlBuilder().count(0).bytes + std::string(2, '\0'), false},
      {"one triangle", oneTriangle, true},
      {"one triangle and two more bytes", oneTriangle + std::string(2, '\0'), true},
      {"odd size", oneTriangle + std::string(1, '\0'), false},
      {"count larger than the file", BinaryStlBuilder().count(2).triangle(1).bytes, false},
      {"huge count", BinaryStlBuilder().count(0xFFFFFFFFu).triangle(1).bytes, false},
      {"denormal corner in the first triangle", withDenormalCorner(1, 0, 3), false},
      {"denormal corner in the fourth triangle", withDenormalCorner(5, 3, 11), false},
      {"denormal corner in the fifth triangle", withDenormalCorner(5, 4, 5), true},
      {"denormal normal", withDenormalCorner(1, 0, 1), true},
      {"header starting with solid", BinaryStlBuilder("solid binary").count(1).triangle(2).bytes, true},
      {"shorter than 84 bytes", std::string(82, '\0'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isBinaryStl(bytesOf(c.bytes), c.bytes.size(), c.bytes.size()), c.binary) << c.what;
}

TEST(BinaryStl, BodiesAfterTheHeader) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> triangles;
  };
  // After each body the reader needs four more bytes to start another: at 88 bytes the last four
  // are a second count of 0 and make an empty solid, while two or three left over are ignored. The
  // 86-byte file is read here although isBinaryStl turns it down.
  const Case cases[] = {
      {"84 bytes with count 0", BinaryStlBuilder().count(0).bytes, {0}},
      {"86 bytes with count 0", BinaryStlBuilder().count(0).bytes + std::string(2, 'x'), {0}},
      {"88 bytes ending in a zero count", BinaryStlBuilder().count(0).count(0).bytes, {0, 0}},
      {"two bodies", BinaryStlBuilder().count(2).triangle(1).triangle(2).count(1).triangle(3).bytes, {2, 1}},
      {"three trailing bytes ignored", BinaryStlBuilder().count(1).triangle(1).bytes + "abc", {1}},
  };
  for (const Case& c : cases) {
    TestArena arena;
    RecordingSink recorder;
    StlMesh mesh;
    ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(c.bytes), c.bytes.size(), arena.arena, &recorder.sink)) << c.what;
    EXPECT_TRUE(recorder.reports.empty()) << c.what;
    EXPECT_EQ(triangleCounts(mesh), copyOf(c.triangles)) << c.what;
    EXPECT_EQ(copyOf(mesh.source), bytesOf(c.bytes)) << c.what;
  }
}

TEST(BinaryStl, SolidsPointIntoTheFile) {
  TestArena arena;
  std::string bytes = BinaryStlBuilder().count(2).triangle(1, 7).triangle(5, 9).count(1).triangle(8).bytes;
  StlMesh mesh;
  ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(bytes), bytes.size(), arena.arena, nullptr));
  ASSERT_EQ(copyOf(mesh.solidCount), 2u);
  EXPECT_EQ(copyOf(reinterpret_cast<const uint8_t*>(mesh.solids[0].triangles)), bytesOf(bytes) + 84);
  // Past the first body of two triangles (100 bytes) and the second count (4 bytes), at 188.
  EXPECT_EQ(copyOf(reinterpret_cast<const uint8_t*>(mesh.solids[1].triangles)), bytesOf(bytes) + 84 + 100 + 4);
  EXPECT_EQ(copyOf(mesh.solids[0].triangles[1].corners[0][0]), 5.0f);
  EXPECT_EQ(copyOf(mesh.solids[0].triangles[1].attribute), 9);
  EXPECT_EQ(copyOf(mesh.solids[1].triangles[0].corners[1][0]), 9.0f);
  EXPECT_EQ(copyOf(mesh.solids[0].nameLength), 0u);
}

// A body that runs past the end fails the read with nothing reserved; the complete bodies
// before it are scanned first, so their progress reports come before the error.
TEST(BinaryStl, CountsCheckedBeforeAnythingIsReserved) {
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t offset;
    std::vector<uint64_t> progress;
  };
  BinaryStlBuilder fiveThenCut;
  fiveThenCut.count(5);
  for (int i = 0; i < 5; ++i) fiveThenCut.triangle(float(i));
  fiveThenCut.count(0).count(7).triangle(1);
  // The offset is that of the first triangle of the body that does not fit, just behind its count:
  // 84 + 50 + 4 = 138 for the second body. A body with count 0 adds no progress, so the last case
  // has only the five reports of its first body.
  const Case cases[] = {
      {"count past the end", BinaryStlBuilder().count(2).triangle(1).bytes, 84, {}},
      {"huge count", BinaryStlBuilder().count(0xFFFFFFFFu).triangle(1).bytes, 84, {}},
      {"second body too short", BinaryStlBuilder().count(1).triangle(1).count(3).triangle(1).bytes, 138, {0}},
      {"third body too short", fiveThenCut.bytes, 84 + 250 + 4 + 4, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    TestArena arena;
    RecordingSink recorder;
    StlMesh mesh;
    EXPECT_FALSE(readBinaryStl(&mesh, bytesOf(c.bytes), c.bytes.size(), arena.arena, &recorder.sink)) << c.what;
    EXPECT_EQ(recorder.reports, (std::vector<Recorded>{{truncatedTriangles, c.offset, {}}})) << c.what;
    EXPECT_EQ(recorder.progress, c.progress) << c.what;
    // Parentheses give one progress entry per expected report; the error must then be the last
    // call of all.
    std::vector<uint32_t> calls(c.progress.size(), diag::progress);
    calls.push_back(truncatedTriangles);
    EXPECT_EQ(recorder.calls, calls) << c.what;
    EXPECT_EQ(copyOf(mesh.solids), nullptr);
    EXPECT_EQ(copyOf(mesh.solidCount), 0u);
  }
}

TEST(BinaryStl, ShorterThanItsHeaderFails) {
  TestArena arena;
  RecordingSink recorder;
  // One byte short of header and count, which has a code of its own.
  std::string bytes(83, '\0');
  StlMesh mesh;
  EXPECT_FALSE(readBinaryStl(&mesh, bytesOf(bytes), bytes.size(), arena.arena, &recorder.sink));
  EXPECT_EQ(recorder.codes(), std::vector<uint32_t>{truncatedTriangleCount});
}

TEST(BinaryStl, ColourModeAndNormals) {
  struct Case {
    const char* what;
    std::vector<uint16_t> attributes;
    uint8_t colourMode;
  };
  // Only the low 15 bits count. The mode is 0 when they are zero in each triangle or full in each
  // triangle, and 1 for a mixture of the two or any other value.
  const Case cases[] = {
      {"all zero", {0, 0, 0}, 0},
      {"all 0x7FFF", {0x7FFF, 0x7FFF}, 0},
      {"all 0xFFFF (low 15 bits full)", {0xFFFF, 0x7FFF}, 0},
      {"only the top bit", {0x8000, 0}, 0},
      {"zero and full mixed", {0, 0x7FFF}, 1},
      {"a colour", {0, 0x1234, 0}, 1},
      {"empty solid", {}, 0},
  };
  for (const Case& c : cases) {
    TestArena arena;
    BinaryStlBuilder b;
    b.count(uint32_t(c.attributes.size()));
    for (uint16_t a : c.attributes) b.triangle(1, a);
    StlMesh mesh;
    ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(b.bytes), b.bytes.size(), arena.arena, nullptr));
    EXPECT_EQ(copyOf(mesh.solids[0].colourMode), copyOf(c.colourMode)) << c.what;
    EXPECT_EQ(copyOf(mesh.solids[0].hasNormals), c.attributes.empty() ? 0 : 1) << c.what;
  }
  // Negative zero counts as zero, so a normal must be compared as numbers, not as bits. NaN counts
  // as non-zero, and one such triangle is enough for its whole solid.
  const float zeroNormal[12] = {0, -0.0f, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  float nanNormal[12] = {0, 0, NAN, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TestArena arena;
  std::string zero = BinaryStlBuilder().count(2).triangle(zeroNormal).triangle(zeroNormal).count(2).triangle(zeroNormal).triangle(nanNormal).bytes;
  StlMesh mesh;
  ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(zero), zero.size(), arena.arena, nullptr));
  EXPECT_EQ(copyOf(mesh.solids[0].hasNormals), 0);
  EXPECT_EQ(copyOf(mesh.solids[1].hasNormals), 1);
}

TEST(BinaryStl, ProgressPerThousandthOfEachSolid) {
  TestArena arena;
  BinaryStlBuilder b;
  b.count(2500);
  for (int i = 0; i < 2500; ++i) b.triangle(float(i), uint16_t(i % 3 == 0 ? 0x1234 : 0));
  b.count(3).triangle(1).triangle(2).triangle(3);
  RecordingSink recorder;
  recorder.progressAnswer = 0;  // the answer is not consulted
  StlMesh mesh;
  ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(b.bytes), b.bytes.size(), arena.arena, &recorder.sink));
  // One report every 3 of 2500 triangles: at triangles 0, 3, ..., 2499; then 0, 1, 2 for the second solid.
  std::vector<uint64_t> expected;
  // The last report, at triangle 2499, is number 2499 / 3 = 833, so there are 834. The second
  // solid counts from 0 again.
  for (uint64_t i = 0; i < 834; ++i) expected.push_back(i);
  for (uint64_t i = 0; i < 3; ++i) expected.push_back(i);
  EXPECT_EQ(recorder.progress, expected);
  EXPECT_EQ(copyOf(mesh.solids[0].colourMode), 1);
}
// Normals and attribute words are read several records a step: a non-zero normal or a colour
// counts wherever it stands, in a step or in the records left over, and a normal of signed
// zeros is still zero.
TEST(BinaryStl, NormalOrColourAtAnyRecord) {
  // Larger than any index used here, so no record gets a colour.
  const uint32_t none = 0xFFFFFFFFu;
  for (uint32_t count = 1; count <= 13; ++count) {
    // normalAt equal to count is the case in which no record has a normal.
    for (uint32_t normalAt = 0; normalAt <= count; ++normalAt) {
      for (uint32_t colourAt : {none, 0u, count / 2, count - 1}) {
        BinaryStlBuilder b;
        b.count(count);
        for (uint32_t i = 0; i < count; ++i) {
          // The corners hold non-zero numbers, so a scan that strayed out of the normals would
          // find normals where there are none.
          float v[12] = {-0.0f, -0.0f, -0.0f, float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0};
          // The component changes with the record, so x, y and z each get their turn as the only
          // non-zero one.
          if (i == normalAt) v[i % 3] = 0.5f;
          b.triangle(v, uint16_t(i == colourAt ? 0x1234 : 0));
        }
        TestArena arena;
        StlMesh mesh;
        ASSERT_TRUE(readBinaryStl(&mesh, bytesOf(b.bytes), b.bytes.size(), arena.arena, nullptr));
        const std::string what = std::to_string(count) + " records, normal at " + std::to_string(normalAt) +
                                 ", colour at " + std::to_string(colourAt);
        EXPECT_EQ(copyOf(mesh.solids[0].hasNormals), normalAt < count ? 1 : 0) << what;
        EXPECT_EQ(copyOf(mesh.solids[0].colourMode), colourAt != none ? 1 : 0) << what;
      }
    }
  }
}
}  // namespace
