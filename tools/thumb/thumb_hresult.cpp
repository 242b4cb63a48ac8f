/*
 * Puts an HRESULT into words for a person to read. A table of known results is searched first,
 * with wording that fits making a thumbnail; any other value is looked up among the system's
 * messages, and failing that is called an unknown failure. The hexadecimal value is part of the
 * text in every case.
 */
#include "tools/thumb/thumb_hresult.h"

#include <cwchar>

namespace {

struct Meaning {
  HRESULT result;
  const wchar_t* name;
  const wchar_t* words;
};

const Meaning meanings[] = {
    {S_OK, L"S_OK", L"the thumbnail was made"},
    {E_INVALIDARG, L"E_INVALIDARG", L"not a VRML 1.0 or 2.0 file, too large to draw, or the model could not be read"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"ERROR_FILE_NOT_FOUND", L"the file cannot be opened"},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED), L"ERROR_ALREADY_INITIALIZED", L"the object already holds a file"},
    {E_NOTIMPL, L"E_NOTIMPL", L"no software Direct3D 11 device, or the model draws nothing"},
    {E_OUTOFMEMORY, L"E_OUTOFMEMORY", L"out of memory for the GPU scene, the image or the bitmap"},
    {E_UNEXPECTED, L"E_UNEXPECTED", L"the object holds no file"},
    {E_POINTER, L"E_POINTER", L"a required pointer was null"},
    {E_NOINTERFACE, L"E_NOINTERFACE", L"the interface is not served"},
    {CLASS_E_CLASSNOTAVAILABLE, L"CLASS_E_CLASSNOTAVAILABLE", L"the DLL does not serve the thumbnail class"},
    {CLASS_E_NOAGGREGATION, L"CLASS_E_NOAGGREGATION", L"aggregation is not supported"},
};

}  // namespace

// A listed result reads like "E_POINTER (0x80004003): a required pointer was null", while others
// have no name before the number. capacity counts wchar_t units, not bytes.
void describeHresult(HRESULT result, wchar_t* out, uint32_t capacity) {
  for (const Meaning& m : meanings)
    if (m.result == result) {
      std::swprintf(out, capacity, L"%ls (0x%08X): %ls", m.name, unsigned(result), m.words);
      return;
    }
  wchar_t system[256] = {};
  DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(result), 0,
                               system, 256, nullptr);
  // System messages usually end in CR LF, which would break the single line. The test of units
  // first stops the loop at an empty text.
  while (units && (system[units - 1] == L'\n' || system[units - 1] == L'\r' || system[units - 1] == L' '))
    system[--units] = 0;
  std::swprintf(out, capacity, L"0x%08X: %ls", unsigned(result), units ? system : L"unknown failure");
}
