// A small deflate and gzip writer for the tests and benchmarks: stored, fixed and dynamic
// Huffman blocks from a greedy LZ77 match finder, and gzip members with any header field.
// Written from RFC 1951 and 1952 independently of the inflater it checks (its own CRC-32 too).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace deflate_writer {

// Works bit by bit: 0u - (c & 1) is all ones when the lowest bit is set and zero otherwise, so the
// polynomial is mixed in without a branch. Empty input gives 0.
inline uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}
inline uint32_t crc32(const std::string& s) { return crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// pending holds the count bits that do not fill a byte yet; between calls count is 0 to 7, so a
// 32-bit value still fits above them. bits(1, 1) and then bits(2, 2) leave pending at 5 and count
// at 3. bytes lacks the unfinished byte until align runs.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t pending = 0;
  int count = 0;
  // value must have no bits set from n upwards: they would be mixed into whatever is written next.
  void bits(uint32_t value, int n) {  // lowest bit first
    pending |= uint64_t(value) << count;
    count += n;
    while (count >= 8) {
      bytes.push_back(uint8_t(pending));
      pending >>= 8;
      count -= 8;
    }
  }
  // Reverses the code and hands it to bits: code 3 of length 3 (011) goes in as 6 (110). Length 0
  // writes nothing, so each symbol used needs a real length.
  void code(uint32_t code, int length) {  // Huffman codes go highest bit first
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    bits(reversed, length);
  }
  void align() {
    if (count) bits(0, 8 - count);
  }
};

enum class Block { stored, fixed, dynamic };

// One literal (length 0) or one match.
struct Token {
  uint16_t length;
  uint16_t value;  // the literal byte, or the distance
};

// Greedy matches of 3 to 258 bytes at most 32,768 back, found through hash chains.
inline std::vector<Token> findMatches(const uint8_t* data, size_t n) {
  std::vector<Token> tokens;
  // head gives the latest position for a hash, previous the one before it with the same hash, and
  // -1 ends the chain. Positions are int32_t, which bounds n.
  std::vector<int32_t> head(1 << 15, -1), previous(n, -1);
  auto hash = [&](size_t i) { return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & 0x7FFF; };
  auto insert = [&](size_t i) {
    if (i + 2 >= n) return;
    uint32_t h = hash(i);
    previous[i] = head[h];
    head[h] = int32_t(i);
  };
  for (size_t i = 0; i < n;) {
    size_t bestLength = 0, bestDistance = 0;
    if (i + 2 < n) {
      int32_t candidate = head[hash(i)];
      // Chains run from the nearest position to farther ones, so the first distance beyond 32,768
      // ends the search; 48 steps cap the time spent on repetitive data.
      for (int chain = 0; candidate >= 0 && chain < 48; ++chain, candidate = previous[candidate]) {
        size_t distance = i - size_t(candidate);
        if (distance > 32768) break;
        // The compared source may run into the bytes being matched: "aaaa" becomes the literal a
        // and a match of length 3 at distance 1. Comparing from the first byte also weeds out hash
        // collisions.
        size_t length = 0;
        while (length < 258 && i + length < n && data[candidate + length] == data[i + length]) ++length;
        if (length > bestLength) bestLength = length, bestDistance = distance;
      }
    }
    if (bestLength >= 3) {
      tokens.push_back({uint16_t(bestLength), uint16_t(bestDistance)});
      for (size_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      tokens.push_back({0, data[i]});
      insert(i);
      ++i;
    }
  }
  return tokens;
}

inline constexpr uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                              33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Searching from the top gives 258 its own symbol 28, though 227 with 5 extra bits would reach it
// too. Length 20 gives 12 (base 19), leaving 1 for the 2 extra bits. length must be at least 3.
inline int lengthSymbol(int length) {
  int s = 28;
  while (lengthBase[s] > length) --s;
  return s;
}
inline int distanceSymbol(int distance) {
  int s = 29;
  while (distanceBase[s] > distance) --s;
  return s;
}

// Huffman code lengths of at most `limit` bits (frequencies are flattened until they fit).
inline std::vector<uint8_t> codeLengths(std::vector<uint64_t> frequencies, int limit) {
  size_t n = frequencies.size();
  for (;;) {
    std::vector<uint8_t> lengths(n, 0);
    struct Item {
      uint64_t weight;
      std::vector<int> symbols;
    };
    std::vector<Item> items;
    for (size_t s = 0; s < n; ++s)
      if (frequencies[s]) items.push_back({frequencies[s], {int(s)}});
    // A lone symbol never takes part in a merge, yet needs a length other than 0, which means
    // unused.
    if (items.size() == 1) lengths[items[0].symbols[0]] = 1;
    while (items.size() > 1) {
      std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.weight > b.weight; });
      Item a = items.back();
      items.pop_back();
      Item b = items.back();
      items.pop_back();
      // Merging two groups puts each of their symbols one level deeper. Frequencies 5, 2, 1 first
      // merge 2 and 1, then both with 5, giving lengths 1, 2, 2.
      for (int s : a.symbols) ++lengths[s];
      for (int s : b.symbols) ++lengths[s];
      a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
      items.push_back({a.weight + b.weight, a.symbols});
    }
    if (*std::max_element(lengths.begin(), lengths.end()) <= limit) return lengths;
    // Halving narrows the spread of the weights, 1000 and 1 becoming 501 and 1, while | 1 keeps
    // used symbols used. Repeated, it ends in equal weights and a balanced tree, which limit must
    // allow.
    for (uint64_t& f : frequencies)
      if (f) f = (f >> 1) | 1;
  }
}

