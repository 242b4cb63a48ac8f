// The viewer's one persistent setting (Windows only): "FlipZoom", the direction of the
// mouse-wheel zoom, in the current user's registry.
#pragma once
#include <windows.h>

#include <cstdint>

#include "foundation/diagnostics.h"

// The apostrophe is U+2019.
inline constexpr wchar_t settingsProgramKeyPath[] = L"Software\\Tovik\u2019s Ardel\\Plimm Viewer";
inline constexpr wchar_t settingsMakerKeyPath[] = L"Software\\Tovik\u2019s Ardel";
inline constexpr wchar_t settingsFlipZoomName[] = L"FlipZoom";

// Opened (created when missing) with full access and kept open for the life of the process;
// a key that cannot be opened stays null and is skipped.
struct SettingsKeys {
  HKEY program;  // read
  HKEY maker;    // read and written
};

// Opens both keys under `root` (the viewer passes HKEY_CURRENT_USER).
void openSettingsKeys(HKEY root, SettingsKeys* keys);
// The invert flag: the program key's "FlipZoom" and then the maker key's, each only when it
// is a REG_DWORD of exactly 4 bytes; so the maker key wins.
bool readInvertWheel(const SettingsKeys* keys);
// Writes "FlipZoom" (REG_DWORD 1 or 0) to the maker key alone; a failing write reports
// 0x80000b02 with the key, the value name and the system error. Nothing without a maker key.
bool writeInvertWheel(const SettingsKeys* keys, bool invert, DiagnosticSink* sink);
// The flag reaches the menu item's check mark and both views (null handles are skipped).
void applyInvertWheel(HMENU menu, HWND meshView, HWND imageView, bool invert);
// The command: flips `*invert`, applies it and writes it.
void toggleInvertWheelSetting(const SettingsKeys* keys, uint8_t* invert, HMENU menu, HWND meshView, HWND imageView,
                              DiagnosticSink* sink);
