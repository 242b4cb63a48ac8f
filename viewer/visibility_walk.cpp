#include "viewer/visibility_walk.h"

#include "loading/outline.h"

namespace {

// A stack entry: the node in the low 31 bits, the value it gets in the top bit.
constexpr uint32_t valueBit = 0x80000000u;

}  // namespace

bool toggleNodeVisibility(const ModelOutline& outline, uint8_t* visible, uint32_t node, uint32_t* stack,
                          VisibilityChanged changed, void* context) {
  if (node >= outline.nodeCount || outline.nodeCount >= valueBit) return false;
  const uint8_t value = visible[node] ? 0 : 1;

  // Down the subtree, without recursion: every node is pushed once.
  uint32_t depth = 0;
  stack[depth++] = node | (value ? valueBit : 0);
  while (depth) {
    const uint32_t entry = stack[--depth];
    const uint32_t n = entry & ~valueBit;
    const uint8_t v = (entry & valueBit) ? 1 : 0;
    visible[n] = v;
    if (changed) changed(context, n);
    const OutlineNode& record = outline.nodes[n];
    const bool firstLevelOnly = record.kind == outlineLevelOfDetail && v;
    for (uint32_t i = 0; i < record.childCount; ++i) {
      const uint32_t child = record.children[i];
      if (child >= outline.nodeCount || depth >= outline.nodeCount) continue;
      const bool childValue = firstLevelOnly ? i == 0 : v != 0;
      stack[depth++] = child | (childValue ? valueBit : 0);
    }
  }

  // Up the ancestors: shown with a shown descendant, hidden once no child is visible.
  uint8_t v = value;
  uint32_t steps = 0;  // a chain of parents is never longer than the node count
  for (uint32_t a = outline.nodes[node].parent; a < outline.nodeCount && steps < outline.nodeCount;
       a = outline.nodes[a].parent, ++steps) {
    const OutlineNode& record = outline.nodes[a];
    uint8_t target = 1;
    if (!v) {
      target = 0;
      for (uint32_t i = 0; i < record.childCount && !target; ++i)
        if (record.children[i] < outline.nodeCount && visible[record.children[i]]) target = 1;
    }
    if (visible[a] == target) break;
    visible[a] = target;
    if (changed) changed(context, a);
    v = target;
    if (record.parent == outlineNoNode) break;
  }
  return true;
}