// Canonical codes of RFC 1951 3.2.2.
inline std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  // The first code of each length follows the last of the length before, with a zero bit appended:
  // lengths 1, 2, 2 give the codes 0, 10, 11.
  for (int bits = 1, code = 0; bits < 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

inline void writeTokens(BitWriter& w, const std::vector<Token>& tokens, const std::vector<uint8_t>& litLengths,
                        const std::vector<uint8_t>& distLengths) {
  std::vector<uint32_t> lit = canonicalCodes(litLengths), dist = canonicalCodes(distLengths);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      w.code(lit[t.value], litLengths[t.value]);
      continue;
    }
    int ls = lengthSymbol(t.length), ds = distanceSymbol(t.value);
    w.code(lit[257 + ls], litLengths[257 + ls]);
    w.bits(t.length - lengthBase[ls], lengthExtra[ls]);
    w.code(dist[ds], distLengths[ds]);
    w.bits(t.value - distanceBase[ds], distanceExtra[ds]);
  }
  w.code(lit[256], litLengths[256]);
}

inline void writeStored(BitWriter& w, const uint8_t* data, size_t n, bool last) {
  size_t at = 0;
  do {
    // The length field has 16 bits, so a default chunk of 65536 bytes becomes blocks of 65535 and
    // 1, and only the second may carry the final bit.
    size_t chunk = std::min<size_t>(n - at, 65535);
    bool final = last && at + chunk == n;
    w.bits(final ? 1 : 0, 1);
    w.bits(0, 2);
    w.align();
    w.bits(uint32_t(chunk), 16);
    w.bits(uint32_t(chunk) ^ 0xFFFF, 16);
    for (size_t i = 0; i < chunk; ++i) w.bits(data[at + i], 8);
    at += chunk;
  } while (at < n);
}

