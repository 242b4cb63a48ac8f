#include "formats/vrml/vrml2_node_table.h"

namespace {
constexpr uint32_t lengthOf(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}
struct NameLengths {
  uint8_t of[vrmlBuiltinNodeTypeCount];
  constexpr NameLengths() : of() {
    for (uint32_t i = 0; i < vrmlBuiltinNodeTypeCount; ++i) of[i] = uint8_t(lengthOf(vrmlNodeTable[i].name));
  }
};
constexpr NameLengths nodeNameLengths;
}  // namespace

int lookupVrmlNodeType(const char* bytes, uint64_t length) {
  for (uint32_t i = 0; i < vrmlBuiltinNodeTypeCount; ++i)
    if (nodeNameLengths.of[i] == length && isVrmlName(vrmlNodeTable[i].name, bytes, length)) return int(i);
  return -1;
}

int lookupVrmlField(uint8_t type, const char* bytes, uint64_t length) {
  if (type >= vrmlBuiltinNodeTypeCount) return -1;
  const VrmlNodeDescription& row = vrmlNodeTable[type];
  for (uint32_t i = 0; i < row.fieldCount; ++i)
    if (isVrmlName(row.fields[i].name, bytes, length)) return int(i);
  return -1;
}
