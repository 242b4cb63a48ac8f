// One-dimensional CCITT T.4 (modified Huffman) coding of 1-bit DIBs: each line starts white,
// runs alternate, an EOL (eleven or more zero bits and a one) begins the next line.
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"

namespace {

struct T4Code {
  uint16_t code;
  uint8_t length;
  uint16_t run;
  constexpr T4Code(const char* bits, uint16_t runLength) : code(0), length(0), run(runLength) {
    for (; bits[length]; ++length) code = uint16_t(code << 1 | (bits[length] == '1'));
  }
};

// ITU-T T.4 table 2: terminating codes (runs 0–63), then make-up codes (64–1728).
constexpr T4Code whiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},
    {"1011", 4},        {"1100", 5},        {"1110", 6},        {"1111", 7},
    {"10011", 8},       {"10100", 9},       {"00111", 10},      {"01000", 11},
    {"001000", 12},     {"000011", 13},     {"110100", 14},     {"110101", 15},
    {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},
    {"0101000", 24},    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},
    {"0011000", 28},    {"00000010", 29},   {"00000011", 30},   {"00011010", 31},
    {"00011011", 32},   {"00010010", 33},   {"00010011", 34},   {"00010100", 35},
    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},
    {"00101101", 44},   {"00000100", 45},   {"00000101", 46},   {"00001010", 47},
    {"00001011", 48},   {"01010010", 49},   {"01010011", 50},   {"01010100", 51},
    {"01010101", 52},   {"00100100", 53},   {"00100101", 54},   {"01011000", 55},
    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},   {"010011011", 1728},
};

// ITU-T T.4 table 2 for black runs.
constexpr T4Code blackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// ITU-T T.4 table 3: extended make-up codes, the same for both colours.
constexpr T4Code extendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr uint32_t longestCode = 13;
constexpr uint32_t eolZeros = 11;  // an EOL is at least this many zero bits, then a one

// Every 13-bit window of the data names the code it starts with (codes are prefix-free):
// one table per colour, built at compile time from the code tables above.
struct T4Entry {
  uint16_t run;
  uint8_t length;  // 0: no code starts with these bits
};
struct T4Lookup {
  T4Entry entries[1u << longestCode];
};

template <uint32_t N, uint32_t M>
constexpr T4Lookup buildLookup(const T4Code (&codes)[N], const T4Code (&extended)[M]) {
  T4Lookup lookup{};
  auto add = [&lookup](const T4Code& c) {
    uint32_t first = uint32_t(c.code) << (longestCode - c.length), count = 1u << (longestCode - c.length);
    for (uint32_t i = 0; i < count; ++i) lookup.entries[first + i] = T4Entry{c.run, c.length};
  };
  for (const T4Code& c : codes) add(c);
  for (const T4Code& c : extended) add(c);
  return lookup;
}

constexpr T4Lookup whiteLookup = buildLookup(whiteCodes, extendedCodes);
constexpr T4Lookup blackLookup = buildLookup(blackCodes, extendedCodes);

struct BitReader {
  ByteView data;
  uint64_t position = 0;  // in bits, most significant bit of each byte first

  uint64_t total() const { return data.size * 8; }
  uint64_t left() const { return total() - position; }
  // Past the end the view gives zero bytes, so bits there read as 0.
  uint32_t bitAt(uint64_t at) const { return (data.u8(at / 8) >> (7 - at % 8)) & 1; }
  // `count` bits from `at`, zeros past the end.
  uint32_t peek(uint64_t at, uint32_t count) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v = v << 1 | bitAt(at + i);
    return v;
  }
  bool anyOneFrom(uint64_t at) const {
    for (; at < total(); ++at)
      if (bitAt(at)) return true;
    return false;
  }
};

enum class T4Token : uint8_t { Run, EndOfLine, NoMatch };

// The next code for `black` (or an EOL); the reader is left after it on success.
T4Token readToken(BitReader& bits, bool black, uint32_t* run) {
  uint64_t at = bits.position;
  uint32_t window = bits.peek(at, longestCode);
  if ((window >> (longestCode - eolZeros)) == 0) {  // fill bits, then the one that ends the EOL
    if (bits.left() <= eolZeros) return T4Token::NoMatch;  // zeros that end the data
    at += eolZeros;
    while (at < bits.total() && bits.bitAt(at) == 0) ++at;
    if (at >= bits.total()) return T4Token::NoMatch;
    bits.position = at + 1;
    return T4Token::EndOfLine;
  }
  const T4Entry& entry = (black ? blackLookup : whiteLookup).entries[window];
  if (entry.length == 0 || entry.length > bits.left()) return T4Token::NoMatch;
  bits.position = at + entry.length;
  *run = entry.run;
  return T4Token::Run;
}

}  // namespace

bool renderHuffman1d(const DibImage& dib, DisplayPixel* output, DiagnosticSink* sink) {
  constexpr DisplayPixel white = 0xFFFFFFFFu, black = 0xFF000000u;
  uint64_t width = dib.width;
  uint64_t rows = dibRowCount(dib.height);
  for (uint64_t i = 0; i < width * rows; ++i) output[i] = white;

  BitReader bits{ByteView(dib.pixels, dib.pixelBytes)};
  uint64_t line = 0, x = 0;
  bool isBlack = false, started = false;
  uint64_t pendingRun = 0;  // make-up codes add up until their terminating code
  for (;;) {
    if (bits.left() == 0) {
      // Data that ends right after the last pixel of the last line is a complete picture.
      if (line + 1 >= rows && x >= width) return true;
      return fail(sink, bmp_code::endInPixels);
    }
    uint64_t tokenStart = bits.position;
    uint32_t run = 0;
    T4Token token = readToken(bits, isBlack, &run);
    if (token == T4Token::NoMatch) {
      bool linesMissing = line + 1 < rows || x < width;
      if ((bits.anyOneFrom(tokenStart) || linesMissing) && !warn(sink, bmp_code::t4UnexpectedEnd))
        return false;
      return true;  // the rest stays white
    }
    if (token == T4Token::EndOfLine) {
      if (!started) {  // the EOL that opens the data begins line 0
        started = true;
        continue;
      }
      if (line + 1 >= rows) return warn(sink, bmp_code::t4TooManyLines, line + 1);
      ++line;
      x = 0;
      isBlack = false;
      pendingRun = 0;
      continue;
    }
    started = true;
    pendingRun += run;
    if (run >= 64) continue;  // a make-up code: its terminating code follows
    uint64_t length = pendingRun;
    pendingRun = 0;
    if (x + length > width) {
      if (isBlack && !warn(sink, bmp_code::t4LineOverrun, line)) return false;
      length = x < width ? width - x : 0;
    }
    if (isBlack) {
      DisplayPixel* row = output + line * width;
      for (uint64_t i = 0; i < length; ++i) row[x + i] = black;
    }
    x += length;
    isBlack = !isBlack;
  }
}
