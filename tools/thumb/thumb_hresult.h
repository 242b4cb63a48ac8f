// A thumbnail's HRESULT in words: the name and what it means coming from the handler.
#pragma once
#include <windows.h>
#include <cstdint>

// "E_INVALIDARG (0x80070057): ...", or the system's text for a code the handler never gives.
// Writes at most `capacity` units including the terminator.
void describeHresult(HRESULT result, wchar_t* out, uint32_t capacity);
