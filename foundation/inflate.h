// Gzip members (RFC 1952) holding deflate data (RFC 1951: stored, fixed and dynamic Huffman
// blocks), inflated whole into one heap block, with the CRC-32 and size of every member
// checked. Compressed VRML (".wrz") reaches the readers through here.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/gzip_codes.h"
#include "foundation/platform.h"

// Output caps: a member cannot legitimately expand by more than about 1,032 to 1, so the
// ratio cap stops a "bomb" after a few of its bytes have been paid for.
inline constexpr uint64_t inflateSizeCap = uint64_t(1) << 30;
inline constexpr uint64_t inflateRatioCap = 1100;

// Whether the bytes begin a gzip member with deflate data (1F 8B 08).
bool isGzipMember(const uint8_t* bytes, uint64_t size);

// An inflated text on the heap it was made on.
struct InflatedBytes {
  uint8_t* data;      // null when nothing was inflated
  uint64_t size;
  uint64_t peakBytes;  // the largest block the output took, also when the inflation failed
  Heap heap;
};

// Inflates every member of a gzip file into one block on `heap`. The output is held to
// inflateSizeCap, inflateRatioCap × size and `limit`, whichever is least; a file whose last
// member states a larger size is refused before anything is allocated. Reports progress
// (thousandths of the input) and stops quietly on a stop answer; on failure the reason has been
// reported and nothing stays allocated.
bool gzipInflate(const uint8_t* data, uint64_t size, Heap heap, uint64_t limit, DiagnosticSink* sink,
                 InflatedBytes* out);
void inflatedFree(InflatedBytes* bytes);

// The CRC-32 of RFC 1952 (polynomial 0xEDB88320), continued from `crc` (0 to start).
uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, uint64_t count);
