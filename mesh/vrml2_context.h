// The state of one VRML 2.0 conversion and the readers of node fields it uses; shared by the
// walk (vrml2_convert.cpp) and the geometry gathering (vrml2_geometry.cpp).
#pragma once
#include <cstdint>
#include "formats/vrml/vrml2_node_table.h"
#include "formats/vrml/vrml2_scene.h"
#include "mesh/mesh_scene.h"
#include "mesh/scene_builder.h"

struct InlineLoader;

struct Vrml2Context {
  SceneBuilder out;
  uint8_t ambientInEmissive;  // the producer wrote the ambient colour into emissiveColor
  uint32_t depth;             // grouping nodes open along the current path
  InlineLoader* inlines;      // the files Inline nodes name; null: they are left out
  TextSlice folder;           // of the file being converted, relative to the loaded file's
};

// The slot of field `name` of a node of type `type`, or null when the node is not of that
// type or has no such slot. A name missing from the type's row does not compile.
template <VrmlNodeType type, int slot>
inline const VrmlFieldSlot* fieldSlot(const VrmlNode* node) {
  static_assert(slot >= 0, "the node type has no field of this name");
  if (!node || node->type != uint8_t(type) || slot >= node->fieldCount) return nullptr;
  return &node->slots[slot];
}
#define VRML_FIELD(node, Type, name) \
  fieldSlot<VrmlNodeType::Type, vrmlFieldSlot(VrmlNodeType::Type, name)>(node)

inline bool isType(const VrmlNode* node, VrmlNodeType type) { return node && node->type == uint8_t(type); }
inline bool given(const VrmlFieldSlot* slot) { return slot && slot->count >= 0; }

inline bool boolOr(const VrmlFieldSlot* slot, bool otherwise) {
  return given(slot) ? slotBool(*slot) : otherwise;
}
inline float floatOr(const VrmlFieldSlot* slot, float otherwise) {
  return given(slot) ? slotFloat(*slot) : otherwise;
}
inline int32_t int32Or(const VrmlFieldSlot* slot, int32_t otherwise) {
  return given(slot) ? slotInt32(*slot) : otherwise;
}
// An SF vector value copied into `out`; false (and `out` unchanged) when absent.
inline bool readFloats(const VrmlFieldSlot* slot, float* out, int count) {
  if (!given(slot)) return false;
  for (int i = 0; i < count; ++i) out[i] = slotFloat(*slot, i);
  return true;
}
inline VrmlNode* nodeOf(const VrmlFieldSlot* slot) { return given(slot) ? slotNode(*slot) : nullptr; }
inline uint32_t elementCount(const VrmlFieldSlot* slot) {
  return given(slot) ? static_cast<uint32_t>(slot->count) : 0;
}
inline MeshString meshStringOf(TextSlice text) { return MeshString{text.bytes, text.length}; }
inline MeshString stringElement(const VrmlFieldSlot* slot, uint32_t i) {
  return meshStringOf(loadPacked<TextSlice>(slotElements(*slot) + 16 * uint64_t(i)));
}
inline MeshString defNameOf(const VrmlNode* node) {
  if (!node->defRecord) return MeshString{nullptr, 0};
  return MeshString{node->defRecord->name, node->defRecord->nameLength};
}

// The elements of an MF field of 4-byte components as an aligned array (copied into the arena
// in the unlikely case that the parser's array is not aligned); null with count 0 when the
// field is absent or empty, null with the count when memory runs out.
const float* floatElements(Vrml2Context* ctx, const VrmlFieldSlot* slot, uint32_t componentsPerElement,
                           uint32_t* count);
const int32_t* int32Elements(Vrml2Context* ctx, const VrmlFieldSlot* slot, uint32_t* count);

// Geometry of a Shape, filling the mesh at `meshIndex` (made empty, with its texture and
// material set). False when the conversion must stop.
bool convertGeometry(Vrml2Context* ctx, VrmlNode* geometry, bool lit, uint32_t meshIndex);
bool convertBackgroundNode(Vrml2Context* ctx, VrmlNode* background);
