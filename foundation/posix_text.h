// POSIX stand-ins for what Windows provides: code-page decoders, Win32 error numbers and
// their system message texts, and stack traces in the Windows format.
#pragma once
#include <cstdint>

// UTF-16 path to zero-terminated UTF-8; false when it does not fit `capacity` bytes. A lone
// U+DC80..U+DCFF stands for the byte 0x80..0xFF of a name that is not valid UTF-8 (see below).
bool posixPathToUtf8(const char16_t* path, char* out, uint32_t capacity);
// A file name's bytes as UTF-16, losslessly: valid UTF-8 is decoded, and every byte of an
// ill-formed sequence becomes the lone surrogate U+DC00 + byte, which no valid UTF-8 produces,
// so that posixPathToUtf8 gives the same bytes back. Writes at most `capacity` units and returns
// the number written; stops before a character that does not fit.
uint32_t posixPathFromBytes(const char* bytes, uint32_t length, char16_t* out, uint32_t capacity);
// The Win32 error number that CreateFileW and friends would give for an errno value.
uint32_t posixErrnoToWin32(int error);
// Decodes UTF-8 (65001), US-ASCII (20127), Windows-1251 and Windows-1252 as MultiByteToWideChar
// does; any other code page is read as Windows-1252. Writes at most `capacity` units and
// returns the number written. Ill-formed UTF-8 becomes U+FFFD, one per maximal bad prefix.
uint32_t posixDecodeCodePage(uint32_t codePage, const uint8_t* bytes, uint32_t length, char16_t* out,
                             uint32_t capacity);
// The English system message of a Win32 error as FormatMessageW gives it with flags 0x12FF
// (line breaks become blanks, so the text ends with a blank); 0 for an unknown number.
uint32_t posixSystemMessage(uint32_t error, char16_t* out, uint32_t capacity);
// Up to 16 lines of 42 units, "module name padded or cut to 32 units" "+" "8 hex digits" LF,
// zero-terminated, skipping this function's own frame. `out` has room for 728 units.
void posixCaptureStackTrace(char16_t* out);
// The 42-unit line for one return address inside a module (exposed for tests).
char16_t* posixTraceLine(char16_t* out, const char* modulePath, uint64_t offset);
