// Icon and cursor files: a 6-byte header, 16-byte directory entries, one DIB (or PNG) each.
// Every entry is decoded from a view of its own bytes only.
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"

namespace {

// An entry must hold at least the 40 bytes of a BITMAPINFOHEADER; the same minimum is applied to
// PNG entries.
constexpr uint64_t headerSize = 6, directoryEntrySize = 16, smallestDib = 40;
// The 8-byte PNG signature, then the start of the mandatory first chunk: its big-endian length 13
// and its type IHDR.
constexpr uint8_t pngSignature[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                      0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Needs more than 24 bytes, the 16 compared here plus the 8 of the IHDR width and height.
bool isPngData(ByteView data) {
  if (data.size <= 24) return false;
  for (uint32_t i = 0; i < 16; ++i)
    if (data.u8(i) != pngSignature[i]) return false;
  return true;
}

}  // namespace

// Also cleans up after a decode that stopped halfway: entries not reached still hold the zeros of
// their allocation, so releaseDib must accept an all-zero DIB. Clearing the pointer and count
// makes a second call harmless.
void releaseIcon(IconImage* record) {
  if (record->entries) {
    for (uint32_t i = 0; i < record->entryCount; ++i) releaseDib(&record->entries[i].dib);
    processFree(record->entries);
  }
  record->entries = nullptr;
  record->entryCount = 0;
}

// Works in two passes: the first checks the whole directory and records where each entry's data
// lies, the second decodes. The entries point into the file, so the mapping must outlive the
// record.
bool decodeIcon(IconImage* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  *record = IconImage{};
  uint64_t size = fileRangeSize(first, end);
  ByteView file(first, size);
  if (size < 7) return fail(sink, icon_code::fileTooShort);
  uint32_t count = file.u16le(4);
  if (count == 0) return fail(sink, icon_code::noEntries);
  uint64_t directoryEnd = headerSize + directoryEntrySize * count;  // the header counts too
  if (directoryEnd > size) return fail(sink, icon_code::directoryBeyondEnd);

  // One read covers the reserved word and the type: bytes 00 00 02 00 mean reserved 0, type 2.
  bool isCursor = file.u32le(0) == 0x00020000u;
  IconEntry* entries = static_cast<IconEntry*>(processAllocateZeroed(uint64_t(count) * sizeof(IconEntry)));
  if (!entries) return fail(sink, diag::outOfMemory);
  record->isCursor = isCursor;
  record->entryCount = count;
  record->entries = entries;
  // The record must already own the array here, because every later failure return frees it
  // through releaseIcon.
  ScopeExit release([record] { releaseIcon(record); });  // kept only on success

  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = headerSize + directoryEntrySize * i;
    // A size byte of 0 stands for 256, which a byte cannot hold.
    uint32_t width = file.u8(at) ? file.u8(at) : 256, height = file.u8(at + 1) ? file.u8(at + 1) : 256;
    // The same two words are planes and bit count in an icon, but the hotspot x and y in a cursor.
    uint16_t planesOrX = file.u16le(at + 4), bitsOrY = file.u16le(at + 6);
    uint32_t dataSize = file.u32le(at + 8), dataOffset = file.u32le(at + 12);
    if (file.u8(at + 3) != 0) return fail(sink, icon_code::reservedNotZero);
    if (isCursor) {
      if (planesOrX >= width || bitsOrY >= height) return fail(sink, icon_code::hotspotOutside);
    } else {
      if (planesOrX > 1) return fail(sink, icon_code::badPlanes);
      constexpr uint16_t bitCounts[] = {0, 1, 2, 4, 8, 24, 32};
      bool known = false;
      for (uint16_t b : bitCounts) known |= bitsOrY == b;
      if (!known) return fail(sink, icon_code::badBitCount);
    }
    // Testing the offset first keeps size - dataOffset below from wrapping: with size 1000 and
    // offset 900, up to 100 bytes are accepted.
    if (dataOffset < directoryEnd || dataOffset >= size) return fail(sink, icon_code::badDataOffset);
    if (dataSize < smallestDib || dataSize > size - dataOffset)
      return fail(sink, icon_code::badDataSize);
    entries[i].dataSize = dataSize;
    entries[i].data = first + dataOffset;
  }

  for (uint32_t i = 0; i < count; ++i) {
    ByteView data(entries[i].data, entries[i].dataSize);
    if (isPngData(data)) {
      // The entry's DIB stays zeroed.
      entries[i].isPng = 1;
      continue;
    }
    if (!decodeDib(&entries[i].dib, data.data, data.data + data.size, sink, 0, true)) return false;
  }
  release.dismiss();
  return true;
}
