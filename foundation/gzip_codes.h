// Every code the inflater (foundation/inflate.h) raises, family 0xE, each with the case that
// raises it.
#pragma once
#include "foundation/diagnostics.h"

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
