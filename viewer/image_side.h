// The image side of the main window: the ImageView and PaletteView controls, the settings in
// the registry, the clipboard and export. The main window calls these from its messages and
// commands; they read and write the MainWindowState.
#pragma once
#include <windows.h>

#include <cstdint>

// The controls themselves: their classes, registration, preferred size and options.
#include "viewer/image_view.h"
#include "viewer/palette_view.h"

struct MainWindowState;

// Shows page `page` of the current image: converts and composes it, hands it to the image view
// (centred when `firstTime`), gives the palette view the page's palette (or empties it) and
// records the page and its size in the state. False when the page could not be converted; the
// view then shows what it showed before.
bool showImagePage(MainWindowState* state, uint32_t page, bool firstTime);
// Empties the palette view (a closed image, a model).
void clearPaletteView(MainWindowState* state);

// Settings: opens (creates) both keys and reads "FlipZoom"; the invert-wheel flag.
void openSettings(MainWindowState* state);
bool readSettings(const MainWindowState* state);
// Command 0x4108: flips the flag, the menu check and both views' flags, writes the maker key.
void toggleInvertWheel(MainWindowState* state);

// Command 0x4106 (Ctrl+C): the current page of an image, or the 3D view of a model.
void copyShown(MainWindowState* state);
// Command 0x4107 (Ctrl+S): saves what is shown as a PNG file.
void exportShown(MainWindowState* state);
// Command 0x4109: composition over the background on or off (the item's check mark is the flag).
void toggleAlpha(MainWindowState* state);
