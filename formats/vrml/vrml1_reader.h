// The VRML 1.0 character readers: a cursor moved through the text by small readers that
// skip white space, read words, names, strings and field values.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml_values.h"

struct VrmlV1Reader {
  const char* cursor;
  const char* end;
  Arena arena;
  DiagnosticSink* sink;
};

// White space (0x09-0x0D, 0x20) and comments ('#' to the line end); commas are not blanks.
void v1SkipBlanks(VrmlV1Reader* reader);
// The same, failing with "unexpected end of file" when nothing follows.
bool v1SkipBlanksBeforeToken(VrmlV1Reader* reader);

// A word from the cursor (possibly empty); control bytes and ' " \ & + . are reported.
bool v1ReadWord(VrmlV1Reader* reader, TextSlice* word);
bool v1ReadDefName(VrmlV1Reader* reader, TextSlice* name);
bool v1ReadNodeTypeName(VrmlV1Reader* reader, TextSlice* name);
bool v1ReadFieldName(VrmlV1Reader* reader, TextSlice* name);

// SF values into 16 bytes (the encodings of VrmlV1FieldType). For SFBitMask the count is
// the number of words; for the others it is 1.
bool v1ReadSingleValue(VrmlV1Reader* reader, VrmlV1FieldType type, uint8_t* out, int32_t* count);
// MF values (types 11-16) into an exact-size element array.
bool v1ReadMultipleValue(VrmlV1Reader* reader, VrmlV1FieldType type, void** elements, uint32_t* count);
// Any field value: SF, MF or bit mask, with its slot count.
bool v1ReadFieldValue(VrmlV1Reader* reader, VrmlV1FieldType type, uint8_t* out, int32_t* count);

bool v1ReadBitMask(VrmlV1Reader* reader, TextSlice** words, uint32_t* count);
bool v1ReadImage(VrmlV1Reader* reader, VrmlImage* image);
bool v1ReadMatrix(VrmlV1Reader* reader, float** matrix);

// The list reader behind the MF values; `limit` is vrmlArrayLimit outside tests.
using VrmlV1ElementReader = bool (*)(VrmlV1Reader*, void* element, const void* data);
bool v1ReadList(VrmlV1Reader* reader, uint32_t elementSize, VrmlV1ElementReader readElement, const void* data,
                uint64_t limit, void** elements, uint32_t* count);
