#include "formats/3ds/material_names.h"

namespace {

constexpr uint32_t none = 0xFFFFFFFFu;

// An edge label points into the mapped file, like the names themselves.
struct NameNode {
  const uint8_t* label;
  uint32_t labelLength;
  uint32_t firstEnding;  // the first material whose name ends here
  uint32_t firstBelow;   // the first material whose name passes through or ends here
  uint32_t firstChild;
  uint32_t nextSibling;
};

NameNode* nodesOf(const MaterialNames* names) { return reinterpret_cast<NameNode*>(names->nodes.data); }
uint32_t nodeCount(const MaterialNames* names) { return uint32_t(names->nodes.usedBytes / sizeof(NameNode)); }

bool appendNode(MaterialNames* names, const NameNode& node, Arena arena, DiagnosticSink* sink) {
  return growArrayAppend(&names->nodes, &node, sizeof node, arena, sink);
}

// The child whose label starts with `byte`; none when there is none (at most 256 siblings).
uint32_t childStartingWith(const NameNode* nodes, uint32_t parent, uint8_t byte) {
  for (uint32_t c = nodes[parent].firstChild; c != none; c = nodes[c].nextSibling)
    if (nodes[c].label[0] == byte) return c;
  return none;
}

uint32_t commonPrefix(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
  uint32_t n = 0;
  while (n < aLength && n < bLength && a[n] == b[n]) ++n;
  return n;
}

uint32_t lower(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

bool materialNamesAdd(MaterialNames* names, const uint8_t* name, uint32_t length, uint32_t index, Arena arena,
                      DiagnosticSink* sink) {
  if (nodeCount(names) == 0 && !appendNode(names, NameNode{nullptr, 0, none, none, none, none}, arena, sink))
    return false;
  uint32_t node = 0, position = 0;
  for (;;) {
    NameNode* nodes = nodesOf(names);
    nodes[node].firstBelow = lower(nodes[node].firstBelow, index);
    if (position == length) {
      nodes[node].firstEnding = lower(nodes[node].firstEnding, index);
      return true;
    }
    uint32_t child = childStartingWith(nodes, node, name[position]);
    if (child == none) {  // a new leaf holds the rest of the name
      uint32_t leaf = nodeCount(names);
      NameNode added{name + position, length - position, index, index, none, nodes[node].firstChild};
      if (!appendNode(names, added, arena, sink)) return false;
      nodesOf(names)[node].firstChild = leaf;
      return true;
    }
    uint32_t common = commonPrefix(nodes[child].label, nodes[child].labelLength, name + position, length - position);
    if (common < nodes[child].labelLength) {  // split: the child keeps the common part, a new node the rest
      uint32_t rest = nodeCount(names);
      NameNode tail = nodes[child];
      tail.label += common;
      tail.labelLength -= common;
      tail.nextSibling = none;
      if (!appendNode(names, tail, arena, sink)) return false;
      nodes = nodesOf(names);
      nodes[child].labelLength = common;
      nodes[child].firstEnding = none;
      nodes[child].firstChild = rest;
    }
    node = child;
    position += common;
  }
}

int32_t materialNamesFind(const MaterialNames* names, const uint8_t* name, uint32_t length) {
  if (nodeCount(names) == 0) return -1;
  const NameNode* nodes = nodesOf(names);
  uint32_t best = none, node = 0, position = 0;
  for (;;) {
    best = lower(best, nodes[node].firstEnding);  // material names that are a prefix of this name
    if (position == length) {
      best = lower(best, nodes[node].firstBelow);  // and those that this name is a prefix of
      break;
    }
    uint32_t child = childStartingWith(nodes, node, name[position]);
    if (child == none) break;
    uint32_t common = commonPrefix(nodes[child].label, nodes[child].labelLength, name + position, length - position);
    if (common < nodes[child].labelLength) {
      if (position + common == length) best = lower(best, nodes[child].firstBelow);
      break;
    }
    node = child;
    position += common;
  }
  return best == none ? -1 : int32_t(best);
}
