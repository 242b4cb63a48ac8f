/*
 * Finds the fixed message text of a diagnostic code by scanning the table of each family in turn;
 * the first matching row wins, and null means that none has it.
 */
#include "loading/catalogue.h"

const char* findFixedText(DiagnosticCode code) {
  using Provider = FixedTextTable (*)();
  static constexpr Provider providers[] = {generalFixedTexts, stlFixedTexts,       bmpFixedTexts,
                                           iffFixedTexts,     pcxTimFixedTexts,    wadSpriteFixedTexts,
                                           d3dFixedTexts,     viewerFixedTexts,    gzipFixedTexts};
  for (Provider provider : providers) {
    FixedTextTable table = provider();
    for (uint32_t i = 0; i < table.count; ++i)
      if (table.rows[i].code == code) return table.rows[i].text;
  }
  return nullptr;
}
