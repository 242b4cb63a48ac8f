// Inflate: canonical Huffman codes decoded through a primary table indexed by the next bits of
// the stream (11 bits for literals and lengths, 8 for distances) with second-level tables for
// longer codes; matches copy from the output itself, which holds the whole member, so there is
// no window to manage. The bit reader keeps 56 or more bits in a 64-bit word while 8 input
// bytes remain, so one refill serves a whole length and distance pair (at most 48 bits).
#include "foundation/inflate.h"

#include "foundation/byte_view.h"
#include "foundation/memory.h"

namespace {

// ---- CRC-32, sixteen bytes a step -------------------------------------------------------

struct CrcTables {
  uint32_t t[16][256];
};
constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables.t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 16; ++k) tables.t[k][n] = (tables.t[k - 1][n] >> 8) ^ tables.t[0][tables.t[k - 1][n] & 0xFF];
  return tables;
}
constexpr CrcTables crcTables = makeCrcTables();

// ---- decoding tables -----------------------------------------------------------------------

// A table entry: bits 0-4 the bits it consumes, 5-7 its kind, 8-15 the extra bits of a base
// (or the index bits of a second-level table), 16-31 its value.
enum : uint32_t { kindLiteral = 0, kindBase = 1, kindEnd = 2, kindSubtable = 3, kindInvalid = 4 };
constexpr uint32_t entryOf(uint32_t kind, uint32_t value, uint32_t extra = 0) {
  return value << 16 | extra << 8 | kind << 5;
}
inline uint32_t entryBits(uint32_t e) { return e & 31; }
inline uint32_t entryKind(uint32_t e) { return (e >> 5) & 7; }
inline uint32_t entryExtra(uint32_t e) { return (e >> 8) & 0xFF; }
inline uint32_t entryValue(uint32_t e) { return e >> 16; }

constexpr uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths of the code-length alphabet.
constexpr uint8_t codeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct SymbolEntries {
  uint32_t literalLength[288];
  uint32_t distance[32];
  uint32_t codeLength[19];
};
constexpr SymbolEntries makeSymbolEntries() {
  SymbolEntries s{};
  for (uint32_t i = 0; i < 256; ++i) s.literalLength[i] = entryOf(kindLiteral, i);
  s.literalLength[256] = entryOf(kindEnd, 0);
  for (uint32_t i = 0; i < 29; ++i) s.literalLength[257 + i] = entryOf(kindBase, lengthBase[i], lengthExtra[i]);
  s.literalLength[286] = s.literalLength[287] = entryOf(kindInvalid, 0);
  for (uint32_t i = 0; i < 30; ++i) s.distance[i] = entryOf(kindBase, distanceBase[i], distanceExtra[i]);
  s.distance[30] = s.distance[31] = entryOf(kindInvalid, 0);
  for (uint32_t i = 0; i < 19; ++i) s.codeLength[i] = entryOf(kindLiteral, i);
  return s;
}
constexpr SymbolEntries symbolEntries = makeSymbolEntries();

constexpr uint32_t literalLengthBits = 11, distanceBits = 8, codeLengthBits = 7;
constexpr uint32_t maxCodeBits = 15;
// Primary table plus every second-level table: each long code's prefix owns at most one
// table of at most 2^(15 - primary bits) entries, and there are no more prefixes than symbols.
constexpr uint32_t literalLengthEntries = (1u << literalLengthBits) + 288 * (1u << (maxCodeBits - literalLengthBits));
constexpr uint32_t distanceEntries = (1u << distanceBits) + 32 * (1u << (maxCodeBits - distanceBits));

uint32_t reverseBits(uint32_t code, uint32_t bits) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < bits; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

enum class CodeUse { codeLengths, literalsOrDistances };

