// Helpers of the VRML tests: the recording sink with the producer notices kept, and parses of in-memory
// texts held in buffers of exactly their size (so a read past the end trips the sanitizer).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "foundation/coded_text.h"
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml2_parser.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

using RecordedReport = test_support::Report;

// Records every report. The producer notices are copied while their argument is valid, as
// "by:<text>" for a product name and "<number>/<code page>:<text>" for a coded text (texts()).
struct RecordingSink : test_support::RecordingSink {
  RecordingSink() { keepText = keepNotice; }
  static void keepNotice(RecordedReport& r) {
    if (r.code == 0x10000880u) r.text = "by:" + std::string(reinterpret_cast<const char*>(uintptr_t(r.argument)));
    if (r.code >= 0x10000881u && r.code <= 0x10000883u) {
      const CodedText* text = reinterpret_cast<const CodedText*>(uintptr_t(r.argument));
      r.text = std::to_string(r.code & 0xF) + "/" + std::to_string(text->codePage) + ":" +
               std::string(reinterpret_cast<const char*>(text->bytes), text->length);
    }
  }
};

// A text in a heap block of exactly its length.
struct ExactText {
  std::vector<uint8_t> bytes;
  explicit ExactText(const std::string& text) : bytes(text.begin(), text.end()) { bytes.shrink_to_fit(); }
  const uint8_t* begin() const { return bytes.data(); }
  const uint8_t* end() const { return bytes.data() + bytes.size(); }
  // 1 + LF bytes before the argument position; 0 for a null argument.
  uint32_t lineOf(uint64_t argument) const {
    if (!argument) return 0;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(uintptr_t(argument));
    uint32_t line = 1;
    for (const uint8_t* p = begin(); p < at && p < end(); ++p) line += *p == '\n';
    return line;
  }
};

struct Vrml2Parse {
  ExactText text;
  RecordingSink recorder;
  Arena arena = arenaCreate();
  VrmlScene scene{};
  bool parsed = false;
  bool expanded = false;
  explicit Vrml2Parse(const std::string& source, bool expand = true, uint64_t answer = 1) : text(source) {
    recorder.answer = answer;
    parsed = parseVrml2(&scene, text.begin(), text.end(), arena, &recorder.sink);
    expanded = parsed && expand && expandVrml2Scene(&scene, text.bytes.size(), &recorder.sink);
  }
  ~Vrml2Parse() { arenaDestroy(arena); }
  bool ok() const { return parsed && expanded; }
  // "code@line" of every report, for exact comparisons.
  std::string codes() const {
    std::string out;
    char buffer[32];
    for (const RecordedReport& r : recorder.reports) {
      uint32_t line = (r.code >> 28) == 1 ? 0 : text.lineOf(r.argument);
      snprintf(buffer, sizeof buffer, "%s%08X@%u", out.empty() ? "" : " ", r.code, line);
      out += buffer;
    }
    return out;
  }
};

inline std::string vrml2(const std::string& body) { return "#VRML V2.0 utf8\n" + body; }

inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The bytes of a fuzz seed of tests/fuzz-seeds/<folder>/, or nothing when it is missing.
inline std::string readSeed(const char* folder, const char* name) { return test_support::seedBytes(folder, name); }
