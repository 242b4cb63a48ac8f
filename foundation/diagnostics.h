// The diagnostics sink: how every reader reports what it finds.
// Codes are numbers (class bits 31-30, notice bit 28, family bits 11-8, number bits 7-0);
// only the catalogue in loading/ turns them into text.
#pragma once
#include <cstdint>
#include "foundation/coded_text.h"

using DiagnosticCode = uint32_t;

// Non-zero answer means "go on", zero means "stop".
using DiagnosticCallback = uint64_t (*)(void* context, uint32_t code, uint64_t argument,
                                        const char16_t* trace);

struct DiagnosticSink {
  void* context;
  DiagnosticCallback callback;
};

// A file that another file includes (a VRML Inline). Its diagnostics are reported between
// diag::enterSource and diag::leaveSource, both with this record as the argument; meanwhile a
// formatting sink counts line numbers in its text and shows its name in front of every message.
struct DiagnosticSource {
  CodedText name;            // as the including file names it
  const uint8_t* textStart;  // the file's text once it is read; null before
  const uint8_t* textEnd;
  // Kept by the sink while the source is entered: what it showed before.
  const DiagnosticSource* outer;
  const uint8_t* outerPosition;
  uint64_t outerLine;
};

namespace diag {
inline constexpr uint32_t classInfo = 0x00000000u;
inline constexpr uint32_t classWarning = 0x40000000u;
inline constexpr uint32_t classError = 0x80000000u;
inline constexpr uint32_t noticeFlag = 0x10000000u;

inline constexpr DiagnosticCode progress = 3;
inline constexpr DiagnosticCode finishedText = 6;
inline constexpr DiagnosticCode freeInfo = 4;             // argument: zero-terminated 8-bit text
inline constexpr DiagnosticCode freeWarning = 0x40000000u;
inline constexpr DiagnosticCode freeError = 0x80000002u;
inline constexpr DiagnosticCode reservedWarning = 0x40000002u;
inline constexpr DiagnosticCode reservedError = 0x80000004u;
// Around the diagnostics of a file that another file includes; argument: its DiagnosticSource.
inline constexpr DiagnosticCode enterSource = 7;
inline constexpr DiagnosticCode leaveSource = 8;
inline constexpr DiagnosticCode outOfMemory = 0x80000005u;
inline constexpr DiagnosticCode outOfGpuMemory = 0x80000006u;
inline constexpr DiagnosticCode fileNotFound = 0x80000007u;
inline constexpr DiagnosticCode windowsError = 0x80000b00u;  // argument: Win32 error number
inline constexpr DiagnosticCode registryKeyError = 0x80000b01u;
inline constexpr DiagnosticCode registryValueError = 0x80000b02u;

inline constexpr uint32_t familyOf(DiagnosticCode code) { return (code >> 8) & 0xF; }
inline constexpr bool isError(DiagnosticCode code) { return code >= 0x80000000u; }
}  // namespace diag

// Reports to the sink and returns its answer (non-zero: go on); codes of the error class carry
// a stack trace. A null sink reports nothing and answers "go on": the thumbnail handler runs
// every reader without one.
uint64_t report(DiagnosticSink* sink, DiagnosticCode code, uint64_t argument = 0);

// Reader conventions. An error: report, then fail (returns false).
inline bool fail(DiagnosticSink* sink, DiagnosticCode code, uint64_t argument = 0) {
  report(sink, code, argument);
  return false;
}
// A warning or notice: true means carry on (no sink, or the sink said "go on").
inline bool warn(DiagnosticSink* sink, DiagnosticCode code, uint64_t argument = 0) {
  return report(sink, code, argument) != 0;
}
// Progress in thousandths; no stack trace. True means carry on (no sink, or "go on").
inline bool reportProgress(DiagnosticSink* sink, uint32_t thousandths) {
  return !sink || sink->callback(sink->context, diag::progress, thousandths, nullptr) != 0;
}
template <class T>
inline uint64_t argumentOf(const T* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
