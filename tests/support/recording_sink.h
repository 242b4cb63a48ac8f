// A sink that records what a reader reports, shared by the test programs: every diagnostic
// with its argument, every progress value, and the order they came in. It answers "go on"
// unless told to stop at one code, at every diagnostic, or at progress.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "foundation/diagnostics.h"

namespace test_support {

struct Report {
  DiagnosticCode code;
  uint64_t argument;
  std::string text = {};  // the text the argument pointed to, when the folder keeps it
  uint32_t codePage = 0;  // of a coded text
  bool operator==(const Report& other) const = default;
};

struct RecordingSink {
  DiagnosticSink sink{this, &RecordingSink::callback};
  std::vector<Report> reports;        // diagnostics in order, progress left out
  std::vector<uint64_t> progress;     // progress values in order
  std::vector<DiagnosticCode> calls;  // every code as it came, progress included
  std::optional<DiagnosticCode> stopAt;  // answered "stop"
  uint64_t answer = 1;                // to every other diagnostic
  uint64_t progressAnswer = 1;
  // Copies the text a report's argument points to while it is valid (and may clear the
  // argument when it is only a pointer): each folder knows which of its codes carry text.
  void (*keepText)(Report& report) = nullptr;

  RecordingSink() = default;
  RecordingSink(const RecordingSink&) = delete;  // the sink points at this record
  RecordingSink& operator=(const RecordingSink&) = delete;

  void stopOn(DiagnosticCode code) { stopAt = code; }
  std::vector<DiagnosticCode> codes() const {
    std::vector<DiagnosticCode> out;
    for (const Report& r : reports) out.push_back(r.code);
    return out;
  }
  int count(DiagnosticCode code) const {
    int n = 0;
    for (const Report& r : reports) n += r.code == code;
    return n;
  }
  // The texts kept, in order, for the reports that carried one.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Report& r : reports)
      if (!r.text.empty()) out.push_back(r.text);
    return out;
  }

  static uint64_t callback(void* context, uint32_t code, uint64_t argument, const char16_t*) {
    RecordingSink* self = static_cast<RecordingSink*>(context);
    self->calls.push_back(code);
    if (code == diag::progress) {
      self->progress.push_back(argument);
      return self->progressAnswer;
    }
    Report report{code, argument};
    if (self->keepText) self->keepText(report);
    self->reports.push_back(report);
    return self->stopAt == code ? 0 : self->answer;
  }
};

}  // namespace test_support