// Builds the decoding table of a canonical code from its code lengths. False for a code that is
// over-subscribed, or incomplete (allowed only for a literal or distance code made of one code of
// one bit, as deflate encoders write for a single distance), or that has no code at all where
// one is needed. An all-zero distance code gives a table of invalid entries.
bool buildTable(const uint8_t* lengths, uint32_t count, const uint32_t* entries, uint32_t primaryBits, CodeUse use,
                uint32_t* table) {
  uint32_t lengthCount[maxCodeBits + 1] = {};
  for (uint32_t s = 0; s < count; ++s) ++lengthCount[lengths[s]];
  uint32_t longest = 0;
  for (uint32_t l = 1; l <= maxCodeBits; ++l)
    if (lengthCount[l]) longest = l;
  const uint32_t primarySize = 1u << primaryBits;
  for (uint32_t i = 0; i < primarySize; ++i) table[i] = entryOf(kindInvalid, 0);
  if (longest == 0) return use != CodeUse::codeLengths;
  int32_t left = 1;
  for (uint32_t l = 1; l <= maxCodeBits; ++l) {
    left = left * 2 - int32_t(lengthCount[l]);
    if (left < 0) return false;
  }
  if (left > 0 && (use == CodeUse::codeLengths || longest != 1)) return false;

  uint32_t nextCode[maxCodeBits + 2] = {};
  for (uint32_t l = 1, code = 0; l <= maxCodeBits; ++l) {
    code = (code + lengthCount[l - 1] * (l > 1)) << 1;
    nextCode[l] = code;
  }
  // Second-level tables: one per primary prefix of the long codes, as wide as its longest code.
  uint8_t subBits[1u << literalLengthBits] = {};
  uint32_t subStart[1u << literalLengthBits];
  if (longest > primaryBits) {
    uint32_t code[maxCodeBits + 2];
    for (uint32_t l = 0; l <= maxCodeBits; ++l) code[l] = nextCode[l];
    for (uint32_t s = 0; s < count; ++s) {
      uint32_t l = lengths[s];
      if (l <= primaryBits) continue;
      uint32_t prefix = code[l]++ >> (l - primaryBits);
      if (l - primaryBits > subBits[prefix]) subBits[prefix] = uint8_t(l - primaryBits);
    }
    uint32_t offset = primarySize;
    for (uint32_t prefix = 0; prefix < primarySize; ++prefix) {
      if (!subBits[prefix]) continue;
      subStart[prefix] = offset;
      table[reverseBits(prefix, primaryBits)] = entryOf(kindSubtable, offset, subBits[prefix]) | primaryBits;
      for (uint32_t i = 0; i < (1u << subBits[prefix]); ++i) table[offset + i] = entryOf(kindInvalid, 0);
      offset += 1u << subBits[prefix];
    }
  }
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t l = lengths[s];
    if (!l) continue;
    uint32_t code = nextCode[l]++;
    if (l <= primaryBits) {
      uint32_t e = entries[s] | l;
      for (uint32_t i = reverseBits(code, l); i < primarySize; i += 1u << l) table[i] = e;
    } else {
      uint32_t tail = l - primaryBits;
      uint32_t prefix = code >> tail;
      uint32_t e = entries[s] | tail;
      uint32_t size = 1u << subBits[prefix];
      for (uint32_t i = reverseBits(code & ((1u << tail) - 1), tail); i < size; i += 1u << tail)
        table[subStart[prefix] + i] = e;
    }
  }
  return true;
}

// ---- the bit reader ------------------------------------------------------------------------

struct BitReader {
  const uint8_t* in;
  const uint8_t* end;
  uint64_t bits;
  uint32_t count;    // valid bits in `bits`, lowest first
  uint32_t padBits;  // of those, the topmost ones that lie past the end of the input (zeros)

  // At least 56 bits afterwards: 8 bytes at once while they exist, then byte by byte, then
  // zeros that are counted, so that consuming them shows as a truncated stream.
  void refill() {
    if (end - in >= 8) {
      uint64_t word;
      __builtin_memcpy(&word, in, 8);
      bits |= word << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (in < end) bits |= uint64_t(*in++) << count;
      else padBits += 8;
      count += 8;
    }
  }
  void consume(uint32_t n) {
    bits >>= n;
    count -= n;
  }
  uint32_t take(uint32_t n) {  // n ≤ 32, after a refill that covers it
    uint32_t v = uint32_t(bits & ((uint64_t(1) << n) - 1));
    consume(n);
    return v;
  }
  bool overrun() const { return count < padBits; }
  // Drops the bits of a partly read byte and gives the whole unread bytes back to the input.
  bool alignToByte() {
    consume(count & 7);
    if (overrun()) return false;
    in -= (count - padBits) >> 3;
    bits = 0;
    count = padBits = 0;
    return true;
  }
};

// ---- the output ----------------------------------------------------------------------------

