#include "loading/catalogue.h"

FixedTextTable bmpFixedTexts() { return FixedTextTable{nullptr, 0}; }
