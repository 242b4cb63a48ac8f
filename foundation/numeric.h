// Binary angles, locale-free number reading and writing, and sRGB encoding.
#pragma once
#include <cstdint>

// 2^32 units are one full turn; radians × binaryUnitsPerRadian gives binary units.
inline constexpr float binaryUnitsPerRadian = 683565248.0f;

struct CosSin {
  float cosine;
  float sine;
};

CosSin binarySinCos(uint32_t angle);
uint32_t binaryAtan(float v);
uint32_t binaryAtan2(float x, float y);
bool isUsableVector(float x, float y, float z);

// Read a VRML integer or floating-point number at *cursor; advance the cursor past it.
bool readInteger(const char** cursor, const char* end, int32_t* value);
bool readDouble(const char** cursor, const char* end, double* value);

// Decimal digits without leading zeros; returns the position after the last digit.
char16_t* formatDecimal(uint8_t value, char16_t* out);
char16_t* formatDecimal(uint32_t value, char16_t* out);
char16_t* formatDecimal(uint64_t value, char16_t* out);

uint8_t linearToSrgb8(float v);
