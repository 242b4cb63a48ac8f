// The line the pages list shows for one page of an image:
// "<page>: <role name> (<width>x<height>), <pixel format name>".
#pragma once
#include <cstdint>
#include "formats/images/image_model.h"

// Longest line: a 10-digit page number, the longest role and format names, two 10-digit sizes.
inline constexpr uint32_t pageLineCapacity = 128;

// Writes the zero-terminated 8-bit (ASCII) line into `out` (pageLineCapacity bytes); returns
// its length without the terminator.
uint32_t formatPageLine(uint32_t page, const ImagePageInfo& info, char* out);