// A match may write up to 15 bytes past its end; the block keeps this much beyond the usable size.
constexpr uint64_t outputMargin = 16;
constexpr uint64_t progressStep = uint64_t(1) << 22;

// The two passes over the data: `produce` writes the output; `measure` only counts it, so that
// a file that says it is larger than the limit is weighed before any block is allocated.
enum class Pass { produce, measure };

struct Inflater {
  uint32_t literalLength[literalLengthEntries];
  uint32_t distance[distanceEntries];
  uint32_t codeLengths[1u << codeLengthBits];
  uint8_t lengths[288 + 32];

  BitReader reader;
  const uint8_t* inputStart;
  uint64_t inputSize;
  DiagnosticSink* sink;
  Heap heap;
  uint8_t* data;      // the output block (produce pass)
  uint64_t usable;    // its size less the margin
  uint64_t limit;     // most output bytes allowed
  uint64_t nextProgress;
};

bool failWith(Inflater* f, DiagnosticCode code) {
  // Whatever went wrong after the input ran out is a cut stream.
  if (code != gzip_code::tooLarge && f->reader.padBits) code = gzip_code::dataTruncated;
  return fail(f->sink, code);
}

// Where the output must next stop to make room or to report progress.
template <Pass pass>
uint64_t stopOf(const Inflater* f) {
  uint64_t room = pass == Pass::produce ? f->usable : f->limit;
  return f->nextProgress < room ? f->nextProgress : room;
}

// Room for `needed` more bytes at `used`: grows the block (doubling, held to the limit) and
// reports progress on the way; a stop answer ends the inflation without a message of its own.
template <Pass pass>
bool makeRoom(Inflater* f, uint64_t used, uint64_t needed, uint64_t* stop) {
  if (used >= f->nextProgress) {
    f->nextProgress = used + progressStep;
    uint64_t consumed = uint64_t(f->reader.in - f->inputStart);
    if (!reportProgress(f->sink, uint32_t(f->inputSize ? consumed * 1000 / f->inputSize : 0))) return false;
  }
  if (needed > f->limit - used) return failWith(f, gzip_code::tooLarge);
  if (pass == Pass::produce && needed > f->usable - used) {
    uint64_t grown = f->usable > f->limit / 2 ? f->limit : f->usable * 2;
    if (grown < used + needed) grown = used + needed;
    void* moved = reallocateArray(f->heap, f->data, grown + outputMargin, 1, f->sink);
    if (!moved) return false;
    f->data = static_cast<uint8_t*>(moved);
    f->usable = grown;
  }
  // The stop never falls inside the room just made (a progress mark may lie there).
  uint64_t stopAt = stopOf<pass>(f);
  *stop = stopAt > used + needed ? stopAt : used + needed;
  return true;
}

// Literal, length and distance codes of one Huffman block, the output continuing at *position.
// memberStart: the first output byte of this member (matches cannot reach before it).
template <Pass pass>
bool decodeBlock(Inflater* f, uint64_t memberStart, uint64_t* position) {
  BitReader r = f->reader;
  uint64_t at = *position;
  uint64_t stop = stopOf<pass>(f);
  uint8_t* out = f->data;
  const uint32_t* lit = f->literalLength;
  const uint32_t* dist = f->distance;
  constexpr uint32_t litMask = (1u << literalLengthBits) - 1, distMask = (1u << distanceBits) - 1;
  for (;;) {
    r.refill();
    uint32_t e = lit[r.bits & litMask];
    if (entryKind(e) == kindSubtable) {
      r.consume(literalLengthBits);
      e = lit[entryValue(e) + (r.bits & ((1u << entryExtra(e)) - 1))];
    }
    r.consume(entryBits(e));
    uint32_t kind = entryKind(e);
    if (kind == kindLiteral) {
      if (__builtin_expect(r.padBits != 0, 0) && r.overrun()) break;
      if (at >= stop) {
        f->reader = r;
        if (!makeRoom<pass>(f, at, 1, &stop)) return false;
        out = f->data;
      }
      if (pass == Pass::produce) out[at] = uint8_t(entryValue(e));
      ++at;
      continue;
    }
    if (kind != kindBase) {
      f->reader = r;
      if (kind != kindEnd) return failWith(f, gzip_code::badCode);
      if (r.padBits && r.overrun()) break;
      *position = at;
      return true;
    }
    uint32_t length = entryValue(e) + r.take(entryExtra(e));
    e = dist[r.bits & distMask];
    if (entryKind(e) == kindSubtable) {
      r.consume(distanceBits);
      e = dist[entryValue(e) + (r.bits & ((1u << entryExtra(e)) - 1))];
    }
    r.consume(entryBits(e));
    if (entryKind(e) != kindBase) {
      f->reader = r;
      return failWith(f, gzip_code::badCode);
    }
    uint32_t distance = entryValue(e) + r.take(entryExtra(e));
    if (r.padBits && r.overrun()) break;
    if (distance > at - memberStart) {
      f->reader = r;
      return failWith(f, gzip_code::distanceTooFar);
    }
    if (at + length > stop) {
      f->reader = r;
      if (!makeRoom<pass>(f, at, length, &stop)) return false;
      out = f->data;
    }
    if (pass == Pass::produce) {
      uint8_t* to = out + at;
      const uint8_t* from = to - distance;
      if (distance >= 16) {
        for (uint32_t i = 0; i < length; i += 16) __builtin_memcpy(to + i, from + i, 16);
      } else if (distance >= 8) {
        for (uint32_t i = 0; i < length; i += 8) __builtin_memcpy(to + i, from + i, 8);
      } else if (distance == 1) {
        __builtin_memset(to, *from, length);
      } else {
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
      }
    }
    at += length;
  }
  f->reader = r;
  return fail(f->sink, gzip_code::dataTruncated);
}

