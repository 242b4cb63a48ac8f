// Code-page decoders, Win32 error numbers with their English system texts, and stack traces
// in the Windows format, for the native build. The tables were taken from MultiByteToWideChar
// and FormatMessageW (flags 0x12FF) of a Windows system.
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include "foundation/posix_text.h"

// Walks the path one code point at a time and undoes the escapes of posixPathFromBytes. On false
// the output holds an unterminated part of the path and must not be used.
bool posixPathToUtf8(const char16_t* path, char* out, uint32_t capacity) {
  uint32_t n = 0;
  for (const char16_t* p = path; *p; ++p) {
    uint32_t c = *p;
    // This test comes before the pair test, yet the second half of a valid pair never gets here,
    // because the pair branch steps over it.
    if (c >= 0xDC80 && c < 0xDD00) {  // an escaped byte of a name that is not UTF-8
      // One byte stays reserved for the terminator: a capacity of 4 holds at most 3 bytes of text.
      if (n + 1 >= capacity) return false;
      out[n++] = char(c - 0xDC00);
      continue;
    }
    // Reading p[1] is in bounds because *p is not the terminator; at worst p[1] is the terminator,
    // which fails the range test.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written below as F0 9F
      // 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    char buffer[4];
    uint32_t k;
    // The shortest form is chosen by size, with six bits in each trailing byte. A lone surrogate
    // outside DC80..DCFF takes the three-byte form.
    if (c < 0x80) { buffer[0] = char(c); k = 1; }
    else if (c < 0x800) { buffer[0] = char(0xC0 | c >> 6); buffer[1] = char(0x80 | (c & 63)); k = 2; }
    else if (c < 0x10000) { buffer[0] = char(0xE0 | c >> 12); buffer[1] = char(0x80 | ((c >> 6) & 63)); buffer[2] = char(0x80 | (c & 63)); k = 3; }
    else { buffer[0] = char(0xF0 | c >> 18); buffer[1] = char(0x80 | ((c >> 12) & 63)); buffer[2] = char(0x80 | ((c >> 6) & 63)); buffer[3] = char(0x80 | (c & 63)); k = 4; }
    // The whole character is checked before any of its bytes is stored, so no partial sequence is
    // written.
    if (n + k >= capacity) return false;
    for (uint32_t i = 0; i < k; ++i) out[n++] = buffer[i];
  }
  out[n] = 0;
  return true;
}

