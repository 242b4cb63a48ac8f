// What the document panes show of a loaded document, as plain data: the node tree of a model
// with its labels, kinds and initial visibility, the textures list texts, and the pages list
// lines of an image. The viewer fills its tree and lists from it and the probe prints it, so
// both show the same.
//
// Labels: control characters show as the Unicode Control Pictures (U+2400 + c, U+2421 for DEL),
// so that line breaks and tabs stay visible; an empty name, or one that cannot be converted,
// shows "(Unnamed)".
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/common/model_record.h"
#include "formats/images/image_model.h"

inline constexpr uint32_t outlineNoNode = 0xFFFFFFFFu;

// Node kinds: a VRML node's own kind; for STL and 3DS the root is a group and every part a shape.
enum : uint32_t { outlineGroup = 0, outlineShape = 1, outlineLevelOfDetail = 2 };

// A zero-terminated UTF-16 text; length in units without the terminator.
struct OutlineText {
  const char16_t* text;
  uint32_t length;
};

struct OutlineNode {
  OutlineText label;
  uint32_t kind;             // outlineGroup, outlineShape, outlineLevelOfDetail
  uint8_t visible;           // the initial visibility: 1 shown, 0 hidden
  uint32_t parent;           // outlineNoNode for the root
  const uint32_t* children;  // node numbers, in their order
  uint32_t childCount;
};

// Node i is the tree item whose parameter is i: node 0 is the root (the VRML scene root, the
// STL or 3DS file), STL node i is solid i - 1, 3DS node i is mesh i - 1, VRML node i is
// MeshScene::nodes[i]. One texture text per VRML texture or 3DS material; none for STL.
struct ModelOutline {
  const OutlineNode* nodes;
  uint32_t nodeCount;  // 0: nothing to show (a scene without nodes, a model of no known kind)
  const OutlineText* textures;
  uint32_t textureCount;
};

// Builds the outline of a loaded model in `arena` (released with it). `path` is the file's
// path, whose file name labels an STL model's root; null shows "(Unnamed)" there. False (with
// "out of memory" to the sink) when the arena is exhausted.
bool buildModelOutline(const ModelRecord* model, const char16_t* path, Arena arena, ModelOutline* outline,
                       DiagnosticSink* sink);

// The picture of a node in the tree's strip of ten 16 × 16 images: 2 to 7, a hidden and a
// visible picture of a group, a shape and a level of detail.
inline uint32_t outlineImageIndex(uint32_t kind, bool visible) {
  return (visible ? 3 : 2) + 2 * (kind <= outlineLevelOfDetail ? kind : outlineGroup);
}

// The pages list line of one page: "<page>: <role name> (<width>x<height>), <pixel format
// name>", for example "0: Page (320x200), 256 colors (8-bit indexed)". Writes it with a
// terminator into `out` (pageLineCapacity units) and returns its length without the terminator.
// Longest line: a 10-digit page number, the longest role and format names, two 10-digit sizes.
inline constexpr uint32_t pageLineCapacity = 128;
uint32_t formatPageLine(uint32_t page, const ImagePageInfo& info, char16_t* out);

// The label rules alone, for texts outside a model. Room a label of a name of `length` bytes
// or UTF-16 units needs: every byte or unit gives at most one unit of the label.
inline constexpr uint32_t unnamedLabelLength = 9;  // "(Unnamed)"
inline uint64_t treeLabelCapacity(uint64_t length) {
  return length > unnamedLabelLength ? length : unnamedLabelLength;
}
// From 8-bit text of a code page (0 = chosen from the bytes as the diagnostics texts choose it:
// UTF-8, Windows-1251 or the ANSI code page). Returns the label's length in units; at most
// `capacity` are written, without a terminator.
uint32_t treeLabelFromBytes(const uint8_t* bytes, uint32_t length, uint32_t codePage, char16_t* out,
                            uint32_t capacity);
// From UTF-16 text.
uint32_t treeLabelFromUtf16(const char16_t* text, uint32_t length, char16_t* out, uint32_t capacity);

// The file's name within a path (after the last '\' or '/').
const char16_t* fileNameOfPath(const char16_t* path);
