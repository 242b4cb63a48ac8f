// Every diagnostic code that the VRML readers raise (family 0x8, numbers 0x80-0xFF).
// Codes marked "position" take a pointer into the text as argument (shown as a line number).
#pragma once
#include "foundation/diagnostics.h"

namespace vrml_code {
// Notices of the producer identification.
inline constexpr DiagnosticCode writtenBy = 0x10000880u;       // zero-terminated 8-bit text
inline constexpr DiagnosticCode writtenDetail = 0x10000881u;   // CodedText*
inline constexpr DiagnosticCode storedAt = 0x10000882u;        // CodedText*
inline constexpr DiagnosticCode exportedFrom = 0x10000883u;    // CodedText*

// Warnings.
inline constexpr DiagnosticCode cannotFindExternProto = 0x4000088Du;
inline constexpr DiagnosticCode protoHasSeveralNodes = 0x4000088Eu;
inline constexpr DiagnosticCode invalidVector = 0x4000088Fu;
inline constexpr DiagnosticCode invalidColor = 0x40000890u;
inline constexpr DiagnosticCode colorTooBright = 0x40000891u;

// VRML 1.0 lexical and value errors (no position).
inline constexpr DiagnosticCode v1UnexpectedEnd = 0x80000880u;
inline constexpr DiagnosticCode v1NodeNameStartsWithDigit = 0x80000882u;
inline constexpr DiagnosticCode v1ControlCharacterInName = 0x80000883u;   // loading anyway
inline constexpr DiagnosticCode v1PunctuationInName = 0x80000884u;        // loading anyway
inline constexpr DiagnosticCode v1FieldNameNotLowercase = 0x80000885u;
inline constexpr DiagnosticCode v1NodeTypeNotUppercase = 0x80000886u;
inline constexpr DiagnosticCode v1MissingNumber = 0x80000888u;
inline constexpr DiagnosticCode v1MissingString = 0x80000889u;
inline constexpr DiagnosticCode v1BadBoolean = 0x80000890u;
inline constexpr DiagnosticCode v1BitMaskTooLong = 0x80000892u;
inline constexpr DiagnosticCode tooManyCustomFields = 0x80000893u;

// VRML 2.0 errors.
inline constexpr DiagnosticCode unexpectedEnd = 0x80000896u;
inline constexpr DiagnosticCode invalidStringLiteral = 0x80000897u;    // position
inline constexpr DiagnosticCode identifierTooLong = 0x80000898u;       // position
inline constexpr DiagnosticCode whitespaceTooLong = 0x80000899u;       // position
inline constexpr DiagnosticCode missingFieldRole = 0x8000089Au;        // position
inline constexpr DiagnosticCode missingFieldType = 0x8000089Bu;        // position
inline constexpr DiagnosticCode missingName = 0x8000089Cu;             // position
inline constexpr DiagnosticCode nameStartsWithDigit = 0x8000089Du;     // position; loading anyway
inline constexpr DiagnosticCode nameTooLong = 0x8000089Eu;             // position; loading anyway
inline constexpr DiagnosticCode missingOpenBrace = 0x8000089Fu;        // position
inline constexpr DiagnosticCode missingBoolean = 0x800008A0u;          // position
inline constexpr DiagnosticCode missingInteger = 0x800008A1u;          // position
inline constexpr DiagnosticCode missingFloat = 0x800008A2u;            // position
inline constexpr DiagnosticCode missingString = 0x800008A3u;           // position
inline constexpr DiagnosticCode missingRouteTo = 0x800008A4u;          // position
inline constexpr DiagnosticCode missingStatement = 0x800008A5u;        // position
inline constexpr DiagnosticCode missingPrototype = 0x800008A6u;        // position
inline constexpr DiagnosticCode axisNotNormalized = 0x800008A8u;       // loading anyway
inline constexpr DiagnosticCode scriptExposedField = 0x800008A9u;      // position; ignoring
inline constexpr DiagnosticCode fieldNotFound = 0x800008AAu;           // position
inline constexpr DiagnosticCode fieldGivenTwice = 0x800008ABu;         // position; ignoring
inline constexpr DiagnosticCode isOutsidePrototype = 0x800008ACu;      // position
inline constexpr DiagnosticCode isParameterNotFound = 0x800008ADu;     // position
inline constexpr DiagnosticCode isParameterMismatch = 0x800008AEu;     // position
inline constexpr DiagnosticCode emptyPrototype = 0x800008AFu;

// Errors of both dialects.
inline constexpr DiagnosticCode nestingTooDeep = 0x800008B0u;
inline constexpr DiagnosticCode useWithoutDef = 0x800008B1u;           // position (VRML 2.0)
inline constexpr DiagnosticCode rotationAxisInvalid = 0x800008B2u;     // loading anyway
inline constexpr DiagnosticCode rotationAngleInfinite = 0x800008B3u;   // loading anyway
inline constexpr DiagnosticCode arrayTooLong = 0x800008B4u;
inline constexpr DiagnosticCode imageWidthInvalid = 0x800008B5u;
inline constexpr DiagnosticCode imageHeightInvalid = 0x800008B6u;
inline constexpr DiagnosticCode imageComponentsInvalid = 0x800008B7u;
inline constexpr DiagnosticCode tooManyChildren = 0x800008BFu;

// Included files (Inline, WWWInline); the warnings take the URL as a CodedText* whose bytes
// lie in the including text.
inline constexpr DiagnosticCode inlineNotRelative = 0x400008AFu;   // absolute, UNC, drive, stream or remote
inline constexpr DiagnosticCode inlineNotFound = 0x400008B0u;
inline constexpr DiagnosticCode inlineUnreadable = 0x400008B1u;    // any other reason it cannot be mapped
inline constexpr DiagnosticCode inlineCycle = 0x400008B2u;         // a file already being included above
inline constexpr DiagnosticCode inlineTooDeep = 0x400008B3u;       // past the depth limit
inline constexpr DiagnosticCode inlineOtherDialect = 0x400008B4u;  // not a file of the including VRML version
inline constexpr DiagnosticCode inlinesTooLarge = 0x800008C1u;     // the texts of all included files pass their budget
}  // namespace vrml_code

// Nested node bodies allowed along any path (PROTO bodies count as one level each); the
// expansion holds expanded graphs to the same depth.
inline constexpr uint32_t vrmlNestingLimit = 128;
// Most elements an MF list holds ("array too long (limit is 2^31)" past it): one less than
// 2^31, so that every count fits the signed 32-bit count of a field slot.
inline constexpr uint64_t vrmlArrayLimit = (uint64_t(1) << 31) - 1;