namespace {
// Several errno values share one Win32 number (EPERM, EACCES and EISDIR all give 5), so the
// mapping cannot be reversed.
struct ErrnoRow {
  int error;
  uint32_t win32;
};
// What CreateFileW / CreateFileMappingW / MapViewOfFile report for the same situations.
constexpr ErrnoRow errnoRows[] = {
    {EPERM, 5},         {ENOENT, 2},       {EIO, 1117},        {ENXIO, 21},       {EBADF, 6},
    {EAGAIN, 33},       {ENOMEM, 8},       {EACCES, 5},        {EFAULT, 998},     {EBUSY, 170},
    {EEXIST, 80},       {ENODEV, 1},       {ENOTDIR, 3},       {EISDIR, 5},       {EINVAL, 87},
    {ENFILE, 4},        {EMFILE, 4},       {ETXTBSY, 32},      {EFBIG, 223},      {ENOSPC, 112},
    {EROFS, 19},        {ENAMETOOLONG, 206}, {ELOOP, 1921},    {EOVERFLOW, 223},  {ENOTSUP, 50},
    {ETIMEDOUT, 1460},  {EINTR, 995},
};

// English texts; FormatMessageW with a maximum width turns the closing CR LF into a blank.
struct MessageRow {
  uint32_t error;
  // Pure ASCII, so posixSystemMessage can widen it byte by byte; the closing blank belongs to the
  // text.
  const char* text;
};
// Each number that posixErrnoToWin32 can return has a row here, its fallback 31 included. A new
// errno row with a new number needs a text here as well, or its message will be empty.
constexpr MessageRow messageRows[] = {
    {0, "The operation completed successfully. "},
    {1, "Incorrect function. "},
    {2, "The system cannot find the file specified. "},
    {3, "The system cannot find the path specified. "},
    {4, "The system cannot open the file. "},
    {5, "Access is denied. "},
    {6, "The handle is invalid. "},
    {8, "Not enough memory resources are available to process this command. "},
    {11, "An attempt was made to load a program with an incorrect format. "},
    {12, "The access code is invalid. "},
    {13, "The data is invalid. "},
    {14, "Not enough memory resources are available to complete this operation. "},
    {15, "The system cannot find the drive specified. "},
    {17, "The system cannot move the file to a different disk drive. "},
    {18, "There are no more files. "},
    {19, "The media is write protected. "},
    {21, "The device is not ready. "},
    {23, "Data error (cyclic redundancy check). "},
    {24, "The program issued a command but the command length is incorrect. "},
    {25, "The drive cannot locate a specific area or track on the disk. "},
    {29, "The system cannot write to the specified device. "},
    {30, "The system cannot read from the specified device. "},
    {31, "A device attached to the system is not functioning. "},
    {32, "The process cannot access the file because it is being used by another process. "},
    {33, "The process cannot access the file because another process has locked a portion of the file. "},
    {38, "Reached the end of the file. "},
    {39, "The disk is full. "},
    {50, "The request is not supported. "},
    {53, "The network path was not found. "},
    {64, "The specified network name is no longer available. "},
    {80, "The file exists. "},
    {82, "The directory or file cannot be created. "},
    {87, "The parameter is incorrect. "},
    {110, "The system cannot open the device or file specified. "},
    {111, "The file name is too long. "},
    {112, "There is not enough space on the disk. "},
    {120, "This function is not supported on this system. "},
    {122, "The data area passed to a system call is too small. "},
    {123, "The filename, directory name, or volume label syntax is incorrect. "},
    {131, "An attempt was made to move the file pointer before the beginning of the file. "},
    {145, "The directory is not empty. "},
    {161, "The specified path is invalid. "},
    {170, "The requested resource is in use. "},
    {183, "Cannot create a file when that file already exists. "},
    {206, "The filename or extension is too long. "},
    {223, "The file size exceeds the limit allowed and cannot be saved. "},
    {234, "More data is available. "},
    {259, "No more data is available. "},
    {267, "The directory name is invalid. "},
    {487, "Attempt to access invalid address. "},
    {534, "Arithmetic result exceeded 32 bits. "},
    {740, "The requested operation requires elevation. "},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request. "},
    {998, "Invalid access to memory location. "},
    {1006, "The volume for a file has been externally altered so that the opened file is no longer valid. "},
    {1009, "The configuration registry database is corrupt. "},
    {1010, "The configuration registry key is invalid. "},
    {1011, "The configuration registry key could not be opened. "},
    {1012, "The configuration registry key could not be read. "},
    {1013, "The configuration registry key could not be written. "},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion. "},
    {1117, "The request could not be performed because of an I/O device error. "},
    {1132, "The base address or the file offset specified does not have the proper alignment. "},
    {1224, "The requested operation cannot be performed on a file with a user-mapped section open. "},
    {1450, "Insufficient system resources exist to complete the requested service. "},
    {1455, "The paging file is too small for this operation to complete. "},
    {1460, "This operation returned because the timeout period expired. "},
    {1816, "Not enough quota is available to process this command. "},
    {1920, "The file cannot be accessed by the system. "},
    {1921, "The name of the file cannot be resolved by the system. "},
};

// Bytes 0x80-0xFF; 0x00-0x7F stand for themselves in both code pages.
constexpr char16_t windows1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// Indexed by byte - 0x80, so all 128 entries must stay in place. Bytes without a character of
// their own, such as 0x81, map to the same value, and from 0xA0 on each entry equals its byte.
constexpr char16_t windows1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Continuation bytes a lead byte needs: 0 for ASCII and for bytes that never start a sequence
// (continuations, C0, C1, F5-FF).
uint32_t continuationsAfter(uint8_t lead) {
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  // F5 and above would start values beyond U+10FFFF.
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  // decodeUtf8 handles ASCII before it calls this, so it can take 0 as a bad lead byte.
  return 0;
}

// The allowed range of the first continuation byte: it rules out overlong forms,
// surrogates and values above U+10FFFF.
void firstContinuationRange(uint8_t lead, uint8_t* low, uint8_t* high) {
  *low = 0x80;
  *high = 0xBF;
  // Examples of what each limit stops: E0 9F BF would be an overlong U+07FF, ED A0 80 the
  // surrogate U+D800, F0 8F BF BF an overlong U+FFFF, and F4 90 80 80 the value 0x110000.
  if (lead == 0xE0) *low = 0xA0;
  else if (lead == 0xED) *high = 0x9F;
  else if (lead == 0xF0) *low = 0x90;
  else if (lead == 0xF4) *high = 0x8F;
}

// One code point from bytes[*i]; advances *i. A bad sequence gives 0xFFFD and consumes
// the lead byte and the continuation bytes that were still acceptable before the fault,
// so that the offending byte is read again as the start of the next character. A faulty
// first continuation byte is itself consumed (the overlong and surrogate forms), as Windows does.
uint32_t decodeUtf8(const uint8_t* bytes, uint32_t length, uint32_t* i) {
  // The caller must ensure *i < length. At least this byte is consumed on each call, which is what
  // makes the callers' loops end.
  uint8_t lead = bytes[(*i)++];
  if (lead < 0x80) return lead;
  uint32_t needed = continuationsAfter(lead);
  if (needed == 0) return 0xFFFD;
  // Keeps the payload bits of the lead: mask 0x1F for one continuation, 0x0F for two, 0x07 for
  // three.
  uint32_t value = lead & (0x3F >> needed);
  for (uint32_t k = 0; k < needed; ++k) {
    // Input that ends inside a character gives a single 0xFFFD for all the bytes read so far.
    if (*i >= length) return 0xFFFD;
    uint8_t next = bytes[*i];
    // The byte is not consumed: E2 82 41 gives 0xFFFD for the first two bytes, and the next call
    // returns the letter A.
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    if (k == 0) {
      uint8_t low, high;
      firstContinuationRange(lead, &low, &high);
      // E0 80 80 fails here. The lead and the first 80 are consumed together, and the last 80 then
      // gives a second 0xFFFD as a stray continuation.
      if (next < low || next > high) {
        ++*i;
        return 0xFFFD;
      }
    }
    // E2 82 AC builds up as 0x2, then 0x82, then 0x20AC.
    value = value << 6 | (next & 0x3F);
    ++*i;
  }
  return value;
}
}  // namespace

