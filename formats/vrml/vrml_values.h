// Field values shared by both VRML dialects: text slices into the mapped file, the field
// type numbering of each dialect and the packed encodings that field slots hold.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
// A view of file text; never zero-terminated, never owns memory.
struct TextSlice {
  const char* bytes;
  uint64_t length;
};
static_assert(sizeof(TextSlice) == 16);

// An SFImage value: the pixel words exactly as read, first pixel first; null pixels when
// width × height is 0.
struct VrmlImage {
  uint16_t width;
  uint16_t height;
  uint8_t components;
  uint32_t* pixels;
};
static_assert(sizeof(VrmlImage) == 13);
#pragma pack(pop)

// VRML 2.0 field types, numbered by their place in the type-name table. MF types are the SF
// type + 11; there is no MFBool, MFTime or MFImage.
enum VrmlFieldType : uint8_t {
  SFVec3f = 0,     // 3 × f32
  SFRotation = 1,  // 4 × f32: unit axis x, y, z, angle in radians
  SFFloat = 2,     // f32
  SFColor = 3,     // 3 × f32 red, green, blue
  SFInt32 = 4,     // i32
  SFNode = 5,      // VrmlNode*, null for NULL
  SFString = 6,    // TextSlice
  SFVec2f = 7,     // 2 × f32
  SFBool = 8,      // u8, 0 or 1
  SFTime = 9,      // f64
  SFImage = 10,    // VrmlImage
  MFVec3f = 11,    // elements of 12 bytes
  MFRotation = 12, // elements of 16 bytes
  MFFloat = 13,    // elements of 4 bytes
  MFColor = 14,    // elements of 12 bytes
  MFInt32 = 15,    // elements of 4 bytes
  MFNode = 16,     // elements of 8 bytes (node pointers; null entries occur)
  MFString = 17,   // elements of 16 bytes (TextSlice)
  MFVec2f = 18,    // elements of 8 bytes
};
inline constexpr uint32_t vrmlFieldTypeCount = 19;
inline constexpr bool isMultipleValue(VrmlFieldType type) { return type >= MFVec3f; }
inline constexpr VrmlFieldType elementTypeOf(VrmlFieldType type) {
  return isMultipleValue(type) ? VrmlFieldType(type - 11) : type;
}

// VRML 1.0 field types, numbered by their place in the VRML 1.0 type-name table (also the
// vocabulary of a custom node's "fields" declaration). MF types 11-16 are the SF type + 11.
enum VrmlV1FieldType : uint8_t {
  V1SFLong = 0,      // i32
  V1SFFloat = 1,     // f32
  V1SFString = 2,    // TextSlice
  V1SFVec2f = 3,     // 2 × f32
  V1SFVec3f = 4,     // 3 × f32
  V1SFColor = 5,     // 3 × f32
  V1SFBool = 6,      // u8, 0 or 1
  V1SFRotation = 7,  // 4 × f32, axis always normalised
  V1SFEnum = 8,      // TextSlice of the word
  V1SFMatrix = 9,    // pointer to 16 × f32 in file order
  V1SFImage = 10,    // VrmlImage
  V1MFLong = 11,     // elements of 4 bytes
  V1MFFloat = 12,    // elements of 4 bytes
  V1MFString = 13,   // elements of 16 bytes
  V1MFVec2f = 14,    // elements of 8 bytes
  V1MFVec3f = 15,    // elements of 12 bytes
  V1MFColor = 16,    // elements of 12 bytes
  V1SFBitMask = 17,  // pointer to TextSlice words; the slot's count is the number of words
};
inline constexpr uint32_t vrmlV1FieldTypeCount = 18;

// Bytes of one element (MF) or of the value (SF) of each VRML 2.0 type.
inline constexpr uint8_t vrmlValueSize[vrmlFieldTypeCount] = {12, 16, 4, 12, 4, 8, 16, 8, 1, 8, 13,
                                                              12, 16, 4, 12, 4, 8, 16, 8};
inline constexpr uint8_t vrmlV1ValueSize[vrmlV1FieldTypeCount] = {4, 4, 16, 8, 12, 12, 1, 16, 16,
                                                                  8, 13, 4, 4, 16, 8, 12, 12, 8};

// Type-name tables; lookups compare whole names exactly and case-sensitively.
inline constexpr const char* vrmlFieldTypeNames[vrmlFieldTypeCount] = {
    "SFVec3f", "SFRotation", "SFFloat", "SFColor", "SFInt32",  "SFNode",  "SFString",
    "SFVec2f", "SFBool",     "SFTime",  "SFImage", "MFVec3f",  "MFRotation", "MFFloat",
    "MFColor", "MFInt32",    "MFNode",  "MFString", "MFVec2f"};
inline constexpr const char* vrmlV1FieldTypeNames[vrmlV1FieldTypeCount] = {
    "SFLong", "SFFloat", "SFString", "SFVec2f", "SFVec3f", "SFColor", "SFBool", "SFRotation", "SFEnum",
    "SFMatrix", "SFImage", "MFLong", "MFFloat", "MFString", "MFVec2f", "MFVec3f", "MFColor", "SFBitMask"};

// Whether the zero-terminated `name` is exactly these bytes. A word may hold zero bytes: the
// name's own terminator ends the comparison.
constexpr bool isVrmlName(const char* name, const char* bytes, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i)
    if (name[i] != bytes[i] || name[i] == '\0') return false;
  return name[length] == '\0';
}
// Two zero-terminated names alike, for slot lookups at compile time.
constexpr bool sameVrmlName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Position of a word in a type-name table, or -1.
int lookupVrmlFieldType(const char* bytes, uint64_t length);
int lookupVrmlV1FieldType(const char* bytes, uint64_t length);

// Unaligned access to packed values (slots and element arrays are packed).
template <class T>
inline T loadPacked(const void* at) {
  T value;
  __builtin_memcpy(&value, at, sizeof(T));
  return value;
}
template <class T>
inline void storePacked(void* at, const T& value) {
  __builtin_memcpy(at, &value, sizeof(T));
}
