/*
 * Checks that an array request too large for 64 bits is reported as out of memory, and how a
 * GrowArray grows by appending and hands over its block through growArrayFinish.
 */
#include <gtest/gtest.h>
#include "foundation/memory.h"

namespace {
struct Recorded {
  uint32_t code = 0;
  int calls = 0;
};
uint64_t record(void* context, uint32_t code, uint64_t, const char16_t*) {
  auto* r = static_cast<Recorded*>(context);
  r->code = code;
  ++r->calls;
  return 1;
}
}  // namespace

TEST(Memory, OversizedProductFailsAsOutOfMemory) {
  Recorded seen;
  DiagnosticSink sink{&seen, record};
  Arena arena = arenaCreate();
  ASSERT_NE(arena, nullptr);
  // 2^32 * 2^32 is 2^64, which wraps to 0, so an unchecked product would ask for an empty block
  // and succeed.
  EXPECT_EQ(allocateArray(arena, uint64_t(1) << 32, uint64_t(1) << 32, &sink), nullptr);
  EXPECT_EQ(seen.code, 0x80000005u);
  arenaDestroy(arena);
}

TEST(Memory, GrowArrayCapacitiesRunE3E7E) {
  Arena arena = arenaCreate();
  GrowArray array{};
  const uint8_t element[19] = {1};
  uint64_t capacities[3] = {};
  int growths = 0;
  for (int i = 0; i < 7; ++i) {
    uint64_t before = array.capacityBytes;
    ASSERT_TRUE(growArrayAppend(&array, element, 19, arena, nullptr));
    // Each growth doubles the capacity and adds one element: 19, 2 * 19 + 19 = 57, 2 * 57 + 19 =
    // 133. That is room for 1, 3 and 7 elements, so seven appends fill it exactly.
    if (array.capacityBytes != before && growths < 3) capacities[growths++] = array.capacityBytes;
  }
  EXPECT_EQ(capacities[0], 19u);
  EXPECT_EQ(capacities[1], 57u);
  EXPECT_EQ(capacities[2], 133u);
  void* data = nullptr;
  uint32_t count = 0;
  ASSERT_TRUE(growArrayFinish(&array, 19, &data, &count, arena, nullptr));
  EXPECT_EQ(count, 7u);
  // Finishing takes the block away from the array, so the array no longer points to it.
  EXPECT_EQ(array.data, nullptr);
  GrowArray empty{};
  // data and count still hold the first result, so the checks show that an empty array overwrites
  // them with null and 0.
  ASSERT_TRUE(growArrayFinish(&empty, 19, &data, &count, arena, nullptr));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0u);
  arenaDestroy(arena);
}
