// POSIX stand-ins for what Windows provides: code-page decoders, Win32 error numbers and
// their system message texts, and stack traces in the Windows format.
#pragma once
#include <cstdint>

bool posixPathToUtf8(const char16_t* path, char* out, uint32_t capacity);
uint32_t posixErrnoToWin32(int error);
uint32_t posixDecodeCodePage(uint32_t codePage, const uint8_t* bytes, uint32_t length, char16_t* out,
                             uint32_t capacity);
uint32_t posixSystemMessage(uint32_t error, char16_t* out, uint32_t capacity);
void posixCaptureStackTrace(char16_t* out);
