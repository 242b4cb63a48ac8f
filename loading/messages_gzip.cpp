// Fixed texts of the gzip family (compressed files, foundation/inflate.h).
#include "loading/catalogue.h"

namespace {
// The top digit gives the class (8 error, 4 warning) and the low digits number the message within
// it. Both classes count from E00, so 0x80000E00 and 0x40000E00 are different messages and only
// the full 32-bit value identifies a row. The warning stands after the errors although its code is
// smaller, so the rows are not in ascending order of code.
constexpr FixedText gzipTexts[] = {
    {0x80000E00u, "GZIP error: unexpected end of file in header; aborting"},
    {0x80000E01u, "GZIP error: reserved header flags are set; aborting"},
    {0x80000E02u, "GZIP error: header checksum does not match; aborting"},
    {0x80000E03u, "GZIP error: unexpected end of file in compressed data; aborting"},
    {0x80000E04u, "GZIP error: invalid block type; aborting"},
    {0x80000E05u, "GZIP error: stored block length does not match its complement; aborting"},
    {0x80000E06u, "GZIP error: invalid Huffman code lengths; aborting"},
    {0x80000E07u, "GZIP error: invalid code in compressed data; aborting"},
    {0x80000E08u, "GZIP error: distance reaches before the start of the data; aborting"},
    {0x80000E09u, "GZIP error: unexpected end of file in trailer; aborting"},
    {0x80000E0Au, "GZIP error: CRC-32 does not match (the data is corrupted); aborting"},
    {0x80000E0Bu, "GZIP error: uncompressed size does not match the trailer; aborting"},
    {0x80000E0Cu, "GZIP error: uncompressed data too large; aborting"},
    {0x80000E0Du, "GZIP error: unknown compression method; aborting"},
    {0x40000E00u, "GZIP warning: data after the end of the compressed stream; ignoring"},
};
}  // namespace

// The rows are constants with static storage, so a pointer to them stays valid for the whole run.
FixedTextTable gzipFixedTexts() { return tableOf(gzipTexts); }