template <Pass pass>
bool readStoredBlock(Inflater* f, uint64_t* position) {
  BitReader& r = f->reader;
  if (!r.alignToByte() || r.end - r.in < 4) return fail(f->sink, gzip_code::dataTruncated);
  uint32_t length = uint32_t(r.in[0] | r.in[1] << 8), complement = uint32_t(r.in[2] | r.in[3] << 8);
  r.in += 4;
  if ((length ^ 0xFFFF) != complement) return fail(f->sink, gzip_code::storedLength);
  if (uint64_t(r.end - r.in) < length) return fail(f->sink, gzip_code::dataTruncated);
  uint64_t stop = stopOf<pass>(f);
  if (*position + length > stop && !makeRoom<pass>(f, *position, length, &stop)) return false;
  if (pass == Pass::produce) byteCopy(f->data + *position, r.in, length);
  r.in += length;
  *position += length;
  return true;
}

bool readDynamicCodes(Inflater* f) {
  BitReader& r = f->reader;
  r.refill();
  uint32_t literalCount = r.take(5) + 257, distanceCount = r.take(5) + 1, codeLengthCount = r.take(4) + 4;
  if (r.overrun()) return fail(f->sink, gzip_code::dataTruncated);
  if (literalCount > 286 || distanceCount > 30) return failWith(f, gzip_code::badCodeLengths);
  uint8_t codeLengthLengths[19] = {};
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    r.refill();
    codeLengthLengths[codeLengthOrder[i]] = uint8_t(r.take(3));
  }
  if (r.overrun()) return fail(f->sink, gzip_code::dataTruncated);
  if (!buildTable(codeLengthLengths, 19, symbolEntries.codeLength, codeLengthBits, CodeUse::codeLengths,
                  f->codeLengths))
    return failWith(f, gzip_code::badCodeLengths);
  uint32_t total = literalCount + distanceCount;
  for (uint32_t i = 0; i < total;) {
    r.refill();
    uint32_t e = f->codeLengths[r.bits & ((1u << codeLengthBits) - 1)];
    r.consume(entryBits(e));
    uint32_t symbol = entryValue(e);
    uint32_t repeat = 1;
    uint8_t value = uint8_t(symbol);
    if (symbol == 16) {
      if (i == 0) return failWith(f, gzip_code::badCodeLengths);
      value = f->lengths[i - 1];
      repeat = 3 + r.take(2);
    } else if (symbol == 17) {
      value = 0;
      repeat = 3 + r.take(3);
    } else if (symbol == 18) {
      value = 0;
      repeat = 11 + r.take(7);
    }
    if (r.overrun()) return fail(f->sink, gzip_code::dataTruncated);
    if (repeat > total - i) return failWith(f, gzip_code::badCodeLengths);
    for (uint32_t k = 0; k < repeat; ++k) f->lengths[i++] = value;
  }
  if (f->lengths[256] == 0) return failWith(f, gzip_code::badCodeLengths);
  if (!buildTable(f->lengths, literalCount, symbolEntries.literalLength, literalLengthBits,
                  CodeUse::literalsOrDistances, f->literalLength) ||
      !buildTable(f->lengths + literalCount, distanceCount, symbolEntries.distance, distanceBits,
                  CodeUse::literalsOrDistances, f->distance))
    return failWith(f, gzip_code::badCodeLengths);
  return true;
}

