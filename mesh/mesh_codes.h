// Every diagnostic the scene-to-mesh conversion raises, each with the case that raises it.
// None carries a text position.
#pragma once
#include "foundation/diagnostics.h"

namespace meshcode {
// Scene walk and appearance.
inline constexpr DiagnosticCode tooManyChildren = 0x400008AEu;       // 501st child of one node
inline constexpr DiagnosticCode duplicateWorldInfo = 0x4000088Cu;    // second title or info
inline constexpr DiagnosticCode textureWithoutUrl = 0x40000888u;     // ImageTexture url empty
inline constexpr DiagnosticCode textureManyUrls = 0x40000889u;       // only the first URL is used
inline constexpr DiagnosticCode textureNotSupported = 0x4000088Au;   // MovieTexture, PixelTexture
inline constexpr DiagnosticCode wrongNodeType = 0x800008A7u;         // field counts as NULL
inline constexpr DiagnosticCode rotationAxisUnusable = 0x800008B2u;  // billboard axis; Z assumed
inline constexpr DiagnosticCode tooManyTriangles = 0x800008C0u;      // a mesh or the scene too big
inline constexpr DiagnosticCode nestingTooDeep = 0x800008B0u;        // grouping deeper than 128
inline constexpr DiagnosticCode tooManyNodes = 0x800008BFu;          // USE grafts past the output limits

// Face sets.
inline constexpr DiagnosticCode faceSetWithoutCoord = 0x4000088Bu;
inline constexpr DiagnosticCode collapsedPolygon = 0x40000892u;
inline constexpr DiagnosticCode insufficientNormalIndices = 0x800008BCu;
inline constexpr DiagnosticCode insufficientColourIndices = 0x800008BDu;
inline constexpr DiagnosticCode insufficientTexCoordIndices = 0x800008BEu;

// Extrusion.
inline constexpr DiagnosticCode crossSectionTooShort = 0x4000089Bu;
inline constexpr DiagnosticCode spineTooShort = 0x4000089Cu;
inline constexpr DiagnosticCode extrusionScaleTooShort = 0x4000089Du;
inline constexpr DiagnosticCode extrusionOrientationTooShort = 0x4000089Eu;
inline constexpr DiagnosticCode extrusionPastConformance = 0x4000089Fu;  // more than 2,500 vertices
inline constexpr DiagnosticCode extrusionTooManyVertices = 0x400008A0u;

// ElevationGrid.
inline constexpr DiagnosticCode gridNegativeDimensions = 0x400008A1u;
inline constexpr DiagnosticCode gridPastConformance = 0x400008A2u;  // more than 16,000 points
inline constexpr DiagnosticCode gridTooManyVertices = 0x400008A3u;
inline constexpr DiagnosticCode gridBadSpacing = 0x400008A4u;
inline constexpr DiagnosticCode gridHeightTooShort = 0x400008A5u;
inline constexpr DiagnosticCode gridHeightTooLong = 0x400008A6u;
inline constexpr DiagnosticCode gridColourTooShort = 0x400008A7u;
inline constexpr DiagnosticCode gridColourTooLong = 0x400008A8u;
inline constexpr DiagnosticCode gridNormalTooShort = 0x400008A9u;
inline constexpr DiagnosticCode gridNormalTooLong = 0x400008AAu;
inline constexpr DiagnosticCode gridTexCoordTooShort = 0x400008ABu;
inline constexpr DiagnosticCode gridTexCoordTooLong = 0x400008ACu;
inline constexpr DiagnosticCode creaseAngleOutOfRange = 0x400008ADu;  // Extrusion and ElevationGrid

// Background.
inline constexpr DiagnosticCode skyAngleTooLong = 0x40000893u;
inline constexpr DiagnosticCode skyAngleInvalid = 0x40000894u;
inline constexpr DiagnosticCode skyColourTooShort = 0x40000895u;
inline constexpr DiagnosticCode skyColourTooLong = 0x40000896u;
inline constexpr DiagnosticCode groundAngleTooLong = 0x40000897u;
inline constexpr DiagnosticCode groundAngleInvalid = 0x40000898u;
inline constexpr DiagnosticCode groundColourTooShort = 0x40000899u;
inline constexpr DiagnosticCode groundColourTooLong = 0x4000089Au;
}  // namespace meshcode
