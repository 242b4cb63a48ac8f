// Gzip members (RFC 1952) holding deflate data (RFC 1951: stored, fixed and dynamic Huffman
// blocks), inflated whole into one heap block, with the CRC-32 and size of every member
// checked. Compressed VRML (".wrz") reaches the readers through here.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/platform.h"

// Every code the inflater raises (family 0xE), each with the case that raises it.
namespace gzip_code {
inline constexpr DiagnosticCode headerTruncated = 0x80000E00u;     // the file ends inside a member header
inline constexpr DiagnosticCode reservedFlags = 0x80000E01u;       // header flag bits 5-7 set
inline constexpr DiagnosticCode headerChecksum = 0x80000E02u;      // FHCRC does not match the header
inline constexpr DiagnosticCode dataTruncated = 0x80000E03u;       // the file ends inside the deflate data
inline constexpr DiagnosticCode badBlockType = 0x80000E04u;        // block type 3
inline constexpr DiagnosticCode storedLength = 0x80000E05u;        // LEN is not the complement of NLEN
inline constexpr DiagnosticCode badCodeLengths = 0x80000E06u;      // a Huffman code that cannot be built
inline constexpr DiagnosticCode badCode = 0x80000E07u;             // a code without a symbol, symbols 286-287 or 30-31
inline constexpr DiagnosticCode distanceTooFar = 0x80000E08u;      // a match before the start of the member
inline constexpr DiagnosticCode trailerTruncated = 0x80000E09u;    // the file ends inside the CRC-32 and size
inline constexpr DiagnosticCode crcMismatch = 0x80000E0Au;
inline constexpr DiagnosticCode sizeMismatch = 0x80000E0Bu;        // ISIZE is not the output size modulo 2^32
inline constexpr DiagnosticCode tooLarge = 0x80000E0Cu;            // the output would pass the cap
inline constexpr DiagnosticCode unknownMethod = 0x80000E0Du;       // a later member that is not deflate
inline constexpr DiagnosticCode trailingData = 0x40000E00u;        // bytes after the last member; ignored
}  // namespace gzip_code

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
