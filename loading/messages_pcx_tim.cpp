#include "loading/catalogue.h"

FixedTextTable pcxTimFixedTexts() { return FixedTextTable{nullptr, 0}; }
