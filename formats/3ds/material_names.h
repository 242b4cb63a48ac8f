// Finds the material that a face group names: the first material, in file order, whose name
// agrees with the group's name over the shorter of the two lengths (so "Red" matches "RedLight",
// and an empty name matches anything). A radix tree of the names read so far, with the first
// material index ending at and below each node, answers in time linear in the group's name
// instead of scanning every material; its nodes number at most twice the materials.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"

struct MaterialNames {
  GrowArray nodes;  // node 0 is the root (the empty prefix); zero-filled: no node yet
};

// Adds the name of material `index`; indices must be added in increasing order.
bool materialNamesAdd(MaterialNames* names, const uint8_t* name, uint32_t length, uint32_t index, Arena arena,
                      DiagnosticSink* sink);
// The first matching material, or −1.
int32_t materialNamesFind(const MaterialNames* names, const uint8_t* name, uint32_t length);