void buildFixedCodes(Inflater* f) {
  uint8_t* l = f->lengths;
  for (uint32_t i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  buildTable(l, 288, symbolEntries.literalLength, literalLengthBits, CodeUse::literalsOrDistances, f->literalLength);
  for (uint32_t i = 0; i < 32; ++i) l[i] = 5;
  buildTable(l, 32, symbolEntries.distance, distanceBits, CodeUse::literalsOrDistances, f->distance);
}

// One deflate stream from the reader's position; the output continues at *position.
template <Pass pass>
bool inflateStream(Inflater* f, uint64_t* position) {
  uint64_t memberStart = *position;
  for (;;) {
    BitReader& r = f->reader;
    r.refill();
    uint32_t last = r.take(1), type = r.take(2);
    if (r.overrun()) return fail(f->sink, gzip_code::dataTruncated);
    bool ok;
    switch (type) {
      case 0:
        ok = readStoredBlock<pass>(f, position);
        break;
      case 1:
        buildFixedCodes(f);
        ok = decodeBlock<pass>(f, memberStart, position);
        break;
      case 2:
        ok = readDynamicCodes(f) && decodeBlock<pass>(f, memberStart, position);
        break;
      default:
        return fail(f->sink, gzip_code::badBlockType);
    }
    if (!ok) return false;
    if (last) return f->reader.alignToByte() || fail(f->sink, gzip_code::dataTruncated);
  }
}

// ---- gzip members --------------------------------------------------------------------------

enum : uint8_t { flagText = 1, flagHeaderCrc = 2, flagExtra = 4, flagName = 8, flagComment = 16 };

// Skips a zero-terminated field.
bool skipZeroTerminated(ByteCursor* c) {
  uint8_t b;
  do {
    if (!c->readU8(&b)) return false;
  } while (b);
  return true;
}

// The header of the member at the cursor; afterwards the cursor stands on its deflate data.
bool readHeader(ByteCursor* c, DiagnosticSink* sink) {
  uint64_t start = c->offset;
  uint8_t id1, id2, method, flags;
  if (!c->readU8(&id1) || !c->readU8(&id2) || !c->readU8(&method) || !c->readU8(&flags) || !c->skip(6))
    return fail(sink, gzip_code::headerTruncated);
  if (id1 != 0x1F || id2 != 0x8B || method != 8) return fail(sink, gzip_code::unknownMethod);
  if (flags & 0xE0) return fail(sink, gzip_code::reservedFlags);
  uint16_t extraLength;
  if (flags & flagExtra && (!c->readU16le(&extraLength) || !c->skip(extraLength)))
    return fail(sink, gzip_code::headerTruncated);
  if (flags & flagName && !skipZeroTerminated(c)) return fail(sink, gzip_code::headerTruncated);
  if (flags & flagComment && !skipZeroTerminated(c)) return fail(sink, gzip_code::headerTruncated);
  if (flags & flagHeaderCrc) {
    uint32_t crc = crc32Update(0, c->view.data + start, c->offset - start);
    uint16_t stored;
    if (!c->readU16le(&stored)) return fail(sink, gzip_code::headerTruncated);
    if (stored != (crc & 0xFFFF)) return fail(sink, gzip_code::headerChecksum);
  }
  return true;
}

// The size the last member's trailer states (its output modulo 2^32, so never more than the
// whole output), or 0 when the file is too short to have one.
uint64_t statedLastSize(const uint8_t* data, uint64_t size) { return size >= 18 ? ByteView(data, size).u32le(size - 4) : 0; }

// The first allocation: the stated size unless it is far beyond what text usually compresses
// to (then a few times the input); grown by doubling when the output needs more.
uint64_t initialCapacity(uint64_t stated, uint64_t size, uint64_t limit) {
  uint64_t guess = stated && stated <= size * 64 + (uint64_t(1) << 20) ? stated : size * 4;
  if (guess < 4096) guess = 4096;
  return guess < limit ? guess : limit;
}

// Every member in turn; the measure pass leaves the trailers to the produce pass.
template <Pass pass>
bool inflateMembers(Inflater* f, const uint8_t* data, uint64_t size, uint64_t* produced) {
  ByteCursor c{ByteView(data, size)};
  uint64_t position = 0;
  bool first = true;
  while (first || c.left() > 0) {
    if (!first && (c.left() < 2 || c.view.u8(c.offset) != 0x1F || c.view.u8(c.offset + 1) != 0x8B)) {
      if (pass == Pass::produce && !warn(f->sink, gzip_code::trailingData)) return false;
      break;
    }
    first = false;
    if (!readHeader(&c, f->sink)) return false;
    uint64_t memberStart = position;
    f->reader = BitReader{data + c.offset, data + size, 0, 0, 0};
    if (!inflateStream<pass>(f, &position)) return false;
    c.offset = uint64_t(f->reader.in - data);
    uint32_t crc, stated;
    if (!c.readU32le(&crc) || !c.readU32le(&stated)) return fail(f->sink, gzip_code::trailerTruncated);
    if (pass == Pass::measure) continue;
    if (crc != crc32Update(0, f->data + memberStart, position - memberStart)) return fail(f->sink, gzip_code::crcMismatch);
    if (stated != uint32_t(position - memberStart)) return fail(f->sink, gzip_code::sizeMismatch);
  }
  *produced = position;
  return true;
}
}  // namespace

