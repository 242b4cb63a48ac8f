// An 8-bit text from a file with its code page: 0 = detect from the bytes,
// 20127 = US-ASCII, 65001 = UTF-8, 1251 = Cyrillic. Points into the mapped file.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct CodedText {
  const uint8_t* bytes;
  uint32_t length;
  uint32_t codePage;
};
#pragma pack(pop)
static_assert(sizeof(CodedText) == 16);
