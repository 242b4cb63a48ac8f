// The formatting sink: turns each diagnostic code with its argument into the UTF-16 line the
// user reads and hands it to an inner callback (the load job's collector, the main window).
#pragma once
#include <cstdint>
#include "foundation/coded_text.h"
#include "foundation/diagnostics.h"

struct FormattingSink {
  DiagnosticSink head;             // context = this record, callback = formatDiagnostic
  void* innerContext;
  DiagnosticCallback innerCallback;  // receives code 6 with the finished text
  const uint8_t* textStart;        // first byte of the text being read, for line numbers; may be null
  const uint8_t* textEnd;          // one past its last byte: positions outside are not counted
  // The last position turned into a line number and its line, so that many messages over one
  // file cost one pass over it instead of one pass each. Only the thread that reads the text
  // reports positions, so the cache needs no lock.
  const uint8_t* lastPosition;
  uint64_t lastLine;
  // The included file whose messages arrive now (between diag::enterSource and leaveSource),
  // or null: its name goes in front of every line and positions count in its text.
  const DiagnosticSource* source;
};

// Sets up the record as a sink: context = the record itself, callback = formatDiagnostic.
void formattingSinkInit(FormattingSink* sink, void* innerContext, DiagnosticCallback innerCallback);
// Points the line numbers at a new text and forgets the cached position.
void formattingSinkSetText(FormattingSink* sink, const uint8_t* start, const uint8_t* end);

// The callback of every formatting sink.
uint64_t formatDiagnostic(void* sinkRecord, uint32_t code, uint64_t argument, const char16_t* trace);

// Units of the formatter's stack buffer.
inline constexpr uint32_t formatBufferUnits = 98328;

// 1 + the LF bytes from the text start up to the position; 0 when the position lies outside.
uint64_t formatLineNumber(FormattingSink* sink, const uint8_t* position);
// Writes the text of a CodedText (code page 0: chosen from its bytes) into at most `capacity`
// units; returns the units written.
uint32_t convertCodedText(const CodedText* text, char16_t* out, uint32_t capacity);
// The code page convertCodedText uses for a record of code page 0.
uint32_t detectCodePage(const uint8_t* bytes, uint32_t length);

#pragma pack(push, 1)
// Argument of 0x80000b01: a registry key could not be opened or created.
struct RegistryKeyError {
  uint64_t rootKey;  // a predefined key, 0x80000000 (HKEY_CLASSES_ROOT) upward, plain or sign-extended
  const char16_t* subkey;
  uint32_t error;    // Win32 error number
};
// Argument of 0x80000b02: a registry value could not be read or written.
struct RegistryValueError {
  uint64_t key;                // the open key's handle
  const char16_t* valueName;   // null: the default value
  uint32_t error;
};
#pragma pack(pop)