bool isGzipMember(const uint8_t* bytes, uint64_t size) {
  return bytes && size >= 3 && bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 8;
}

uint32_t crc32Update(uint32_t crc, const uint8_t* p, uint64_t n) {
  const auto& t = crcTables.t;
  crc = ~crc;
  for (; n >= 16; n -= 16, p += 16) {
    uint32_t a = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][p[4]] ^
          t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^
          t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  }
  for (; n; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool gzipInflate(const uint8_t* data, uint64_t size, Heap heap, uint64_t limit, DiagnosticSink* sink,
                 InflatedBytes* out) {
  *out = InflatedBytes{nullptr, 0, 0, heap};
  if (!isGzipMember(data, size)) return fail(sink, gzip_code::headerTruncated);
  uint64_t ratioCap = size > inflateSizeCap / inflateRatioCap ? inflateSizeCap : size * inflateRatioCap;
  if (limit > inflateSizeCap) limit = inflateSizeCap;
  if (limit > ratioCap) limit = ratioCap;

  Inflater* f = static_cast<Inflater*>(allocateArray(platformProcessHeap(), 1, sizeof(Inflater), sink));
  if (!f) return false;
  f->inputStart = data;
  f->inputSize = size;
  f->sink = sink;
  f->heap = heap;
  f->limit = limit;
  f->data = nullptr;
  f->usable = 0;
  f->nextProgress = progressStep;
  // A stated size past the limit comes from a bomb, a file too large, a cut file or bytes
  // after the last member: only the measure pass can tell, and it allocates nothing.
  uint64_t stated = statedLastSize(data, size), produced = 0;
  bool ok = true;
  if (stated > limit) {
    ok = inflateMembers<Pass::measure>(f, data, size, &produced);
    f->usable = produced;
    f->nextProgress = progressStep;
  } else {
    f->usable = initialCapacity(stated, size, limit);
  }
  if (ok) {
    f->data = static_cast<uint8_t*>(allocateArray(heap, f->usable + outputMargin, 1, sink));
    ok = f->data && inflateMembers<Pass::produce>(f, data, size, &produced);
  }
  out->peakBytes = f->data ? f->usable + outputMargin : 0;
  if (ok && f->usable > produced + produced / 8 + 4096) {  // give back what a grown block did not use
    if (void* shrunk = reallocateArray(heap, f->data, produced + outputMargin, 1, nullptr)) {
      f->data = static_cast<uint8_t*>(shrunk);
      f->usable = produced;
    }
  }
  if (ok) {
    out->data = f->data;
    out->size = produced;
  } else if (f->data) {
    platformHeapFree(heap, f->data);
  }
  platformHeapFree(platformProcessHeap(), f);
  return ok;
}

void inflatedFree(InflatedBytes* bytes) {
  if (bytes->data) platformHeapFree(bytes->heap, bytes->data);
  *bytes = InflatedBytes{nullptr, 0, 0, bytes->heap};
}