// Uses the index before and after decodeUtf8 to know which bytes made up each character, so that a
// bad sequence can be escaped byte by byte instead of being lost as U+FFFD. The output is not
// zero-terminated.
uint32_t posixPathFromBytes(const char* text, uint32_t length, char16_t* out, uint32_t capacity) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  uint32_t n = 0;
  for (uint32_t i = 0; i < length;) {
    uint32_t start = i;
    uint32_t c = decodeUtf8(bytes, length, &i);
    // decodeUtf8 returns 0xFFFD both for a fault and for a real U+FFFD in the name. Only the real
    // one is the three bytes EF BF BD; the length test comes first so that no byte past the
    // sequence is read.
    bool written = c != 0xFFFD || (i - start == 3 && bytes[start] == 0xEF && bytes[start + 1] == 0xBF &&
                                   bytes[start + 2] == 0xBD);
    // A bad sequence needs one unit for each byte consumed: F0 9F followed by a letter becomes
    // DCF0 DC9F, and the letter is decoded on its own.
    uint32_t units = !written ? i - start : c >= 0x10000 ? 2 : 1;
    // Checked for the whole group, so neither a surrogate pair nor a run of escapes is split at
    // the end of the buffer.
    if (n + units > capacity) break;
    if (!written) {
      // Bytes of a bad sequence are 0x80 or higher, so the units fall in DC80..DCFF, the range
      // that posixPathToUtf8 turns back into bytes.
      for (uint32_t k = start; k < i; ++k) out[n++] = char16_t(0xDC00 + bytes[k]);
    } else if (c >= 0x10000) {
      // 0x1F600 leaves 0xF600 after the subtraction: the upper ten bits 0x3D give D83D and the
      // lower ten bits 0x200 give DE00.
      out[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
      out[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[n++] = char16_t(c);
    }
  }
  return n;
}

// Meant for a call that has failed: 0 has no row and would come back as 31, not as success.
uint32_t posixErrnoToWin32(int error) {
  for (const ErrnoRow& row : errnoRows)
    if (row.error == error) return row.win32;
  return 31;  // ERROR_GEN_FAILURE
}

uint32_t posixDecodeCodePage(uint32_t codePage, const uint8_t* bytes, uint32_t length, char16_t* out,
                             uint32_t capacity) {
  uint32_t n = 0;
  if (codePage == 65001) {
    for (uint32_t i = 0; i < length && n < capacity;) {
      uint32_t c = decodeUtf8(bytes, length, &i);
      if (c >= 0x10000) {
        // With one unit of room left the output ends here instead of holding half a pair, so the
        // result can be shorter than the capacity although input remains.
        if (n + 2 > capacity) break;
        out[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
        out[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        // Never a surrogate, since decodeUtf8 rejects those forms; a bad sequence arrives here as
        // 0xFFFD.
        out[n++] = char16_t(c);
      }
    }
    return n;
  }
  // The choice has no effect for US-ASCII, whose high bytes are handled before the table is read.
  const char16_t* high = codePage == 1251 ? windows1251 : windows1252;
  // One byte gives one unit, so the result is the smaller of length and capacity.
  for (uint32_t i = 0; i < length && n < capacity; ++i) {
    uint8_t b = bytes[i];
    if (b < 0x80) out[n++] = b;
    else if (codePage == 20127) out[n++] = char16_t(b & 0x7F);  // US-ASCII drops the high bit
    else out[n++] = high[b - 0x80];
  }
  return n;
}

// A text longer than the capacity is cut, and no terminator is written: callers must use the
// returned count.
uint32_t posixSystemMessage(uint32_t error, char16_t* out, uint32_t capacity) {
  for (const MessageRow& row : messageRows) {
    if (row.error != error) continue;
    uint32_t n = 0;
    for (const char* c = row.text; *c && n < capacity; ++c) out[n++] = char16_t(*c);
    return n;
  }
  return 0;
}

// Writes 32 name units, a plus sign, 8 digits and a line feed, 42 units in all, without a
// terminator. It returns the position after the line feed so that lines can be chained.
char16_t* posixTraceLine(char16_t* out, const char* modulePath, uint64_t offset) {
  const char* base = modulePath;
  for (const char* c = modulePath; *c; ++c)
    if (*c == '\\' || *c == '/') base = c + 1;
  // Module names are shown unit by unit as UTF-16 would hold them after the UTF-8 decode.
  char16_t name[260];
  uint32_t length = 0;
  uint32_t bytes = 0;
  while (base[bytes] && bytes < 1024) ++bytes;
  // The decoder stops at 260 units, the size of the name buffer. The column needs only the first
  // 32, so a longer name loses nothing that would be shown.
  length = posixDecodeCodePage(65001, reinterpret_cast<const uint8_t*>(base), bytes, name, 260);
  // Names up to 31 units are padded; from 32 on, 31 units and an ellipsis fill the column.
  if (length < 32) {
    for (uint32_t k = 0; k < length; ++k) *out++ = name[k];
    for (uint32_t k = length; k < 32; ++k) *out++ = u' ';
  } else {
    for (uint32_t k = 0; k < 31; ++k) *out++ = name[k];
    *out++ = u'\u2026';
  }
  *out++ = u'+';
  // Only the low 32 bits are shown: 0x1A2C prints as 00001A2C, and 0x123456789 as 23456789.
  uint32_t low = uint32_t(offset);
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = u"0123456789ABCDEF"[(low >> shift) & 15];
  *out++ = u'\n';
  return out;
}

// Inlining would remove this function's own frame, and the loop below would then skip the caller
// instead.
__attribute__((noinline)) void posixCaptureStackTrace(char16_t* out) {
  // One more than the 16 lines wanted, because frame 0 is dropped. The output needs at most 16 *
  // 42 + 1 = 673 units.
  void* frames[17];
  int count = backtrace(frames, 17);  // frame 0 is this function: skipped like the capture routine
  char16_t* p = out;
  for (int i = 1; i < count && frames[i]; ++i) {
    Dl_info info;
    // A frame without a known module still gets a line, so the order and depth of the trace stay
    // readable.
    if (!dladdr(frames[i], &info) || !info.dli_fname || !info.dli_fbase) {
      static const char16_t unknown[] = u"<unknown module>\n";
      for (const char16_t* u = unknown; *u; ++u) *p++ = *u;
      continue;
    }
    uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(frames[i]) -
                               reinterpret_cast<uintptr_t>(info.dli_fbase));
    p = posixTraceLine(p, info.dli_fname, offset);
  }
  *p = 0;
}
