// DEF names of one scope in an open-addressing hash table (linear probing, at most half full).
#include "formats/vrml/vrml2_parse_context.h"

// The tables keep only the low bits of the hash, while multiplying carries changes upward; the
// right shifts bring the high bits back down.
uint64_t hashVrmlName(const char* p, uint64_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (uint64_t i = 0; i < n; ++i) {
    h ^= uint8_t(p[i]);
    h *= 0x100000001B3ull;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

namespace {
uint64_t hashName(const char* p, uint64_t n) { return hashVrmlName(p, n); }

bool sameName(const VrmlDefRecord* record, TextSlice name) {
  return record->nameLength == name.length && byteCompare(record->name, name.bytes, name.length) == 0;
}

// The capacity stays a power of two (64, 128, 256), so capacity - 1 works as a mask. Records are
// not moved, so pointers to them stay valid, and the map changes only after the allocation has
// succeeded.
bool grow(VrmlDefMap* map, Arena arena, DiagnosticSink* sink) {
  uint64_t capacity = map->capacity ? map->capacity * 2 : 64;
  VrmlDefRecord** slots = allocateOf<VrmlDefRecord*>(arena, capacity, sink);
  if (!slots) return false;
  byteFill(slots, 0, capacity * sizeof(VrmlDefRecord*));
  for (uint64_t i = 0; i < map->capacity; ++i) {
    VrmlDefRecord* record = map->slots[i];
    if (!record) continue;
    uint64_t at = hashName(record->name, record->nameLength) & (capacity - 1);
    while (slots[at]) at = (at + 1) & (capacity - 1);
    slots[at] = record;
  }
  map->slots = slots;
  map->capacity = capacity;
  return true;
}
}  // namespace

VrmlDefRecord* findDef(const VrmlDefMap* map, TextSlice name) {
  // Without slots the mask would wrap to all ones and the probe would read through a null array.
  if (!map->capacity) return nullptr;
  uint64_t at = hashName(name.bytes, name.length) & (map->capacity - 1);
  for (VrmlDefRecord* record; (record = map->slots[at]); at = (at + 1) & (map->capacity - 1))
    if (sameName(record, name)) return record;
  return nullptr;
}

VrmlDefRecord* findOrInsertDef(VrmlDefMap* map, TextSlice name, Arena arena, DiagnosticSink* sink) {
  if (VrmlDefRecord* record = findDef(map, name)) return record;
  // With 64 slots the 32nd name still fits (64 is not above 64) and the 33rd doubles the table.
  // The empty slots this leaves are what end the probe loops.
  if ((map->used + 1) * 2 > map->capacity && !grow(map, arena, sink)) return nullptr;
  VrmlDefRecord* record = allocateOf<VrmlDefRecord>(arena, 1, sink);
  if (!record) return nullptr;
  // The name is not copied, so its bytes must outlive the map.
  record->name = name.bytes;
  record->nameLength = uint16_t(name.length);
  record->node = nullptr;
  uint64_t at = hashName(name.bytes, name.length) & (map->capacity - 1);
  while (map->slots[at]) at = (at + 1) & (map->capacity - 1);
  map->slots[at] = record;
  ++map->used;
  return record;
}
