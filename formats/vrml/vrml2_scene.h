// The VRML 2.0 scene graph: node records with one packed field slot per field of their type,
// held in the parse arena. After the prototype expansion a graph reachable from the roots
// holds only built-in node types and no IS references.
#pragma once
#include <cstdint>
#include "formats/vrml/vrml_values.h"

struct VrmlPrototype;
struct VrmlDefRecord;

#pragma pack(push, 1)
// One field of a node. count: -1 = not in the file (the consumer applies the VRML default),
// 1 = SF value given, n = MF element count, 0 = IS reference (prototype bodies only).
// value: the SF value itself, or for MF types the element array pointer in the first 8
// bytes, or for an IS reference the interface field index in the first 8 bytes.
struct VrmlFieldSlot {
  int32_t count;
  uint8_t isReference;
  uint8_t value[16];
};
static_assert(sizeof(VrmlFieldSlot) == 21);

struct VrmlNode {
  uint8_t type;            // VrmlNodeType; vrmlPrototypeInstance before expansion
  uint8_t fieldCount;      // slots that follow
  int32_t consumerIndex;   // -1 when parsed; free for the mesh builder to use
  VrmlPrototype* prototype;  // prototype instances only
  VrmlDefRecord* defRecord;  // the DEF that named this node, or null
  VrmlFieldSlot slots[];     // slot i holds field i of the type's row in vrmlNodeTable
};
static_assert(sizeof(VrmlNode) == 22);

struct VrmlDefRecord {
  const char* name;
  uint16_t nameLength;
  VrmlNode* node;
};
static_assert(sizeof(VrmlDefRecord) == 18);

struct VrmlScene {
  void* arena;              // the parse arena (an Arena) that holds the whole graph
  VrmlNode** roots;         // top-level nodes in file order; never null entries
  uint32_t rootCount;
  uint8_t ambientInEmissive;  // the producer wrote the ambient colour into emissiveColor
  uint8_t zUp;                // the producer's models have Z up
};
static_assert(sizeof(VrmlScene) == 22);

// A PROTO (kind 1) or EXTERNPROTO (kind 0) definition.
struct VrmlInterfaceField {
  uint8_t type;  // VrmlFieldType
  const char* name;
  uint16_t nameLength;
  VrmlFieldSlot defaultValue;  // count -1 when the declaration has no value
};
static_assert(sizeof(VrmlInterfaceField) == 32);

struct VrmlPrototype {
  VrmlInterfaceField* interfaceFields;  // in declaration order
  uint32_t interfaceBytes;  // 32 × number of interface fields
  VrmlNode** bodyRoots;
  uint64_t bodyRootBytes;   // 8 × number of body roots
  const char* name;
  uint16_t nameLength;
  uint8_t kind;
};
static_assert(sizeof(VrmlPrototype) == 39);
#pragma pack(pop)

inline constexpr uint8_t vrmlPrototypeKindExtern = 0;
inline constexpr uint8_t vrmlPrototypeKindProto = 1;

// Slot accessors (slots are packed, so values are copied out rather than referenced).
inline float slotFloat(const VrmlFieldSlot& slot, int component = 0) {
  return loadPacked<float>(slot.value + 4 * component);
}
inline int32_t slotInt32(const VrmlFieldSlot& slot) { return loadPacked<int32_t>(slot.value); }
inline bool slotBool(const VrmlFieldSlot& slot) { return slot.value[0] != 0; }
inline double slotTime(const VrmlFieldSlot& slot) { return loadPacked<double>(slot.value); }
inline TextSlice slotString(const VrmlFieldSlot& slot) { return loadPacked<TextSlice>(slot.value); }
inline VrmlImage slotImage(const VrmlFieldSlot& slot) { return loadPacked<VrmlImage>(slot.value); }
inline VrmlNode* slotNode(const VrmlFieldSlot& slot) { return loadPacked<VrmlNode*>(slot.value); }
// MF element arrays: pointer to `count` packed elements of vrmlValueSize[elementType] bytes.
inline const uint8_t* slotElements(const VrmlFieldSlot& slot) {
  return loadPacked<const uint8_t*>(slot.value);
}
inline VrmlNode* slotNodeElement(const VrmlFieldSlot& slot, uint32_t i) {
  return loadPacked<VrmlNode*>(slotElements(slot) + 8 * uint64_t(i));
}
inline bool slotGiven(const VrmlFieldSlot& slot) { return slot.count >= 0; }
