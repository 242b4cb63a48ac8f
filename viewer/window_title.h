// The main window's title for an opened file: "Plimm Viewer – " and the file's name, cut to
// 240 UTF-16 units followed by "…" when it is that long or longer.
#pragma once
#include <cstdint>

inline constexpr uint32_t titleNameLimit = 240;
// "Plimm Viewer – " + 240 units + "…" + the terminator.
inline constexpr uint32_t windowTitleCapacity = 15 + titleNameLimit + 2;

// The name is the part of the path after its last '\' or '/' (the whole path when there is
// none). A cut never separates the two halves of a surrogate pair: it ends one unit earlier.
// Writes the zero-terminated title; returns its length.
uint32_t formatWindowTitle(const wchar_t* path, wchar_t* out);
