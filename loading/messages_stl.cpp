#include "loading/catalogue.h"

FixedTextTable stlFixedTexts() { return FixedTextTable{nullptr, 0}; }
