// A whole file mapped read-only. Readers keep pointers into the view while the document lives.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"

struct MappedFile {
  const uint8_t* view;  // null for an empty file
  uint64_t size;
};

// Reports 0x80000b00 with the Win32 error number on failure.
bool mappedFileOpen(MappedFile* file, const char16_t* path, DiagnosticSink* sink);
// The same without a report: on failure *error holds the Win32 error number, for a caller that
// says in its own words what a missing file means.
bool mappedFileOpenQuietly(MappedFile* file, const char16_t* path, uint32_t* error);
void mappedFileClose(MappedFile* file);
