// The recording sink with the STL texts kept, and helpers that build STL files in memory.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/coded_text.h"
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/stl/stl_codes.h"
#include "formats/stl/stl_model.h"
#include "tests/support/recording_sink.h"

using Recorded = test_support::Report;

// Records every report; producer names and coded texts are copied while their argument is
// valid, and the argument (a pointer) is then left as 0.
struct RecordingSink : test_support::RecordingSink {
  RecordingSink() { keepText = keepStlText; }
  static void keepStlText(Recorded& r) {
    if (r.code == stl_code::writtenBy) {
      r.text = reinterpret_cast<const char*>(r.argument);
      r.argument = 0;
    } else if (r.code == stl_code::writtenDetail || r.code == stl_code::writtenTo) {
      const CodedText* t = reinterpret_cast<const CodedText*>(r.argument);
      r.text.assign(reinterpret_cast<const char*>(t->bytes), t->length);
      r.codePage = t->codePage;
      r.argument = 0;
    }
  }
};

inline const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An arena destroyed with the test.
struct TestArena {
  Arena arena = arenaCreate();
  ~TestArena() { arenaDestroy(arena); }
};

// Binary STL files: an 80-byte header, then bodies of a count and records.
struct BinaryStlBuilder {
  std::string bytes;
  explicit BinaryStlBuilder(const std::string& header = std::string(80, '\0')) {
    bytes = header;
    bytes.resize(80, '\0');
  }
  BinaryStlBuilder& count(uint32_t c) {
    bytes.append(reinterpret_cast<const char*>(&c), 4);
    return *this;
  }
  BinaryStlBuilder& triangle(const float values[12], uint16_t attribute = 0) {
    bytes.append(reinterpret_cast<const char*>(values), 48);
    bytes.append(reinterpret_cast<const char*>(&attribute), 2);
    return *this;
  }
  BinaryStlBuilder& triangle(float x, uint16_t attribute = 0) {
    const float v[12] = {0, 0, 1, x, 0, 0, x + 1, 0, 0, x, 1, 0};
    return triangle(v, attribute);
  }
};

// Records are packed: gtest binds its arguments by reference, so misaligned fields are copied first.
template <class T>
inline T copyOf(T value) {
  return value;
}
