// Every code the STL readers and producer identification raise.
#pragma once
#include "foundation/diagnostics.h"

namespace stl_code {
// Errors; the argument is the offset of the trouble from the start of the file.
inline constexpr DiagnosticCode expectedSolid = 0x80000800u;
inline constexpr DiagnosticCode expectedSolidName = 0x80000801u;  // kept for the catalogue
inline constexpr DiagnosticCode expectedFacetOrEndsolid = 0x80000802u;
inline constexpr DiagnosticCode expectedVertex = 0x80000803u;
inline constexpr DiagnosticCode expectedNumber = 0x80000804u;
inline constexpr DiagnosticCode expectedEndloop = 0x80000805u;
inline constexpr DiagnosticCode expectedEndfacet = 0x80000806u;
inline constexpr DiagnosticCode truncatedTriangleCount = 0x80000807u;  // binary file shorter than 84 bytes
inline constexpr DiagnosticCode truncatedTriangles = 0x80000808u;
// Warnings.
inline constexpr DiagnosticCode archicadUnknownUnit = 0x40000800u;
inline constexpr DiagnosticCode archicadUnknownScale = 0x40000801u;
inline constexpr DiagnosticCode missingEndsolidName = 0x40000802u;
inline constexpr DiagnosticCode endSolidWithBlank = 0x40000803u;
inline constexpr DiagnosticCode unexpectedEnd = 0x40000804u;
inline constexpr DiagnosticCode unknownUnit = 0x40000805u;
inline constexpr DiagnosticCode unknownUpAxis = 0x40000806u;
// Notices: the producer name (zero-terminated 8-bit text), a detail or date (CodedText*),
// a path or part name (CodedText*).
inline constexpr DiagnosticCode writtenBy = 0x10000800u;
inline constexpr DiagnosticCode writtenDetail = 0x10000801u;
inline constexpr DiagnosticCode writtenTo = 0x10000802u;
}  // namespace stl_code
