/*
 * Supplies the field descriptors of the built-in VRML 1.0 nodes and the name lookups the parser
 * uses. At compile time the rows of the node table are packed into one block of padded names and
 * one of types, and each descriptor points into both. Custom nodes lay out their names the same
 * way, so a single field lookup serves both kinds.
 */
#include "formats/vrml/vrml1_node_table.h"

namespace {
constexpr uint64_t textLength(const char* s) {
  uint64_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Must count exactly what makeFieldStore writes, because it sizes the array. "point" takes 8
// bytes, so Coordinate3 needs 12 with the closing zeros.
constexpr uint64_t nameTableBytes(const VrmlV1NodeRow& row) {
  uint64_t bytes = 4;  // the closing zeros
  for (int i = 0; i < row.fieldCount; ++i) bytes += paddedNameBytes(textLength(row.fields[i].name));
  return bytes;
}

constexpr uint64_t allNameBytes() {
  uint64_t bytes = 0;
  for (const VrmlV1NodeRow& row : vrmlV1NodeTable) bytes += nameTableBytes(row);
  return bytes;
}

constexpr uint64_t allFieldCount() {
  uint64_t count = 0;
  for (const VrmlV1NodeRow& row : vrmlV1NodeTable) count += row.fieldCount;
  return count;
}

// Every built-in name table one after the other, and every field type likewise.
struct FieldStore {
  char names[allNameBytes()];
  uint8_t types[allFieldCount()];
  uint64_t nameOffset[vrmlV1BuiltinTypeCount];
  uint64_t typeOffset[vrmlV1BuiltinTypeCount];
};

constexpr FieldStore makeFieldStore() {
  FieldStore store{};
  uint64_t at = 0, typeAt = 0;
  for (uint32_t t = 0; t < vrmlV1BuiltinTypeCount; ++t) {
    const VrmlV1NodeRow& row = vrmlV1NodeTable[t];
    // Offsets are kept because pointers into this local store would not outlive the function;
    // descriptorOf turns them into addresses within fieldStore.
    store.nameOffset[t] = at;
    store.typeOffset[t] = typeAt;
    for (int i = 0; i < row.fieldCount; ++i) {
      const char* name = row.fields[i].name;
      uint64_t length = textLength(name), padded = paddedNameBytes(length);
      for (uint64_t k = 0; k < padded; ++k) store.names[at + k] = k < length ? name[k] : '\0';
      at += padded;
      store.types[typeAt++] = row.fields[i].type;
    }
    // Written for nodes without fields as well, so their names pointer also leads to a terminated
    // table.
    for (int k = 0; k < 4; ++k) store.names[at++] = '\0';
  }
  return store;
}
constexpr FieldStore fieldStore = makeFieldStore();

constexpr VrmlV1NodeDescriptor descriptorOf(uint32_t t) {
  return VrmlV1NodeDescriptor{fieldStore.names + fieldStore.nameOffset[t], fieldStore.types + fieldStore.typeOffset[t],
                              vrmlV1NodeTable[t].fieldCount};
}
}  // namespace

#define V1_D(n) descriptorOf(n)
// Written out by hand: a new table row needs its own entry here, or its descriptor stays null.
const VrmlV1NodeDescriptor vrmlV1Descriptors[vrmlV1BuiltinTypeCount] = {
    V1_D(0),  V1_D(1),  V1_D(2),  V1_D(3),  V1_D(4),  V1_D(5),  V1_D(6),  V1_D(7),  V1_D(8),  V1_D(9),
    V1_D(10), V1_D(11), V1_D(12), V1_D(13), V1_D(14), V1_D(15), V1_D(16), V1_D(17), V1_D(18), V1_D(19),
    V1_D(20), V1_D(21), V1_D(22), V1_D(23), V1_D(24), V1_D(25), V1_D(26), V1_D(27), V1_D(28), V1_D(29),
    V1_D(30), V1_D(31), V1_D(32), V1_D(33), V1_D(34), V1_D(35), V1_D(36), V1_D(37), V1_D(38), V1_D(39),
    V1_D(40), V1_D(41), V1_D(42), V1_D(43), V1_D(44), V1_D(45), V1_D(46), V1_D(47), V1_D(48),
};
#undef V1_D

uint8_t lookupVrmlV1NodeType(const char* bytes, uint64_t length) {
  for (uint32_t t = 0; t < vrmlV1BuiltinTypeCount; ++t)
    if (isVrmlName(vrmlV1NodeTable[t].name, bytes, length)) return uint8_t(t);
  // Equals the number of rows, so it can never be mistaken for a row and must not be used to index
  // the tables.
  return vrmlV1CustomNode;
}

int lookupVrmlV1Field(const VrmlV1NodeDescriptor* descriptor, const char* bytes, uint64_t length) {
  // Every entry ends in at least one zero byte before the next multiple of 4, and the table in
  // four zeros at such a multiple, so the walk never passes the end (even over names that hold
  // zero bytes of their own).
  const char* at = descriptor->names;
  for (int index = 0; index < descriptor->fieldCount; ++index) {
    if (at[0] == 0 && at[1] == 0 && at[2] == 0 && at[3] == 0) break;
    uint64_t n = 0;
    while (at[n]) ++n;
    if (n == length && byteCompare(at, bytes, length) == 0) return index;
    // Steps to the next multiple of 4 behind the terminator: "center" has 6 letters and moves 8
    // bytes, "name" has 4 and also moves 8.
    at += (n / 4 + 1) * 4;
  }
  return -1;
}

int lookupVrmlV1Word(TextSlice word, const char* const* words, uint32_t wordCount) {
  for (uint32_t i = 0; i < wordCount; ++i)
    if (isVrmlName(words[i], word.bytes, word.length)) return int(i);
  return -1;
}
