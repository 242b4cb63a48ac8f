// The main window's resources built in memory: the dialog template, the menu and the
// accelerator table.
#pragma once
#include <windows.h>

#include <cstdint>

// Words of the dialog template (a DLGTEMPLATEEX with its items); `words` must stay alive while
// the dialog is created. Returns the word count, 0 when `capacity` is too small.
uint32_t buildMainDialogTemplate(uint16_t* words, uint32_t capacity);
inline constexpr uint32_t mainDialogTemplateCapacity = 2048;

// The menu bar with its pop-ups "File", "Image" and "View", items in their initial states.
HMENU buildMainMenu();
// Ctrl+O, Escape and Ctrl+S.
HACCEL buildAccelerators();
