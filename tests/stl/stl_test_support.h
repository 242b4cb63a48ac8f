// A sink that records every report (copying the texts its arguments point to) and helpers
// that build STL files in memory.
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

struct Recorded {
  uint32_t code;
  uint64_t argument;
  std::string text;      // the producer name, or the bytes of a CodedText argument
  uint32_t codePage = 0;
  bool operator==(const Recorded& o) const = default;
};

struct RecordingSink {
  DiagnosticSink sink{this, &RecordingSink::callback};
  std::vector<Recorded> reports;
  std::vector<uint64_t> progress;
  std::vector<uint32_t> calls;  // every code in the order it came, progress included
  uint32_t stopAtCode = 0;  // answer "stop" to this code
  bool stopProgress = false;

  static uint64_t callback(void* context, uint32_t code, uint64_t argument, const char16_t*) {
    RecordingSink* self = static_cast<RecordingSink*>(context);
    self->calls.push_back(code);
    if (code == diag::progress) {
      self->progress.push_back(argument);
      return self->stopProgress ? 0 : 1;
    }
    Recorded r{code, argument, {}};
    if (code == stl_code::writtenBy) {
      r.text = reinterpret_cast<const char*>(argument);
      r.argument = 0;
    } else if (code == stl_code::writtenDetail || code == stl_code::writtenTo) {
      const CodedText* t = reinterpret_cast<const CodedText*>(argument);
      r.text.assign(reinterpret_cast<const char*>(t->bytes), t->length);
      r.codePage = t->codePage;
      r.argument = 0;
    }
    self->reports.push_back(r);
    return code == self->stopAtCode ? 0 : 1;
  }
  std::vector<uint32_t> codes() const {
    std::vector<uint32_t> out;
    for (const Recorded& r : reports) out.push_back(r.code);
    return out;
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
