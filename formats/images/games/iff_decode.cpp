// The IFF chunk walk: validates BMHD, CMAP, CAMG, BODY, the line palettes and TINY, reports
// every chunk it skips, then decides how pixel values become colours.
#include "formats/images/games/iff_codes.h"
#include "formats/images/games/iff_decoder.h"
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"

namespace {

// Reads an IFF file held in memory into an IffImage whose palette, body and thumbnail are pointers
// into that memory, so the file bytes must outlive the image. decodeIff checks the FORM header and
// passes the chunks in file order to readChunk, which stores what it accepts and marks it in
// ChunkFlags. Line palettes and SPRT depend on a height already set by BMHD, while the other
// chunks may come in different orders. Once the walk is over, decideMode combines planes, palettes
// and CAMG flags into one display mode, which the renderer relies on.
constexpr uint32_t fourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// Bits of the CAMG word. decideMode looks at them just for pictures of at most 8 planes that have
// a CMAP and are not drawn with line palettes.
constexpr uint32_t hamFlag = 0x800, ehbFlag = 0x80;
// linePaletteBytes is 16 colours of 2 bytes each.
constexpr uint32_t bmhdSize = 20, linePaletteBytes = 32;

// Lives for one walk and catches duplicates. A separate cmap flag is needed because a CMAP of
// fewer than 3 bytes is present and yet gives a palette count of 0.
struct ChunkFlags {
  bool bmhd = false, body = false, cmap = false, linePalettes = false, tiny = false, dpi = false;
};

// Chunks that are recognised but not used: one warning each.
struct SkippedChunk {
  uint32_t id;
  DiagnosticCode code;
};
constexpr SkippedChunk skippedChunks[] = {
    {fourCc("CMYK"), iff_code::cmykSkipped}, {fourCc("CRNG"), iff_code::crngSkipped},
    {fourCc("DEST"), iff_code::destSkipped}, {fourCc("DPPV"), iff_code::dppvSkipped},
    {fourCc("DPPS"), iff_code::dppsSkipped}, {fourCc("DRNG"), iff_code::drngSkipped},
    {fourCc("GRAB"), iff_code::grabSkipped},
};

// Text chunks shown as information.
struct TextChunk {
  uint32_t id;
  DiagnosticCode damaged, shown;
};
constexpr TextChunk textChunks[] = {
    {fourCc("ANNO"), iff_code::annoNotTerminated, iff_code::comment},
    {fourCc("AUTH"), iff_code::authNotTerminated, iff_code::author},
    {fourCc("(c) "), iff_code::copyrightNotTerminated, iff_code::copyright},
    {fourCc("(C) "), iff_code::copyrightNotTerminated, iff_code::copyright},
    {fourCc("NAME"), iff_code::nameNotTerminated, iff_code::name},
};

// Checks the fields in locals and stores them at the end, so a rejected header leaves the image's
// size and depth untouched.
bool readBmhd(IffImage* image, ByteView chunk, ChunkFlags* seen, DiagnosticSink* sink) {
  if (seen->bmhd) return fail(sink, iff_code::bmhdDuplicate);
  if (chunk.size < bmhdSize) return fail(sink, iff_code::bmhdTooSmall);
  if (chunk.size > bmhdSize && !warn(sink, iff_code::bmhdTooLarge)) return false;
  seen->bmhd = true;
  uint16_t width = chunk.u16be(0), height = chunk.u16be(2);
  uint8_t planes = chunk.u8(8), masking = chunk.u8(9), compression = chunk.u8(10);
  if (width > iffMaxWidth) return fail(sink, iff_code::tooWide);
  if (height > iffMaxWidth) return fail(sink, iff_code::tooHigh);
  // Size, compression and depth matter only when there are pixels. A header without planes
  // describes a bare palette and skips these checks.
  if (planes > 0) {
    if (width == 0 || height == 0) return fail(sink, iff_code::zeroDimensions);
    if (compression > 1) return fail(sink, iff_code::unknownCompression);
    if (compression == 1 && image->formType == iff_form::acbm) return fail(sink, iff_code::compressedAcbm);
    if (planes > 8 && planes != 24 && planes != 32) return fail(sink, iff_code::badDepth);
  }
  // An unknown masking value is treated as no masking once the warning is accepted.
  if (masking > 3) {
    if (!warn(sink, iff_code::bmhdBadMasking)) return false;
    masking = 0;
  }
  if (planes == 0) {
    if ((width || height) && !warn(sink, iff_code::bmhdNoDepth)) return false;
    // Zeroing the height also makes later CTBL, SHAM and SPRT chunks count as arriving before
    // BMHD, so they are not applied to a palette-only file.
    width = height = 0;
    masking = compression = 0;
    image->transparentColour = 0;
  } else {
    image->transparentColour = chunk.u16be(12);
  }
  image->width = width;
  image->height = height;
  image->planes = planes;
  image->masking = masking;
  image->compression = compression;
  return true;
}

// CTBL and SHAM: one palette of 16 colour words per line.
bool readLinePalettes(IffImage* image, ByteView chunk, bool sham, ChunkFlags* seen, DiagnosticSink* sink) {
  // The height sets how many palettes are needed, so the chunk cannot be checked without it.
  if (image->height == 0) {
    warn(sink, sham ? iff_code::shamBeforeBmhd : iff_code::ctblBeforeBmhd);
    return true;  // skipped whatever the answer
  }
  // The first accepted chunk wins, whether CTBL or SHAM. One skipped as too small does not set the
  // flag, so a later chunk can still be used.
  if (seen->linePalettes) return warn(sink, sham ? iff_code::shamDuplicate : iff_code::ctblDuplicate);
  if (!sham) {
    // CTBL has a palette for each row: 200 rows need 6400 bytes.
    uint64_t needed = uint64_t(image->height) * linePaletteBytes;
    if (chunk.size < needed) {
      warn(sink, iff_code::ctblTooSmall);
      return true;
    }
    if (chunk.size > needed && !warn(sink, iff_code::ctblTooLarge)) return false;
    image->linePalettes = chunk.data;
    image->linePaletteCount = image->height;
    seen->linePalettes = true;
    return true;
  }
  // SHAM holds at most 200 palettes, and each serves at most two rows, which covers 400 rows. A
  // bad chunk is skipped whatever the answer to the warning.
  if (chunk.size < 18 || image->height > 400) {
    warn(sink, iff_code::shamTooSmall);
    return true;
  }
  // A 400-row picture gets 200 palettes, shared by pairs of rows; a 150-row picture gets 150, one
  // for each row.
  uint16_t count = image->height > 200 ? 200 : image->height;
  // The 2 extra bytes are the version word in front of the palettes: 200 palettes need 6402 bytes.
  uint64_t needed = 2 + uint64_t(count) * linePaletteBytes;
  if (chunk.size < needed) {
    warn(sink, iff_code::shamTooSmall);
    return true;
  }
  if (chunk.size > needed && !warn(sink, iff_code::shamTooLarge)) return false;
  if (chunk.u16be(0) != 0 && !warn(sink, iff_code::shamVersion)) return false;
  image->linePalettes = chunk.data + 2;
  image->linePaletteCount = count;
  seen->linePalettes = true;
  return true;
}

// The chunk is a width word, a height word and then the pixel data, so 4 bytes or fewer hold no
// picture.
bool readTiny(IffImage* image, ByteView chunk, ChunkFlags* seen, DiagnosticSink* sink) {
  if (seen->tiny) return warn(sink, iff_code::tinyDuplicate);
  // Set before the contents are checked, so a second TINY is ignored even when the first was
  // unusable.
  seen->tiny = true;
  if (chunk.size <= 4 && !warn(sink, iff_code::tinyBadSize)) return false;
  uint16_t width = chunk.size >= 4 ? chunk.u16be(0) : 0;
  uint16_t height = chunk.size >= 4 ? chunk.u16be(2) : 0;
  // A zero side in a chunk with pixel data is raised to 1 after a warning. Without pixel data
  // there is nothing to show, and a 2-byte chunk gives both tinyBadSize and tinyEmpty.
  if (width == 0 || height == 0) {
    if (chunk.size <= 4) return warn(sink, iff_code::tinyEmpty);
    if (!warn(sink, iff_code::tinyLooksEmpty)) return false;
    if (width == 0) width = 1;
    if (height == 0) height = 1;
  }
  if (chunk.size <= 4) return true;
  // Rows are converted in buffers of the widest picture row: a wider thumbnail is not shown.
  if (width > iffMaxWidth) return warn(sink, iff_code::tinyBadSize);
  image->thumbnail = chunk.data + 4;
  image->thumbnailWidth = width;
  image->thumbnailHeight = height;
  // Counts the whole chunk, including the 4 size bytes that the data pointer skips; sourceOf
  // subtracts them again.
  image->thumbnailSize = uint32_t(chunk.size);
  return true;
}

// Reports a text chunk with a terminator of its own, so the formatter never reads past it.
bool reportText(const TextChunk& kind, ByteView chunk, DiagnosticSink* sink) {
  // Looks at the last two bytes because a text may have a padding byte after its terminator.
  bool terminated = chunk.size >= 2 && (chunk.u8(chunk.size - 1) == 0 || chunk.u8(chunk.size - 2) == 0);
  if (!terminated && !warn(sink, kind.damaged)) return false;
  // Without a sink nobody would receive the text, so the copy is spared.
  if (!sink) return true;
  char* text = static_cast<char*>(processAllocate(chunk.size + 1));
  if (!text) return fail(sink, diag::outOfMemory);
  ScopeExit release([text] { processFree(text); });
  byteCopy(text, chunk.data, chunk.size);
  text[chunk.size] = 0;
  // The copy is freed on return, so the argument is valid only during this call.
  return warn(sink, kind.shown, argumentOf(text));
}

// Returns false when the load must stop; a skipped chunk still returns true if its warning was
// accepted. `header` points at the chunk's id in the file and serves as the argument for unknown
// chunks.
bool readChunk(IffImage* image, uint32_t id, const uint8_t* header, ByteView chunk, ChunkFlags* seen,
               DiagnosticSink* sink) {
  switch (id) {
    case fourCc("BMHD"):
      return readBmhd(image, chunk, seen, sink);
    case fourCc("BODY"):
    case fourCc("ABIT"):
      // BODY and ABIT share one flag, so a file with one of each fails as a duplicate.
      if (seen->body) return fail(sink, iff_code::bodyDuplicate);
      seen->body = true;
      image->body = chunk.data;
      image->bodySize = uint32_t(chunk.size);
      return true;
    case fourCc("CMAP"):
      if (seen->cmap) return fail(sink, iff_code::cmapDuplicate);
      seen->cmap = true;
      image->palette = chunk.data;
      // One or two bytes left over after the last whole colour are ignored: 50 bytes give 16
      // colours. The clamp keeps the count within 16 bits.
      image->paletteCount = uint16_t(chunk.size / 3 > 0xFFFF ? 0xFFFF : chunk.size / 3);
      return true;
    case fourCc("CAMG"):
      if (chunk.size != 4 && !warn(sink, iff_code::camgBadSize)) return false;
      // A longer chunk is used by its first 4 bytes, a shorter one leaves the options as they
      // were, and a repeated CAMG replaces the earlier value.
      if (chunk.size >= 4) image->displayOptions = chunk.u32be(0);
      return true;
    case fourCc("CTBL"):
      return readLinePalettes(image, chunk, false, seen, sink);
    case fourCc("SHAM"):
      return readLinePalettes(image, chunk, true, seen, sink);
    case fourCc("SPRT"):
      if (image->height == 0) return warn(sink, iff_code::sprtBeforeBmhd);
      // A masking already chosen by BMHD is kept; the marker takes effect only where there was
      // none.
      if (image->masking == iff_masking::none) {
        image->masking = iff_masking::colourKey;
        image->transparentColour = 0;
        return warn(sink, iff_code::spriteMarker);
      }
      return true;
    case fourCc("TINY"):
      return readTiny(image, chunk, seen, sink);
    case fourCc("DPI "):
      if (seen->dpi) return warn(sink, iff_code::dpiDuplicate);
      seen->dpi = true;
      if (chunk.size != 4 && !warn(sink, iff_code::dpiBadSize)) return false;
      if (chunk.size >= 4) {
        image->dpiX = chunk.u16be(0);
        image->dpiY = chunk.u16be(2);
      }
      return true;
    default:
      break;
  }
  for (const TextChunk& text : textChunks)
    if (text.id == id) return reportText(text, chunk, sink);
  for (const SkippedChunk& skipped : skippedChunks)
    if (skipped.id == id) return warn(sink, skipped.code);
  // Eight zero bytes read as an empty chunk with id 0; they are stepped over without a warning.
  if (id == 0 && chunk.size == 0) return true;
  return warn(sink, iff_code::unknownChunk, argumentOf(header));
}

// A CMAP of `count` colours for a mode that needs `needed`: fewer fail, more warn.
bool checkColours(uint32_t count, uint32_t needed, DiagnosticSink* sink) {
  if (count < needed) return fail(sink, iff_code::cmapTooShort);
  if (count > needed) return warn(sink, iff_code::paletteTooLong);
  return true;
}

// The order of the tests is the priority of the modes: palette only, true colour, line palettes,
// grayscale, CAMG flags, and last the size of the palette.
bool decideMode(IffImage* image, const ChunkFlags& seen, DiagnosticSink* sink) {
  uint8_t planes = image->planes;
  if (planes == 0) {
    if (!seen.cmap) return fail(sink, iff_code::cmapMissing);
    image->displayMode = iff_mode::paletteOnly;
    return true;
  }
  if (image->width == 0) return fail(sink, iff_code::bmhdMissing);
  if (!seen.body) return fail(sink, iff_code::bodyMissing);
  // True-colour values carry their own colours, so a CMAP is dropped and the page functions see no
  // palette.
  if (planes > 8) {
    if (seen.cmap) {
      if (!warn(sink, iff_code::paletteInTrueColour)) return false;
      image->palette = nullptr;
      image->paletteCount = 0;
    }
    image->displayMode = planes == 24 ? iff_mode::deep24 : iff_mode::deep32;
    return true;
  }
  // Tested before the CMAP check because line palettes replace the CMAP. With 5 or 6 planes they
  // mean HAM even without the CAMG flag; at depths other than 4, 5 and 6 they are ignored.
  if (image->linePalettes && (planes == 5 || planes == 6)) {
    image->displayMode = iff_mode::hamLinePalettes;
    return true;
  }
  if (image->linePalettes && planes == 4) {
    image->displayMode = iff_mode::linePalettes4;
    return true;
  }
  // Without a palette only 8 planes make sense, as 256 shades of gray.
  if (!seen.cmap) {
    if (planes != 8) return fail(sink, iff_code::cmapMissing);
    image->displayMode = iff_mode::grayscale;
    return true;
  }
  uint32_t options = image->displayOptions, colours = image->paletteCount;
  // If the warning is accepted, HAM is tried first and Extra Half-Brite only when the depth does
  // not suit HAM.
  if ((options & hamFlag) && (options & ehbFlag) && !warn(sink, iff_code::hamEhbConflict)) return false;
  if (options & hamFlag) {
    if (planes == 5 || planes == 6) {
      image->displayMode = iff_mode::ham6;
      // HAM6 takes 16 base colours; its other values modify the previous pixel and need no palette
      // entry.
      return checkColours(colours, 16, sink);
    }
    if (planes == 7 || planes == 8) {
      image->displayMode = iff_mode::ham8;
      return checkColours(colours, 64, sink);
    }
    if (!warn(sink, iff_code::hamWrongDepth)) return false;
  }
  if (options & ehbFlag) {
    if (planes == 6) {
      image->displayMode = iff_mode::extraHalfBrite;
      // The palette holds 32 colours; the 32 darker ones are derived by iffPalette.
      return checkColours(colours, 32, sink);
    }
    if (!warn(sink, iff_code::ehbWrongDepth)) return false;
  }
  // The number of values the planes can express: 5 planes give 32.
  uint32_t needed = 1u << planes;
  // With 4 planes the values end at 15, so a key of 16 could match no pixel; colour-key masking is
  // then switched off.
  if (image->transparentColour >= needed) {
    if (!warn(sink, iff_code::colourKeyTooLarge)) return false;
    if (image->masking == iff_masking::colourKey) image->masking = iff_masking::none;
  }
  // A palette that covers the depth settles the mode as indexed, so the guesses below see only
  // palettes that are too short.
  if (colours >= needed) {
    image->displayMode = iff_mode::indexed;
    return colours == needed || warn(sink, iff_code::paletteTooLong);
  }
  // A palette of exactly the size a display mode needs tells the mode that CAMG forgot.
  if (colours == 16 && (planes == 5 || planes == 6)) {
    image->displayMode = iff_mode::ham6;
    return warn(sink, iff_code::hamFlagMissing);
  }
  if (colours == 32 && planes == 6) {
    image->displayMode = iff_mode::extraHalfBrite;
    return warn(sink, iff_code::ehbFlagMissing);
  }
  if (colours == 64 && (planes == 7 || planes == 8)) {
    image->displayMode = iff_mode::ham8;
    return warn(sink, iff_code::hamFlagMissing);
  }
  // The colours that are missing become 0 in iffPalette.
  image->displayMode = iff_mode::indexed;
  return warn(sink, iff_code::paletteTooShort);
}

}  // namespace

