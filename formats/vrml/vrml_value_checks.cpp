/*
 * Repairs vectors, colours and rotations in place, so that a bad number costs a warning rather
 * than the value, and finds field type names in the table of either dialect. A check's result is
 * the sink's answer to its warning, not whether the value was good.
 */
#include "formats/vrml/vrml_value_checks.h"
#include "formats/vrml/vrml_codes.h"
#include "formats/vrml/vrml_values.h"

namespace {
float floatFromBits(uint32_t bits) {
  float f;
  __builtin_memcpy(&f, &bits, 4);
  return f;
}
bool finite(float f) { return __builtin_isfinite(f); }
}  // namespace

bool checkVector2(float* v, DiagnosticSink* sink) {
  // One infinite or NaN component clears the whole vector.
  if (finite(v[0]) && finite(v[1])) return true;
  v[0] = v[1] = 0;
  return warn(sink, vrml_code::invalidVector);
}

bool checkVector3(float* v, DiagnosticSink* sink) {
  if (finite(v[0]) && finite(v[1]) && finite(v[2])) return true;
  v[0] = v[1] = v[2] = 0;
  return warn(sink, vrml_code::invalidVector);
}

bool checkColor(float* c, DiagnosticSink* sink) {
  bool bad = false, aboveOne = false, aboveTwo = false, allByteRange = true;
  for (int i = 0; i < 3; ++i) {
    if (!finite(c[i]) || c[i] < 0) bad = true;
    if (c[i] > 1.0f) aboveOne = true;
    if (c[i] > 2.0f) aboveTwo = true;
    if (!(c[i] <= 255.0f)) allByteRange = false;
  }
  if (bad) {
    c[0] = c[1] = c[2] = 1.0f;
    return warn(sink, vrml_code::invalidColor);
  }
  if (!aboveOne) return true;
  // The three components scale together: 255, 51, 0 becomes about 1, 0.2, 0. A colour such as 1.5,
  // 0, 0 keeps its values but is still reported.
  if (aboveTwo && allByteRange) {
    const float inverse255 = floatFromBits(0x3B808081u);
    for (int i = 0; i < 3; ++i) c[i] *= inverse255;
  }
  return warn(sink, vrml_code::colorTooBright);
}

bool checkRotation(float* r, bool vrml1, DiagnosticSink* sink) {
  float s = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  bool unit = s >= floatFromBits(0x3F7FBE77u) && s <= floatFromBits(0x3F8020C5u);
  if (!unit || vrml1) {
    // s is the squared length: axis 0, 0, 2 gives 4 and is divided by 2. A zero, overflowed or NaN
    // sum fails this range test and the z axis takes over.
    if (s >= floatFromBits(0x00480000u) && s <= floatFromBits(0x7F7FFFFEu)) {
      if (!vrml1 && !warn(sink, vrml_code::axisNotNormalized)) return false;
      float length = __builtin_sqrtf(s);
      for (int i = 0; i < 3; ++i) r[i] /= length;
    } else {
      if (!warn(sink, vrml_code::rotationAxisInvalid)) return false;
      r[0] = r[1] = 0, r[2] = 1;
    }
  }
  if (!finite(r[3])) {
    if (!warn(sink, vrml_code::rotationAngleInfinite)) return false;
    r[3] = 0;
  }
  return true;
}

namespace {
// The index found becomes the type's enum value, so table and enum must keep the same order.
int lookupName(const char* const* names, uint32_t count, const char* bytes, uint64_t length) {
  for (uint32_t i = 0; i < count; ++i)
    if (isVrmlName(names[i], bytes, length)) return int(i);
  return -1;
}
}  // namespace

int lookupVrmlFieldType(const char* bytes, uint64_t length) {
  return lookupName(vrmlFieldTypeNames, vrmlFieldTypeCount, bytes, length);
}
int lookupVrmlV1FieldType(const char* bytes, uint64_t length) {
  return lookupName(vrmlV1FieldTypeNames, vrmlV1FieldTypeCount, bytes, length);
}
