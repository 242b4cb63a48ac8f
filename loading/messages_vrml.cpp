// The VRML prefixes and the three message tables, one row per code from 0x880 upward.
#include "loading/vrml_messages.h"

// The first column of a message row is an index into this array, so the order must not change. The
// index is 3 * severity + version, with severity 0 info, 1 warning, 2 compatibility warning, 3
// error, and version 0 for either, 1 for VRML 1, 2 for VRML 2. For example, a compatibility
// warning of VRML 1 is 3 * 2 + 1 = 7, and an error of VRML 2 is 3 * 3 + 2 = 11. Rows marked
// vrmlNoPrefix stand outside this scheme.
const char* const vrmlPrefixes[12] = {
    "VRML info",  // 0
    "VRML 1 info",  // 1
    "VRML 2 info",  // 2
    "VRML warning",  // 3
    "VRML 1 warning",  // 4
    "VRML 2 warning",  // 5
    "VRML compatibility warning",  // 6
    "VRML 1 compatibility warning",  // 7
    "VRML 2 compatibility warning",  // 8
    "VRML error",  // 9
    "VRML 1 error",  // 10
    "VRML 2 error",  // 11
};

namespace {
// The four notices of producer identification, formatted by code.
constexpr VrmlMessage informationRows[] = {
    {vrmlNoPrefix, 0, nullptr},  // 0x10000880
    {vrmlNoPrefix, 0, nullptr},  // 0x10000881
    {vrmlNoPrefix, 0, nullptr},  // 0x10000882
    {vrmlNoPrefix, 0, nullptr},  // 0x10000883
};

// Row n belongs to code 0x40000880 + n. The rows do not store their code, so the position alone
// ties a text to it: 0x40000892 is row 0x12 = 18, the collapsed polygon. Inserting or removing a
// row in the middle would shift every later text to a wrong code, so new rows go at the end. In
// this table the second column is 1 just for the texts with "%s". Such a text needs the URL as its
// argument, and the other rows take none.
constexpr VrmlMessage warningRows[] = {
    {7, 0, "'OpenInventor' extension; ignoring"},  // 0x40000880
    {7, 0, "'Live3D' extension; ignoring"},  // 0x40000881
    {7, 0, "'VRWeb' extension; ignoring"},  // 0x40000882
    {7, 0, "4x4 matrices are deprecated; ignoring last column"},  // 0x40000883
    {7, 0, "'Switch.whichChoice -3' is deprecated (use a 'Group' node instead); loading anyway"},  // 0x40000884
    {4, 0, "duplicate 'BackgroundColor'; ignoring"},  // 0x40000885
    {4, 0, "'Texture2.wrapS' is neither 'REPEAT' nor 'CLAMP'; assuming 'REPEAT'"},  // 0x40000886
    {4, 0, "'Texture2.wrapT' is neither 'REPEAT' nor 'CLAMP'; assuming 'REPEAT'"},  // 0x40000887
    {5, 0, "'ImageTexture' has no URL; ignoring"},  // 0x40000888
    {5, 0, "'ImageTexture' has many URLs; ignoring all but one"},  // 0x40000889
    {5, 0, "'MovieTexture' and 'PixelTexture' not yet supported; ignoring"},  // 0x4000088A
    {5, 0, "'IndexedFaceSet.coord' is 'NULL'; ignoring"},  // 0x4000088B
    {8, 0, "duplicate 'WorldInfo'; ignoring"},  // 0x4000088C
    {5, 0, "cannot find 'EXTERNPROTO' definition; ignoring all instances"},  // 0x4000088D
    {5, 0, "'PROTO' contains more than one node; ignoring excess nodes"},  // 0x4000088E
    {3, 0, "invalid vector; assuming zero"},  // 0x4000088F
    {3, 0, "invalid color; assuming white"},  // 0x40000890
    {3, 0, "color too bright; assuming integer"},  // 0x40000891
    {3, 0, "collapsed polygon; ignoring"},  // 0x40000892
    {5, 0, "'Background.skyAngle' is too long (conformance limit is 1,000); ignoring excess angles"},  // 0x40000893
    {5, 0, "'Background.skyAngle' is invalid; loading anyway"},  // 0x40000894
    {5, 0, "'Background.skyColor' is too short; assuming white"},  // 0x40000895
    {5, 0, "'Background.skyColor' is too long; ignoring excess colors"},  // 0x40000896
    {5, 0, "'Background.groundAngle' is too long (conformance limit is 1,000); ignoring excess angles"},  // 0x40000897
    {5, 0, "'Background.groundAngle' is invalid; loading anyway"},  // 0x40000898
    {5, 0, "'Background.groundColor' is too short; assuming white"},  // 0x40000899
    {5, 0, "'Background.groundColor' is too long; ignoring excess colors"},  // 0x4000089A
    {5, 0, "'Extrusion.crossSection' is too short; ignoring"},  // 0x4000089B
    {5, 0, "'Extrusion.spine' is too short; ignoring"},  // 0x4000089C
    {5, 0, "'Extrusion.scale' is too short; ignoring"},  // 0x4000089D
    {5, 0, "'Extrusion.orientation' is too short; ignoring"},  // 0x4000089E
    {8, 0, "'Extrusion' has too many vertices (conformance limit is 2,500); loading anyway"},  // 0x4000089F
    {5, 0, "'Extrusion' has too many vertices; ignoring"},  // 0x400008A0
    {5, 0, "'ElevationGrid' has negative dimensions; ignoring"},  // 0x400008A1
    {8, 0, "'ElevationGrid' has too many vertices (conformance limit is 16,000); loading anyway"},  // 0x400008A2
    {5, 0, "'ElevationGrid' has too many vertices; ignoring"},  // 0x400008A3
    {5, 0, "'ElevationGrid' has negative/infinite/NaN spacing; ignoring"},  // 0x400008A4
    {5, 0, "'ElevationGrid.height' is too short; ignoring"},  // 0x400008A5
    {5, 0, "'ElevationGrid.height' is too long; ignoring excess heights"},  // 0x400008A6
    {5, 0, "'ElevationGrid.color' is too short; ignoring"},  // 0x400008A7
    {5, 0, "'ElevationGrid.color' is too long; ignoring excess colors"},  // 0x400008A8
    {5, 0, "'ElevationGrid.normal' is too short; ignoring"},  // 0x400008A9
    {5, 0, "'ElevationGrid.normal' is too long; ignoring excess normals"},  // 0x400008AA
    {5, 0, "'ElevationGrid.texCoord' is too short; ignoring"},  // 0x400008AB
    {5, 0, "'ElevationGrid.texCoord' is too long; ignoring excess coordinates"},  // 0x400008AC
    {3, 0, "crease angle not in [0, pi] range; assuming zero"},  // 0x400008AD
    {5, 0, "node has too many children (conformance limit is 500); loading anyway"},  // 0x400008AE
    // Included files (Inline, WWWInline): "%s" is the URL, whose bytes give the line.
    {3, 1, "included file %s is not a relative file name; ignoring"},  // 0x400008AF
    {3, 1, "included file %s not found; ignoring"},  // 0x400008B0
    {3, 1, "cannot read included file %s; ignoring"},  // 0x400008B1
    {3, 1, "included file %s includes itself; ignoring"},  // 0x400008B2
    {3, 1, "included file %s is nested too deep (limit is 8); ignoring"},  // 0x400008B3
    {3, 1, "included file %s is not a file of the same VRML version; ignoring"},  // 0x400008B4
};

// Row n belongs to code 0x80000880 + n, again by position alone. The class digit 8 does not mean
// that loading stops: the prefix column decides what the user reads. Rows with prefix 9, 10 or 11
// end in "aborting", while those with 3, 4, 5, 7 or 8 read as warnings and name a fallback. For
// example, 0x8000089D is row 29 with prefix 8, a VRML 2 compatibility warning after which loading
// goes on. Texts may repeat under another prefix: the missing '{' is 0x80000881 for VRML 1 and
// 0x8000089F for VRML 2. Here the second column is 1 for texts without "%s" too.
constexpr VrmlMessage errorRows[] = {
    {10, 0, "unexpected end of file; aborting"},  // 0x80000880
    {10, 0, "missing '{'; aborting"},  // 0x80000881
    {10, 0, "node name begins with a digit; aborting"},  // 0x80000882
    {7, 0, "control character in name; loading anyway"},  // 0x80000883
    {7, 0, "name contains ', \", \\, +, or .; loading anyway"},  // 0x80000884
    {10, 0, "field name does not start with lowercase letter; aborting"},  // 0x80000885
    {10, 0, "node name does not start with uppercase letter; aborting"},  // 0x80000886
    {10, 0, "invalid field type; aborting"},  // 0x80000887
    {10, 0, "missing a number; aborting"},  // 0x80000888
    {10, 0, "missing a string; aborting"},  // 0x80000889
    {7, 0, "encountered child nodes before fields; loading anyway"},  // 0x8000088A
    {10, 0, "missing 'fields' keyword; aborting"},  // 0x8000088B
    {10, 0, "missing node or field definition; aborting"},  // 0x8000088C
    {4, 0, "invalid 'Switch.whichChoice'; treating children as hidden"},  // 0x8000088D
    {4, 0, "invalid 'ShapeHints.vertexOrdering'; assuming 'COUNTERCLOCKWISE'"},  // 0x8000088E
    {4, 0, "invalid 'ShapeHints.shapeType'; assuming 'UNKNOWN'"},  // 0x8000088F
    {10, 0, "boolean not 'FALSE', 'TRUE', '0', or '1'; aborting"},  // 0x80000890
    {10, 0, "bad binding; aborting"},  // 0x80000891
    {10, 0, "bitfield too long; aborting"},  // 0x80000892
    {10, 0, "custom node has too many fields (limit is 255); aborting"},  // 0x80000893
    {4, 0, "invalid 'Cylinder.parts'; assuming no parts"},  // 0x80000894
    {4, 0, "invalid 'Cone.parts'; assuming no parts"},  // 0x80000895
    {11, 0, "unexpected end of file; aborting"},  // 0x80000896
    {11, 1, "invalid string literal; aborting"},  // 0x80000897
    {11, 1, "identifier too long (limit is 65535 octets); aborting"},  // 0x80000898
    {11, 1, "whitespace too long (limit is 65535 consecutive octets); aborting"},  // 0x80000899
    {11, 1, "missing field role; aborting"},  // 0x8000089A
    {11, 1, "missing field type; aborting"},  // 0x8000089B
    {11, 1, "missing name; aborting"},  // 0x8000089C
    {8, 1, "name starts with a digit; loading anyway"},  // 0x8000089D
    {8, 1, "name too long (limit is 50 octets); loading anyway"},  // 0x8000089E
    {11, 1, "missing '{'; aborting"},  // 0x8000089F
    {11, 1, "missing 'TRUE' or 'FALSE'; aborting"},  // 0x800008A0
    {11, 1, "missing integer literal; aborting"},  // 0x800008A1
    {11, 1, "missing floating-point literal; aborting"},  // 0x800008A2
    {11, 1, "missing string literal; aborting"},  // 0x800008A3
    {11, 1, "missing 'TO' in 'ROUTE' statement; aborting"},  // 0x800008A4
    {11, 1, "missing node definition, prototype definition, or 'ROUTE'; aborting"},  // 0x800008A5
    {11, 1, "missing prototype name; aborting"},  // 0x800008A6
    {5, 0, "wrong node type; assuming 'NULL'"},  // 0x800008A7
    {8, 0, "axis not normalized; normalizing"},  // 0x800008A8
    {5, 1, "'Script' nodes cannot define 'exposedField'; ignoring"},  // 0x800008A9
    {11, 1, "field not found; aborting"},  // 0x800008AA
    {8, 1, "multiply defined field; ignoring definition"},  // 0x800008AB
    {11, 1, "'IS' outside prototype; aborting"},  // 0x800008AC
    {11, 1, "'IS' parameter not found; aborting"},  // 0x800008AD
    {11, 1, "'IS' parameter mismatch; aborting"},  // 0x800008AE
    {11, 0, "empty 'PROTO'; aborting"},  // 0x800008AF
    {9, 0, "nesting is too deep (limit is 127); aborting"},  // 0x800008B0
    {9, 1, "'USE' without 'DEF'; aborting"},  // 0x800008B1
    {3, 0, "'SFRotation' axis zero or infinite; assuming Z"},  // 0x800008B2
    {3, 0, "'SFRotation' angle infinite; assuming zero"},  // 0x800008B3
    {9, 0, "array too long (limit is 2^31); aborting"},  // 0x800008B4
    {9, 0, "image width zero or larger than 65535 pixels; aborting"},  // 0x800008B5
    {9, 0, "image height zero or larger than 65535 pixels; aborting"},  // 0x800008B6
    {9, 0, "image does not have 1, 2, 3, or 4 components; aborting"},  // 0x800008B7
    {4, 0, "normals are 'PER_FACE' but seem like 'PER_VERTEX_INDEXED'; assuming the latter"},  // 0x800008B8
    {4, 0, "normals are 'PER_VERTEX_INDEXED' but seem like 'PER_VERTEX'; assuming the latter"},  // 0x800008B9
    {4, 0, "materials are 'PER_FACE' but seem like 'PER_VERTEX_INDEXED'; assuming the latter"},  // 0x800008BA
    {4, 0, "materials are 'PER_VERTEX_INDEXED' but seem like 'PER_VERTEX'; assuming the latter"},  // 0x800008BB
    {3, 0, "insufficient normal indices; ignoring"},  // 0x800008BC
    {3, 0, "insufficient material indices; ignoring"},  // 0x800008BD
    {3, 0, "insufficient texture coordinate indices; ignoring"},  // 0x800008BE
    {9, 0, "too many children in a node; aborting"},  // 0x800008BF
    {9, 0, "too many triangles in a mesh; aborting"},  // 0x800008C0
    {9, 0, "included files too large (limit is 1 GiB in all); aborting"},  // 0x800008C1
};

// Taking the array by reference lets the compiler deduce N, so the row count follows the table
// when a row is added. A plain pointer parameter would lose the size. The result refers to the
// array itself, which is sound because the three tables have static storage; a local array passed
// here would be gone after its function returned.
template <uint32_t N>
constexpr VrmlMessageTable tableOf(const VrmlMessage (&rows)[N]) { return VrmlMessageTable{rows, N}; }
}  // namespace

// Picks the table of one message class and returns it with its row count. The classes differ in
// length (4, 53 and 66 rows), so a row number has to be compared with the count of the very table
// returned: row 60 exists among the errors but not among the warnings. The function itself sees
// only the class and cannot check the row.
VrmlMessageTable vrmlMessageTable(uint32_t classIndex) {
  switch (classIndex) {
    // These rows hold a null text, so a user of the table must test for it before formatting; the
    // rows keep their places so that the codes stay covered.
    case 0: return tableOf(informationRows);
    // Class 1 covers the codes from 0x40000880 to 0x400008B4.
    case 1: return tableOf(warningRows);
    // Any class other than 0 and 1 gets the error table, so the function has a result for every
    // input and a wrong class index shows up as an error text, not as a failure.
    default: return tableOf(errorRows);
  }
}
