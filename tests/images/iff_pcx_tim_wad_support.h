// Shared by the IFF, PCX, TIM, WAD and sprite tests: byte builders, a sink that records what
// a decoder reports, the formatted line of a code, and loading a page through the image model.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "formats/images/image_model.h"
#include "loading/formatting_sink.h"
#include "formats/common/readers.h"
#include "tests/support/recording_sink.h"

namespace game_test {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void put16le(Bytes& b, uint32_t v) { put8(b, v); put8(b, v >> 8); }
inline void put32le(Bytes& b, uint32_t v) { put16le(b, v); put16le(b, v >> 16); }
inline void put16be(Bytes& b, uint32_t v) { put8(b, v >> 8); put8(b, v); }
inline void put32be(Bytes& b, uint32_t v) { put16be(b, v >> 16); put16be(b, v); }
inline void putText(Bytes& b, const char* s) { while (*s) b.push_back(uint8_t(*s++)); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void set16le(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
inline void set32le(Bytes& b, size_t at, uint32_t v) { set16le(b, at, v); set16le(b, at + 2, v >> 16); }

using Reported = test_support::Report;

// Records every report, with the text of the IFF notices; answers "stop" to `stopAt`.
struct RecordingSink : test_support::RecordingSink {
  RecordingSink() { keepText = keepIffText; }
  static void keepIffText(Reported& report) {
    if ((report.code & 0xFFFFFF00u) == 0x10000400u) report.text = reinterpret_cast<const char*>(uintptr_t(report.argument));
  }
};

// The line the user reads for a code and argument, through the viewer's formatter.
inline std::string formattedLine(DiagnosticCode code, uint64_t argument = 0) {
  struct Collected {
    std::string line;
    static uint64_t inner(void* context, uint32_t, uint64_t text, const char16_t*) {
      auto* self = static_cast<Collected*>(context);
      for (const char16_t* t = reinterpret_cast<const char16_t*>(uintptr_t(text)); t && *t; ++t)
        self->line += *t < 128 ? char(*t) : '?';
      return 1;
    }
  } collected;
  FormattingSink sink{};
  formattingSinkInit(&sink, &collected, &Collected::inner);
  formatDiagnostic(&sink, code, argument, nullptr);
  return collected.line;
}

using Loader = bool (*)(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*);

// A record loaded by one decoder entry from its own copy of the file (records point into
// it), released at the end of the test.
struct Loaded {
  Bytes file;
  ImageRecord record{};
  bool ok = false;
  Loaded(Loader load, ImageKind kind, const Bytes& bytes, DiagnosticSink* sink) : file(bytes) {
    ok = load(&record, file.data(), file.data() + file.size(), sink);
    if (ok) record.kind = kind;
  }
  Loaded(const Loaded&) = delete;
  ~Loaded() { imageFree(&record); }
  uint32_t pages() const { return imagePageCount(&record); }
  ImagePageInfo info(uint32_t page) const { return imagePageInfo(&record, page); }
  // The page's display pixels, top row first (the model stores them bottom-up).
  std::vector<uint32_t> topDown(uint32_t page, DiagnosticSink* sink = nullptr, bool* rendered = nullptr) const {
    ImagePageInfo i = info(page);
    std::vector<uint32_t> bottomUp(uint64_t(i.width) * i.height + 1, 0xDEADBEEFu);
    bool ok = imageRenderPage(&record, page, bottomUp.data(), bottomUp.size(), sink);
    if (rendered) *rendered = ok;
    std::vector<uint32_t> out;
    for (uint32_t y = i.height; y-- > 0;)
      out.insert(out.end(), bottomUp.begin() + uint64_t(y) * i.width, bottomUp.begin() + uint64_t(y + 1) * i.width);
    return out;
  }
  std::vector<uint32_t> palette(uint32_t page) const {
    std::vector<uint32_t> out(info(page).paletteSize);
    imagePagePalette(&record, page, out.data(), out.size());
    return out;
  }
};

// Loads `file` answering "stop" to `code` alone: whether the code was reported and whether the
// load still succeeded (warnings that skip whatever the answer leave it succeeding).
struct StopOutcome {
  bool reported, ok;
};
inline StopOutcome loadStoppingAt(Loader load, ImageKind kind, const Bytes& file, DiagnosticCode code) {
  RecordingSink sink;
  sink.stopAt = code;
  Loaded image(load, kind, file, &sink.sink);
  bool reported = false;
  for (const Reported& r : sink.reports) reported = reported || r.code == code;
  return StopOutcome{reported, image.ok};
}

// Loads `file` and checks whether it loaded and every code reported, in order.
inline void expectLoadOutcome(Loader load, ImageKind kind, const Bytes& file, bool ok,
                              const std::vector<DiagnosticCode>& codes) {
  RecordingSink sink;
  Loaded image(load, kind, file, &sink.sink);
  EXPECT_EQ(image.ok, ok) << std::hex << (codes.empty() ? 0 : codes[0]);
  EXPECT_EQ(sink.codes(), codes) << std::hex << (codes.empty() ? 0 : codes[0]);
}

// A file whose warning `code` is ignored when nobody answers: it loads without a sink, and
// with "stop" answered to `code` it reports it and loads exactly when `okOnStop`.
inline void expectStopAt(Loader load, ImageKind kind, const Bytes& file, DiagnosticCode code, bool okOnStop) {
  EXPECT_TRUE(Loaded(load, kind, file, nullptr).ok) << std::hex << code;
  StopOutcome outcome = loadStoppingAt(load, kind, file, code);
  EXPECT_TRUE(outcome.reported) << std::hex << code;
  EXPECT_EQ(outcome.ok, okOnStop) << std::hex << code;
}

inline uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

}  // namespace game_test
