// Identifiers the main window, its panes, the views and the tests share: the dialog's controls,
// the menu commands and the load-finished message.
#pragma once
#include <windows.h>

namespace control_id {
inline constexpr int imageView = 16;
inline constexpr int meshView = 17;
inline constexpr int progress = 18;
inline constexpr int pagesList = 19;
inline constexpr int tree = 20;
inline constexpr int paletteView = 21;
inline constexpr int texturesList = 22;
inline constexpr int diagnostics = 23;
inline constexpr int antiAliasing = 24;
inline constexpr int antiAliasingLabel = 25;
inline constexpr int tabs = 26;
inline constexpr int materialsList = 27;
}  // namespace control_id

namespace command_id {
inline constexpr int open = 0x4100;
inline constexpr int exit = 0x4101;
inline constexpr int nextFile = 0x4102;
inline constexpr int previousFile = 0x4103;
inline constexpr int previousPage = 0x4104;
inline constexpr int nextPage = 0x4105;
inline constexpr int copy = 0x4106;
inline constexpr int exportShown = 0x4107;
inline constexpr int invertWheel = 0x4108;
inline constexpr int alpha = 0x4109;
inline constexpr int textures = 0x410A;
inline constexpr int lighting = 0x410B;
}  // namespace command_id

// Tabs of the side column, in order.
namespace tab_index {
inline constexpr int tree = 0, palette = 1, textures = 2, materials = 3, options = 4;
inline constexpr int count = 5;
}  // namespace tab_index

// Posted by a finished load job to the main window; wParam = the Document.
inline constexpr UINT loadFinishedMessage = WM_APP;
// Timer 1: the progress of the running load, every 25 ms.
inline constexpr UINT_PTR progressTimer = 1;
inline constexpr UINT progressPeriodMs = 25;

// Resources built into the program.
inline constexpr int programIconResource = 101;
inline constexpr int treeStripResource = 102;
