// The image record: the kind followed by the decoder's own record.
#pragma once
#include <cstdint>
#include "loading/kinds.h"

struct ImageRecord {
  ImageKind kind;
};
