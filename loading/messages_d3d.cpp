#include "loading/catalogue.h"

FixedTextTable d3dFixedTexts() { return FixedTextTable{nullptr, 0}; }
