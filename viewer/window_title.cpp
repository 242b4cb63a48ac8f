/*
 * Builds the title in one pass into the caller's buffer, which must have room for
 * windowTitleCapacity units.
 */
#include "viewer/window_title.h"

uint32_t formatWindowTitle(const wchar_t* path, wchar_t* out) {
  static constexpr wchar_t prefix[] = L"Plimm Viewer \u2013 ";
  uint32_t used = 0;
  for (const wchar_t* p = prefix; *p; ++p) out[used++] = *p;
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  uint32_t length = 0;
  while (name[length] && length < titleNameLimit) ++length;
  // The count stops at the limit, so a name of exactly 240 units is cut too, while 239 stay whole.
  const bool cut = length == titleNameLimit;
  // A high surrogate as the last kept unit would lose its partner.
  if (cut && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF) --length;
  for (uint32_t i = 0; i < length; ++i) out[used++] = name[i];
  if (cut) out[used++] = L'\u2026';
  out[used] = 0;
  return used;
}
