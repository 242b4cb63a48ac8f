/*
 * Keeps an on/off flag in the registry and passes it on to the menu and the views. The key handles
 * must be filled in before the flag is read or written, though either may be null. A toggle
 * changes memory and the interface first and stores last, so a failed write still leaves the new
 * value in effect for the session.
 */
#include "viewer/settings.h"

#include "loading/formatting_sink.h"
#include "render/mesh_view.h"
#include "viewer/image_view.h"
#include "viewer/viewer_ids.h"

namespace {

HKEY openOrCreate(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  // Creates missing parent keys too, and opens an existing key unchanged.
  if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Sets `*flag` from the key's value when it is a 4-byte REG_DWORD; anything else is skipped.
void readFlag(HKEY key, bool* flag) {
  if (!key) return;
  DWORD type = 0, value = 0, size = sizeof value;
  // The size goes in as the buffer's room and comes back as the stored length: longer data fails
  // the call, shorter data fails the check below.
  if (RegQueryValueExW(key, settingsFlipZoomName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS)
    return;
  if (type == REG_DWORD && size == sizeof value) *flag = value != 0;
}

}  // namespace

void openSettingsKeys(HKEY root, SettingsKeys* keys) {
  keys->program = openOrCreate(root, settingsProgramKeyPath);
  keys->maker = openOrCreate(root, settingsMakerKeyPath);
}

bool readInvertWheel(const SettingsKeys* keys) {
  // Program 1 and maker 0 give false; program 1 with no maker value gives true; neither gives
  // false.
  bool invert = false;
  readFlag(keys->program, &invert);
  readFlag(keys->maker, &invert);
  return invert;
}

bool writeInvertWheel(const SettingsKeys* keys, bool invert, DiagnosticSink* sink) {
  if (!keys->maker) return false;
  const DWORD value = invert ? 1 : 0;
  const LSTATUS status = RegSetValueExW(keys->maker, settingsFlipZoomName, 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (status == ERROR_SUCCESS) return true;
  // The cast keeps the text intact because wchar_t is 16 bits on Windows.
  RegistryValueError error = {uint64_t(reinterpret_cast<uintptr_t>(keys->maker)),
                              reinterpret_cast<const char16_t*>(settingsFlipZoomName), uint32_t(status)};
  return fail(sink, diag::registryValueError, argumentOf(&error));
}

void applyInvertWheel(HMENU menu, HWND meshView, HWND imageView, bool invert) {
  // Lookup by command id also searches the pop-ups, so the menu bar's handle is enough.
  if (menu) CheckMenuItem(menu, command_id::invertWheel, MF_BYCOMMAND | (invert ? MF_CHECKED : MF_UNCHECKED));
  if (MeshViewState* mesh = meshView ? meshViewStateOf(meshView) : nullptr) mesh->invertWheel = invert ? 1 : 0;
  if (imageView) imageViewSetInvertWheel(imageView, invert);
}

void toggleInvertWheelSetting(const SettingsKeys* keys, uint8_t* invert, HMENU menu, HWND meshView, HWND imageView,
                              DiagnosticSink* sink) {
  *invert = *invert ? 0 : 1;
  applyInvertWheel(menu, meshView, imageView, *invert != 0);
  writeInvertWheel(keys, *invert != 0, sink);
}
