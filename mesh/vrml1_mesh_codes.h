// Every diagnostic the VRML 1.0 scene-to-mesh conversion raises itself (the face-set and
// primitive builders add theirs from mesh_codes.h). None carries a text position.
#pragma once
#include "foundation/diagnostics.h"

namespace vrml1_mesh_code {
inline constexpr DiagnosticCode openInventorExtension = 0x40000880u;  // Separator caching fields, extension nodes
inline constexpr DiagnosticCode live3dExtension = 0x40000881u;        // BackgroundColor, BackgroundImage
inline constexpr DiagnosticCode vrwebExtension = 0x40000882u;         // LightModel
inline constexpr DiagnosticCode matrixLastColumn = 0x40000883u;       // MatrixTransform not affine
inline constexpr DiagnosticCode switchMinusThree = 0x40000884u;       // whichChild -3: all visible
inline constexpr DiagnosticCode duplicateBackgroundColor = 0x40000885u;
inline constexpr DiagnosticCode badWrapS = 0x40000886u;               // REPEAT assumed
inline constexpr DiagnosticCode badWrapT = 0x40000887u;
inline constexpr DiagnosticCode badSwitchChoice = 0x8000088Du;        // no child visible
inline constexpr DiagnosticCode badVertexOrdering = 0x8000088Eu;      // counter-clockwise assumed
inline constexpr DiagnosticCode badShapeType = 0x8000088Fu;           // not solid assumed
inline constexpr DiagnosticCode badBinding = 0x80000891u;             // the conversion fails
inline constexpr DiagnosticCode badCylinderParts = 0x80000894u;       // the word adds no part
inline constexpr DiagnosticCode badConeParts = 0x80000895u;
inline constexpr DiagnosticCode normalsSeemPerVertexIndexed = 0x800008B8u;
inline constexpr DiagnosticCode normalsSeemPerVertex = 0x800008B9u;
inline constexpr DiagnosticCode materialsSeemPerVertexIndexed = 0x800008BAu;
inline constexpr DiagnosticCode materialsSeemPerVertex = 0x800008BBu;
inline constexpr DiagnosticCode nestingTooDeep = 0x800008B0u;         // a path through USE grafts too deep
inline constexpr DiagnosticCode tooManyNodes = 0x800008BFu;           // USE grafts past the output limits
}  // namespace vrml1_mesh_code
