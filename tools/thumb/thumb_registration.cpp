/*
 * Writes and removes the registry keys under Software\Classes, below a root the caller picks, that
 * let the shell find the thumbnail DLL. Registering writes the class and its server before the
 * file types, so an extension points at the class only once that class is complete; the first
 * failed write ends the work and what was written stays. Removal deletes the class, then the
 * extension entries that still carry this handler's class id. Both return a Win32 status and end
 * by notifying the shell, even after a failure, because some keys may have changed.
 */
#include "tools/thumb/thumb_registration.h"

#include <shlobj.h>

#include <cstdint>
#include <initializer_list>

#include "thumbnails/thumbnail_class.h"

namespace {

constexpr wchar_t classesKey[] = L"Software\\Classes\\";
constexpr uint32_t keyUnits = 260;

// dst = the parts one after the other, zero-terminated, truncated to keyUnits.
void joinKey(wchar_t* dst, std::initializer_list<const wchar_t*> parts) {
  uint32_t n = 0;
  for (const wchar_t* part : parts)
    for (const wchar_t* p = part; *p && n + 1 < keyUnits; ++p) dst[n++] = *p;
  dst[n] = 0;
}

LONG setString(HKEY root, const wchar_t* subKey, const wchar_t* name, const wchar_t* value) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The size given to RegSetValueExW includes the terminator: "Apartment" has 9 units, so 2 + 9 ·
  // 2 = 20 bytes.
  DWORD bytes = sizeof(wchar_t);
  for (const wchar_t* p = value; *p; ++p) bytes += sizeof(wchar_t);
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
  RegCloseKey(key);
  return status;
}

// Deletes the key when it holds neither values nor subkeys.
void deleteIfEmpty(HKEY root, const wchar_t* subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD subKeys = 0, values = 0;
  const LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                       nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (status == ERROR_SUCCESS && subKeys == 0 && values == 0) RegDeleteKeyW(root, subKey);
}

// Compares the key's default value with the class id, ignoring case. A missing key, a value that
// is not a string or one too long for the buffer gives false, so the entry is left alone.
bool namesThisHandler(HKEY root, const wchar_t* subKey) {
  wchar_t value[64] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(root, subKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) return false;
  return CompareStringOrdinal(value, -1, thumbnailClassIdText, -1, TRUE) == CSTR_EQUAL;
}

// Explorer rereads the handlers of file types only when told that associations changed.
void tellTheShell() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

LONG registerThumbnailHandler(HKEY root, const wchar_t* dllPath) {
  wchar_t classKey[keyUnits], serverKey[keyUnits], key[keyUnits];
  joinKey(classKey, {classesKey, L"CLSID\\", thumbnailClassIdText});
  joinKey(serverKey, {classKey, L"\\InprocServer32"});
  LONG status = setString(root, classKey, nullptr, thumbnailClassName);
  if (status == ERROR_SUCCESS) status = setString(root, serverKey, nullptr, dllPath);
  // Each object is used by one thread at a time: the shell's apartment threads.
  if (status == ERROR_SUCCESS) status = setString(root, serverKey, L"ThreadingModel", L"Apartment");
  for (const wchar_t* extension : thumbnailExtensions) {
    if (status != ERROR_SUCCESS) break;
    joinKey(key, {classesKey, extension, L"\\ShellEx\\", thumbnailProviderIidText});
    status = setString(root, key, nullptr, thumbnailClassIdText);
  }
  tellTheShell();
  return status;
}

LONG unregisterThumbnailHandler(HKEY root) {
  wchar_t key[keyUnits], shellEx[keyUnits], extensionKey[keyUnits];
  joinKey(key, {classesKey, L"CLSID\\", thumbnailClassIdText});
  LONG status = RegDeleteTreeW(root, key);
  // A class that is not there counts as removed, so unregistering twice succeeds.
  if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  for (const wchar_t* extension : thumbnailExtensions) {
    joinKey(extensionKey, {classesKey, extension});
    joinKey(shellEx, {extensionKey, L"\\ShellEx"});
    joinKey(key, {shellEx, L"\\", thumbnailProviderIidText});
    if (!namesThisHandler(root, key)) continue;
    const LONG deleted = RegDeleteKeyW(root, key);
    // The first error is the one returned, but the loop goes on to the remaining file types.
    if (deleted != ERROR_SUCCESS && status == ERROR_SUCCESS) status = deleted;
    // The keys made for this handler alone go with it.
    deleteIfEmpty(root, shellEx);
    // Must follow the ShellEx key: while that subkey exists, the extension's key does not count as
    // empty.
    deleteIfEmpty(root, extensionKey);
  }
  tellTheShell();
  return status;
}
