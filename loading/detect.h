// Format detection from the content and the file size only: header checks in trial order.
// Both detectors read at most `count` bytes and allocate nothing.
#pragma once
#include <cstdint>
#include "formats/common/kinds.h"

ImageKind detectImageKind(const uint8_t* bytes, uint64_t count, uint64_t fileSize);
ModelKind detectModelKind(const uint8_t* bytes, uint64_t count, uint64_t fileSize);
