// Where the controls of the main window go for a client size.
#pragma once
#include <cstdint>

struct MainWindowState;

// Moves the views, the side column with its tab pages, the progress bar and the diagnostics
// text in one deferred batch.
void layOutMainWindow(MainWindowState* state, int32_t clientWidth, int32_t clientHeight);
