// Header prefixes that exporting programs write into binary STL files, in the order they
// are tried, with what each program is known to write.
#pragma once
#include <cstdint>

namespace signature_flag {
// Bits 0-1: up axis (0 Z up, 1 Y up, 2 leave unknown); bits 2-3: unit (0 millimetres,
// otherwise leave unknown); bits 4-5: colour convention (0 leave, 1 red low, 2 red high).
inline constexpr uint8_t yUp = 0x01, upUnknown = 0x02, unitUnknown = 0x04, redLow = 0x10, redHigh = 0x20;
}

struct ProducerSignature {
  const char* text;  // may contain zero bytes; `length` counts them
  uint8_t length;
  uint8_t flags;
  const char* producer;  // zero-terminated
};

struct ProducerSignatureTable {
  const ProducerSignature* rows;
  uint32_t count;
};
ProducerSignatureTable producerSignatures();
