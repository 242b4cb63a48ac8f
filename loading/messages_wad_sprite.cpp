/*
 * Supplies a table without rows: a null pointer with count zero.
 */
#include "loading/catalogue.h"

FixedTextTable wadSpriteFixedTexts() { return FixedTextTable{nullptr, 0}; }
