#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "formats/3ds/material_names.h"

namespace {

// The rule itself: the first material whose name agrees over the shorter length.
int32_t firstMatchByScan(const std::vector<std::string>& materials, const std::string& group) {
  for (size_t i = 0; i < materials.size(); ++i) {
    size_t n = std::min(materials[i].size(), group.size());
    if (materials[i].compare(0, n, group, 0, n) == 0) return int32_t(i);
  }
  return -1;
}

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct FindCase {
  std::vector<std::string> materials;
  std::string group;
  int32_t expected;
};

TEST(MaterialNames, Table) {
  const FindCase cases[] = {
      {{}, "Red", -1},
      {{"Red"}, "Red", 0},
      {{"Red"}, "RedLight", 0},
      {{"RedLight"}, "Red", 0},
      {{"Blue", "Red"}, "Re", 1},
      {{"Blue", "Red"}, "Green", -1},
      {{"Blue", ""}, "Green", 1},  // an empty name matches every group
      {{"Blue", "Red"}, "", 0},    // and an empty group every material
      {{"RedLight", "Red"}, "Red", 0},
      {{"Redwood", "Red"}, "Redstone", 1},
      {{"Redwood", "Redstone", "R"}, "Rex", 2},
      {{"abc", "abd", "ab"}, "abx", 2},
      {{"abc", "abd", "ab"}, "abdz", 1},
      {{"Red", "Red"}, "Red", 0},
  };
  for (const FindCase& c : cases) {
    Arena arena = arenaCreate();
    MaterialNames names{};
    for (size_t i = 0; i < c.materials.size(); ++i)
      ASSERT_TRUE(materialNamesAdd(&names, bytesOf(c.materials[i]), uint32_t(c.materials[i].size()), uint32_t(i), arena, nullptr));
    EXPECT_EQ(materialNamesFind(&names, bytesOf(c.group), uint32_t(c.group.size())), c.expected) << c.group;
    EXPECT_EQ(firstMatchByScan(c.materials, c.group), c.expected) << c.group;
    arenaDestroy(arena);
  }
}

// Names over a three-letter alphabet share many prefixes, so every split and branch is taken.
TEST(MaterialNames, AgreesWithTheScanOnRandomNames) {
  uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto randomName = [&] {
    std::string s(next() % 7, 'a');
    for (char& ch : s) ch = char('a' + (next() >> 16) % 3);
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    Arena arena = arenaCreate();
    MaterialNames names{};
    std::vector<std::string> materials;
    materials.reserve(40);  // the tree points at the names, as it points into a mapped file
    for (int i = 0, n = int(next() % 40); i < n; ++i) {
      materials.push_back(randomName());
      ASSERT_TRUE(materialNamesAdd(&names, bytesOf(materials.back()), uint32_t(materials.back().size()), uint32_t(i), arena, nullptr));
      for (int q = 0; q < 5; ++q) {
        std::string group = randomName();
        ASSERT_EQ(materialNamesFind(&names, bytesOf(group), uint32_t(group.size())), firstMatchByScan(materials, group))
            << "round " << round << " group '" << group << "'";
      }
    }
    arenaDestroy(arena);
  }
}

}  // namespace
