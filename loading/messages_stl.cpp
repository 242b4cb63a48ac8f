// Fixed texts of the STL family (readers and producer identification).
#include "loading/catalogue.h"

namespace {
// Errors (top digit 8) end the load, while the warnings (top digit 4) name what is assumed or
// carried on with. The two classes are numbered separately from 800, so 0x80000804 is the missing
// number and 0x40000804 the early end of file. A new text needs a full code that no other row
// uses; its place in the list carries no meaning of its own.
constexpr FixedText stlTexts[] = {
    {0x80000800u, "STL error: expected 'solid' keyword; aborting"},
    {0x80000801u, "STL error: expected name of solid; aborting"},
    {0x80000802u, "STL error: expected either 'facet' or 'endsolid' keyword; aborting"},
    {0x80000803u, "STL error: expected 'vertex' keyword; aborting"},
    {0x80000804u, "STL error: expected a number; aborting"},
    {0x80000805u, "STL error: expected 'endloop' keyword; aborting"},
    {0x80000806u, "STL error: expected 'endfacet' keyword; aborting"},
    {0x80000807u, "STL error: unexpected end of file in number of triangles; aborting"},
    {0x80000808u, "STL error: unexpected end of file in triangles; aborting"},
    {0x40000800u, "STL warning: bad ArchiCAD metadata (unknown unit); scaling may be incorrect"},
    {0x40000801u, "STL warning: bad ArchiCAD metadata (unknown scale factor); scaling may be incorrect"},
    {0x40000802u, "STL warning: missing name after 'endsolid'"},
    {0x40000803u, "STL warning: found 'end solid' instead of 'endsolid'"},
    {0x40000804u, "STL warning: unexpected end of file"},
    {0x40000805u, "STL warning: unknown unit; assuming millimeters"},
    {0x40000806u, "STL warning: unknown coordinate space; assuming Z up"},
};
}  // namespace

// The rows have static storage, so a pointer to them outlives the call.
FixedTextTable stlFixedTexts() { return tableOf(stlTexts); }