inline void writeFixed(BitWriter& w, const std::vector<Token>& tokens, bool last) {
  // Symbols 286 and 287 are not written but must be counted: they take two 8-bit codes, and
  // without them the 9-bit codes of 144 to 255 would start too low.
  std::vector<uint8_t> lit(288), dist(30, 5);
  for (int i = 0; i < 288; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  w.bits(last ? 1 : 0, 1);
  w.bits(1, 2);
  writeTokens(w, tokens, lit, dist);
}

inline void writeDynamic(BitWriter& w, const std::vector<Token>& tokens, bool last) {
  std::vector<uint64_t> litFrequency(286, 0), distFrequency(30, 0);
  for (const Token& t : tokens) {
    if (t.length == 0) ++litFrequency[t.value];
    else ++litFrequency[257 + lengthSymbol(t.length)], ++distFrequency[distanceSymbol(t.value)];
  }
  litFrequency[256] = 1;
  std::vector<uint8_t> lit = codeLengths(litFrequency, 15), dist = codeLengths(distFrequency, 15);
  // Unused symbols at the end are left out, down to 257 and 1, which the count fields store as 0.
  // A block without matches sends one zero distance length.
  size_t litCount = 286, distCount = 30;
  while (litCount > 257 && !lit[litCount - 1]) --litCount;
  while (distCount > 1 && !dist[distCount - 1]) --distCount;
  std::vector<uint8_t> all(lit.begin(), lit.begin() + litCount);
  all.insert(all.end(), dist.begin(), dist.begin() + distCount);
  // Code lengths as runs: 16 repeats the previous length, 17 and 18 give zeros.
  struct Run {
    uint8_t symbol, extra;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < all.size();) {
    size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    size_t run = j - i;
    if (all[i] == 0) {
      while (run >= 11) {
        size_t k = std::min<size_t>(run, 138);
        runs.push_back({18, uint8_t(k - 11)});
        run -= k;
      }
      if (run >= 3) runs.push_back({17, uint8_t(run - 3)}), run = 0;
      while (run--) runs.push_back({0, 0});
    } else {
      runs.push_back({all[i], 0});
      // 16 repeats the length before it, so the first copy goes out as itself: eight 7s become 7,
      // a 16 for six, and 7.
      --run;
      while (run >= 3) {
        size_t k = std::min<size_t>(run, 6);
        runs.push_back({16, uint8_t(k - 3)});
        run -= k;
      }
      while (run--) runs.push_back({all[i], 0});
    }
    i = j;
  }
  std::vector<uint64_t> clFrequency(19, 0);
  for (const Run& r : runs) ++clFrequency[r.symbol];
  std::vector<uint8_t> cl = codeLengths(clFrequency, 7);
  static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  size_t clCount = 19;
  while (clCount > 4 && !cl[order[clCount - 1]]) --clCount;
  std::vector<uint32_t> clCodes = canonicalCodes(cl);
  w.bits(last ? 1 : 0, 1);
  w.bits(2, 2);
  w.bits(uint32_t(litCount - 257), 5);
  w.bits(uint32_t(distCount - 1), 5);
  w.bits(uint32_t(clCount - 4), 4);
  for (size_t i = 0; i < clCount; ++i) w.bits(cl[order[i]], 3);
  for (const Run& r : runs) {
    w.code(clCodes[r.symbol], cl[r.symbol]);
    if (r.symbol == 16) w.bits(r.extra, 2);
    if (r.symbol == 17) w.bits(r.extra, 3);
    if (r.symbol == 18) w.bits(r.extra, 7);
  }
  writeTokens(w, tokens, lit, dist);
}

// The data as deflate blocks of the kind, cutting a new block every `blockBytes` of input.
inline std::vector<uint8_t> deflate(const std::string& text, Block kind, size_t blockBytes = 65536) {
  BitWriter w;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size(), at = 0;
  // Runs once even for empty text, which yields an empty final block. blockBytes must be at least
  // 1, or the position would not advance.
  do {
    size_t chunk = std::min(n - at, blockBytes);
    bool last = at + chunk == n;
    if (kind == Block::stored) {
      writeStored(w, data + at, chunk, last);
    } else {
      // Matches are sought inside the chunk alone, so no distance reaches back into an earlier
      // block.
      std::vector<Token> tokens = findMatches(data + at, chunk);
      if (kind == Block::fixed) writeFixed(w, tokens, last);
      else writeDynamic(w, tokens, last);
    }
    at += chunk;
  } while (at < n);
  w.align();
  return w.bytes;
}

struct GzipFields {
  std::string extra, name, comment;
  bool headerCrc = false;
  // Only the header byte changes: a bit set here adds no field to go with it.
  uint8_t flags = 0;  // more flag bits to set (reserved ones, for the tests)
};

// A gzip member of the data.
inline std::vector<uint8_t> gzip(const std::string& text, Block kind, const GzipFields& fields = {},
                                 size_t blockBytes = 65536) {
  uint8_t flags = fields.flags;
  if (!fields.extra.empty()) flags |= 4;
  if (!fields.name.empty()) flags |= 8;
  if (!fields.comment.empty()) flags |= 16;
  if (fields.headerCrc) flags |= 2;
  std::vector<uint8_t> out = {0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 0, 3};
  if (!fields.extra.empty()) {
    out.push_back(uint8_t(fields.extra.size()));
    out.push_back(uint8_t(fields.extra.size() >> 8));
    out.insert(out.end(), fields.extra.begin(), fields.extra.end());
  }
  for (const std::string* s : {&fields.name, &fields.comment})
    if (!s->empty()) {
      out.insert(out.end(), s->begin(), s->end());
      out.push_back(0);
    }
  // Covers every header byte written so far, flags included, so it has to come after the optional
  // fields; the low 16 bits are kept.
  if (fields.headerCrc) {
    uint32_t c = crc32(out.data(), out.size());
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  std::vector<uint8_t> body = deflate(text, kind, blockBytes);
  out.insert(out.end(), body.begin(), body.end());
  // The trailer is computed from the uncompressed text and written lowest byte first; the size
  // wraps at 4 GiB.
  for (uint32_t v : {crc32(text), uint32_t(text.size())})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}

}  // namespace deflate_writer