// Keeps no allocated memory in the image, so there is nothing to free after success or failure.
// The image may be partly filled when this returns false.
bool decodeIff(IffImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  *image = IffImage{};
  uint64_t fileSize = fileRangeSize(first, end);
  // The FORM id, its size and the type take 12 bytes; a file with nothing after them is rejected
  // as well.
  if (fileSize <= 12) return fail(sink, iff_code::headerTruncated);
  ByteView file(first, fileSize);
  if (file.u32be(0) != fourCc("FORM")) return fail(sink, iff_code::notForm);
  uint64_t formEnd = fileSize;
  uint64_t formSize = file.u32be(4);
  // The FORM size does not count its first 8 bytes. In a 100-byte file 92 is the largest valid
  // size; with 93 the walk runs to the end of the file instead.
  if (formSize > fileSize - 8) {
    if (!warn(sink, iff_code::formSizeDamaged)) return false;
  } else {
    formEnd = 8 + formSize;
  }
  uint32_t type = file.u32be(8);
  if (type == fourCc("ILBM")) image->formType = iff_form::ilbm;
  else if (type == fourCc("PBM ")) image->formType = iff_form::pbm;
  else if (type == fourCc("ACBM")) image->formType = iff_form::acbm;
  else return fail(sink, iff_code::unknownFormType);

  ChunkFlags seen;
  uint64_t offset = 12;
  // A whole chunk header must fit, which also keeps the subtraction below from wrapping.
  while (offset + 8 <= formEnd) {
    uint32_t id = file.u32be(offset), size = file.u32be(offset + 4);
    uint64_t dataOffset = offset + 8;
    if (size > formEnd - dataOffset) {
      if (!warn(sink, iff_code::chunkPastEnd)) return false;
      break;
    }
    if (!readChunk(image, id, file.data + offset, file.slice(dataOffset, size), &seen, sink)) return false;
    // A 5-byte chunk at offset 12 has its data at 20, and the next chunk starts at 26. The 64-bit
    // sum cannot wrap even for the largest size.
    offset = dataOffset + size + (size & 1);  // chunks are padded to an even size
  }
  // Runs after the walk because CMAP, CAMG and BODY may come in different orders.
  if (!decideMode(image, seen, sink)) return false;
  // A palette has no rows to shrink into a thumbnail.
  if (image->displayMode == iff_mode::paletteOnly) image->thumbnail = nullptr;
  return true;
}
