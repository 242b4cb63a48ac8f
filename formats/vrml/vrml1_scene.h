// The VRML 1.0 scene tree: node records with one packed field slot per field of their
// descriptor, children in file order, held in the parse arena. Values are stored as read;
// enumeration and bit-mask words stay words and are given meaning by the mesh conversion.
#pragma once
#include <cstdint>
#include "foundation/memory.h"
#include "formats/vrml/vrml_values.h"

#pragma pack(push, 1)
// count: -1 = not in the file, or written with "~" instead of a value; 1 = SF value given;
// n = MF element count or bit-mask word count. A value followed by "~" stores the bitwise
// complement of its count (SF -2, an MF list of n elements -n-1): present but ignored.
struct VrmlV1FieldSlot {
  int32_t count;
  uint8_t value[16];
};
static_assert(sizeof(VrmlV1FieldSlot) == 20);

// names: each field name padded with zero bytes to a multiple of 4 (at least one zero byte),
// the table ended by four zero bytes. types: one VrmlV1FieldType per field.
struct VrmlV1NodeDescriptor {
  const char* names;
  const uint8_t* types;
  uint8_t fieldCount;
};
static_assert(sizeof(VrmlV1NodeDescriptor) == 17);

struct VrmlV1Node {
  const VrmlV1NodeDescriptor* descriptor;  // null for a custom node before its "fields" list
  uint8_t type;                            // VrmlV1NodeType; vrmlV1CustomNode when unknown
  uint8_t fieldCount;                      // slots
  uint32_t childCount;
  VrmlV1FieldSlot* slots;     // one per field of the descriptor, in its order
  VrmlV1Node** children;      // file order; a USE stands here as the node it names
  TextSlice defName;          // empty when not named by DEF
};
static_assert(sizeof(VrmlV1Node) == 46);

struct VrmlV1DefEntry {
  TextSlice name;
  VrmlV1Node* node;
};
static_assert(sizeof(VrmlV1DefEntry) == 24);

struct VrmlV1Scene {
  Arena arena;       // the parse arena that holds the whole tree
  VrmlV1Node* root;  // type __root__: its children are the file's top-level nodes
};
static_assert(sizeof(VrmlV1Scene) == 16);
#pragma pack(pop)

// Slot accessors: slots are packed, so values are copied out.
inline bool v1Given(const VrmlV1FieldSlot* slot) { return slot && slot->count >= 0; }
inline float v1SlotFloat(const VrmlV1FieldSlot& slot, int component = 0) {
  return loadPacked<float>(slot.value + 4 * component);
}
inline int32_t v1SlotLong(const VrmlV1FieldSlot& slot) { return loadPacked<int32_t>(slot.value); }
inline TextSlice v1SlotText(const VrmlV1FieldSlot& slot) { return loadPacked<TextSlice>(slot.value); }
inline const uint8_t* v1SlotElements(const VrmlV1FieldSlot& slot) {
  return loadPacked<const uint8_t*>(slot.value);
}
inline const float* v1SlotMatrix(const VrmlV1FieldSlot& slot) { return loadPacked<const float*>(slot.value); }
// Bit-mask words.
inline TextSlice v1SlotWord(const VrmlV1FieldSlot& slot, uint32_t i) {
  return loadPacked<TextSlice>(v1SlotElements(slot) + sizeof(TextSlice) * uint64_t(i));
}
inline VrmlV1Node* v1ChildAt(const VrmlV1Node* node, uint32_t i) {
  return loadPacked<VrmlV1Node*>(reinterpret_cast<const uint8_t*>(node->children) + 8 * uint64_t(i));
}
