/*
 * Turns a loaded model into a tree of labelled nodes plus a list of texture labels, and formats
 * the text line of an image page. buildModelOutline clears the result and chooses a builder by
 * model kind; STL and 3DS get a flat tree from fileTree, a VRML scene keeps its own hierarchy.
 * Names pass through the treeLabel functions, which replace empty names and control characters.
 * Nodes, child lists and labels live in the caller's arena, so the outline is valid only as long
 * as that arena. A result counts only when the builder returned true.
 */
#include "loading/outline.h"

#include "formats/3ds/model3ds_parts.h"
#include "formats/stl/stl_summary.h"
#include "foundation/platform.h"
#include "loading/formatting_sink.h"
#include "mesh/mesh_scene.h"
#include "mesh/scene_builder.h"

namespace {
// writeUnnamed copies by unnamedLabelLength and not up to the terminator, so that constant and
// this text must change together.
constexpr char16_t unnamed[] = u"(Unnamed)";
// Unicode pictures the codes 0x00 to 0x1F from here on in the same order, so adding the code gives
// the picture: a tab, 0x09, becomes 0x2409.
constexpr char16_t controlPictures = 0x2400;
// Delete (0x7F) needs its own constant, because its picture does not lie at 0x2400 + 0x7F.
constexpr char16_t deletePicture = 0x2421;

// Cuts the text when the capacity is smaller, and writes no terminator: a capacity of 4 gives
// "(Unn".
uint32_t writeUnnamed(char16_t* out, uint32_t capacity) {
  uint32_t n = capacity < unnamedLabelLength ? capacity : unnamedLabelLength;
  for (uint32_t i = 0; i < n; ++i) out[i] = unnamed[i];
  return n;
}

// Replaces one unit by one unit, so the length stays the same. An embedded zero becomes 0x2400 and
// can no longer end the label early.
void showControlCharacters(char16_t* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] < 0x20) text[i] = char16_t(controlPictures + text[i]);
    else if (text[i] == 0x7F) text[i] = deletePicture;
  }
}

// Texts longer than 32 bits of bytes are cut there (no file name or node name comes near it).
uint32_t clampedLength(uint64_t length) { return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(length); }

// A label of 8-bit text in the arena, zero-terminated.
bool labelFromBytes(const uint8_t* bytes, uint32_t length, uint32_t codePage, Arena arena, OutlineText* label,
                    DiagnosticSink* sink) {
  // A null pointer counts as an empty name, whatever length came with it.
  if (!bytes) length = 0;
  uint64_t capacity = treeLabelCapacity(length);
  // The extra unit is for the terminator, which the conversion does not write.
  char16_t* text = allocateOf<char16_t>(arena, capacity + 1, sink);
  if (!text) return false;
  uint32_t n = treeLabelFromBytes(bytes, length, codePage, text, uint32_t(capacity));
  text[n] = 0;
  *label = OutlineText{text, n};
  return true;
}

bool labelFromCoded(CodedText name, Arena arena, OutlineText* label, DiagnosticSink* sink) {
  return labelFromBytes(name.bytes, name.length, name.codePage, arena, label, sink);
}

// The scene's code page 0 (VRML 1.0) is the system ANSI code page.
uint32_t codePageOf(const MeshScene* scene) { return scene->codePage ? scene->codePage : platformAnsiCodePage(); }

// The title, else the DEF name, else the information text.
MeshString nodeName(const MeshNode* node) {
  if (node->title.length) return node->title;
  if (node->name.length) return node->name;
  // May be empty too; the label then becomes "(Unnamed)".
  return node->info;
}

bool labelFromMeshString(MeshString text, uint32_t codePage, Arena arena, OutlineText* label, DiagnosticSink* sink) {
  return labelFromBytes(reinterpret_cast<const uint8_t*>(text.bytes), clampedLength(text.length), codePage, arena,
                        label, sink);
}

// Nodes with every field empty; the caller fills labels, kinds and links.
OutlineNode* allocateNodes(uint32_t count, Arena arena, DiagnosticSink* sink) {
  OutlineNode* nodes = allocateOf<OutlineNode>(arena, count, sink);
  // The parent starts as outlineNoNode, which sceneOutline later reads as "not linked yet".
  if (nodes)
    for (uint32_t i = 0; i < count; ++i) nodes[i] = OutlineNode{{u"", 0}, outlineGroup, 1, outlineNoNode, nullptr, 0};
  return nodes;
}

// A file root (node 0, a group) over `partCount` parts (nodes 1 …, shapes), every node visible.
OutlineNode* fileTree(uint32_t partCount, Arena arena, DiagnosticSink* sink) {
  if (partCount == 0xFFFFFFFFu) {  // the root would make the node count overflow 32 bits
    fail(sink, diag::outOfMemory);
    return nullptr;
  }
  OutlineNode* nodes = allocateNodes(partCount + 1, arena, sink);
  // A file without parts still asks for one element, so the request is never for zero.
  uint32_t* children = allocateOf<uint32_t>(arena, partCount ? partCount : 1, sink);
  if (!nodes || !children) return nullptr;
  for (uint32_t part = 0; part < partCount; ++part) {
    // Node 0 is the root, so part p is node p + 1: three parts give the child list 1, 2, 3.
    children[part] = part + 1;
    nodes[part + 1].kind = outlineShape;
    nodes[part + 1].parent = 0;
  }
  nodes[0].children = children;
  nodes[0].childCount = partCount;
  return nodes;
}

bool stlOutline(const StlModel* stl, const char16_t* path, Arena arena, ModelOutline* outline, DiagnosticSink* sink) {
  StlCounts counts = countStlModel(stl);
  OutlineNode* nodes = fileTree(counts.parts, arena, sink);
  if (!nodes) return false;
  // Without a path the name is empty and the root shows as "(Unnamed)".
  const char16_t* name = path ? fileNameOfPath(path) : u"";
  uint32_t length = 0;
  while (name[length] && length < 0xFFFFFFFFu - unnamedLabelLength) ++length;
  char16_t* root = allocateOf<char16_t>(arena, treeLabelCapacity(length) + 1, sink);
  if (!root) return false;
  uint32_t n = treeLabelFromUtf16(name, length, root, uint32_t(treeLabelCapacity(length)));
  root[n] = 0;
  nodes[0].label = OutlineText{root, n};
  // stlNodeName gets part + 1, the same number as the part's node.
  for (uint32_t part = 0; part < counts.parts; ++part)
    if (!labelFromCoded(stlNodeName(stl, part + 1), arena, &nodes[part + 1].label, sink)) return false;
  outline->nodes = nodes;
  outline->nodeCount = counts.parts + 1;
  return true;
}

bool outline3ds(const Model3ds& model, Arena arena, ModelOutline* outline, DiagnosticSink* sink) {
  uint32_t parts = model3dsPartCount(model);
  OutlineNode* nodes = fileTree(parts, arena, sink);
  if (!nodes) return false;
  // The root has no name of its own: it shows as an empty name does.
  if (!labelFromBytes(nullptr, 0, 0, arena, &nodes[0].label, sink)) return false;
  for (uint32_t part = 0; part < parts; ++part) {
    // Starts empty for each part, so a name from the part before cannot carry over.
    CodedText name{};
    model3dsNodeLabel(model, part + 1, &name);
    if (!labelFromCoded(name, arena, &nodes[part + 1].label, sink)) return false;
  }
  uint32_t textureCount = model3dsTextureCount(model);
  OutlineText* textures = allocateOf<OutlineText>(arena, textureCount ? textureCount : 1, sink);
  if (!textures) return false;
  for (uint32_t texture = 0; texture < textureCount; ++texture)
    if (!labelFromCoded(model3dsTextureReference(model, texture), arena, &textures[texture], sink)) return false;
  outline->nodes = nodes;
  outline->nodeCount = parts + 1;
  outline->textures = textures;
  outline->textureCount = textureCount;
  return true;
}

// The scene's nodes are in pre-order with the root first; a child is linked to its parent only
// when it is the scene's node of its own index, so every node has at most one parent.
bool sceneOutline(const MeshScene* scene, Arena arena, ModelOutline* outline, DiagnosticSink* sink) {
  uint32_t count = scene->nodeCount;
  // An empty scene is a success and leaves the outline empty.
  if (count == 0 || !scene->nodes) return true;
  OutlineNode* nodes = allocateNodes(count, arena, sink);
  // One array serves all nodes: each node is linked at most once, so `count` entries are enough.
  uint32_t* children = allocateOf<uint32_t>(arena, count, sink);
  if (!nodes || !children) return false;
  uint32_t codePage = codePageOf(scene);
  uint32_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MeshNode* node = scene->nodes[i];
    OutlineNode& out = nodes[i];
    // Kinds are copied by number, so the scene's and the outline's kinds must keep the same
    // values; a higher kind shows as a group.
    out.kind = node->kind <= outlineLevelOfDetail ? node->kind : outlineGroup;
    out.visible = node->visible ? 1 : 0;
    if (!labelFromMeshString(nodeName(node), codePage, arena, &out.label, sink)) return false;
    // All children of node i are appended before node i + 1 starts, so each list is one unbroken
    // slice. If the root has children 1 and 4, and node 1 has 2 and 3, the array is 1, 4, 2, 3 and
    // node 1's slice starts at 2.
    out.children = children + used;
    for (uint32_t c = 0, n = childCount(node); c < n; ++c) {
      const MeshNode* child = childAt(node, c);
      uint32_t index = child ? child->index : outlineNoNode;
      // Skips the root, an index out of range, a node that is not the scene's own at that index,
      // and a node already linked. A node shared by two parents stays with the first.
      if (index == 0 || index >= count || scene->nodes[index] != child || nodes[index].parent != outlineNoNode ||
          used == count)
        continue;
      nodes[index].parent = i;
      children[used++] = index;
      ++out.childCount;
    }
  }
  outline->nodes = nodes;
  outline->nodeCount = count;

  OutlineText* textures = allocateOf<OutlineText>(arena, scene->textureCount ? scene->textureCount : 1, sink);
  if (!textures) return false;
  for (uint32_t t = 0; t < scene->textureCount; ++t) {
    const MeshTexture& texture = scene->textures[t];
    // A texture of another kind gets an empty name but keeps its entry, so label t still belongs
    // to scene texture t.
    MeshString url = texture.kind == meshTextureImageFile ? texture.url : MeshString{nullptr, 0};
    if (!labelFromMeshString(url, codePage, arena, &textures[t], sink)) return false;
  }
  outline->textures = textures;
  outline->textureCount = scene->textureCount;
  return true;
}

// Appends to a buffer of pageLineCapacity units and silently drops what does not fit, keeping one
// unit free for the terminator that formatPageLine writes.
struct LineWriter {
  char16_t* out;
  uint32_t length = 0;

  // Widening through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
  // signed.
  void text(const char* s) {
    while (*s && length + 1 < pageLineCapacity) out[length++] = char16_t(uint8_t(*s++));
  }
  void number(uint32_t value) {
    // Ten digits hold the largest value, 4294967295.
    char digits[10];
    uint32_t count = 0;
    // Digits come out lowest first and are then written backwards: 640 is stored as 0, 4, 6. The
    // test at the end makes zero print as "0".
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    while (count && length + 1 < pageLineCapacity) out[length++] = char16_t(digits[--count]);
  }
};

}  // namespace

bool buildModelOutline(const ModelRecord* model, const char16_t* path, Arena arena, ModelOutline* outline,
                       DiagnosticSink* sink) {
  *outline = ModelOutline{nullptr, 0, nullptr, 0};
  // A record without its model data, or of a kind without an outline, succeeds with an empty
  // outline.
  switch (model->kind) {
    case model_kind::vrml1:
    case model_kind::vrml2: return !model->scene || sceneOutline(model->scene, arena, outline, sink);
    case model_kind::asciiStl:
    case model_kind::binaryStl: return !model->stl || stlOutline(model->stl, path, arena, outline, sink);
    case model_kind::model3ds: return !model->model3ds || outline3ds(*model->model3ds, arena, outline, sink);
    default: return true;
  }
}

uint32_t formatPageLine(uint32_t page, const ImagePageInfo& info, char16_t* out) {
  LineWriter line{out};
  line.number(page);
  line.text(": ");
  line.text(pageRoleName(info.role));
  line.text(" (");
  line.number(info.width);
  line.text("x");
  line.number(info.height);
  line.text("), ");
  line.text(pixelFormatName(info.pixelFormat));
  out[line.length] = 0;
  return line.length;
}

uint32_t treeLabelFromBytes(const uint8_t* bytes, uint32_t length, uint32_t codePage, char16_t* out,
                            uint32_t capacity) {
  if (length == 0) return writeUnnamed(out, capacity);
  // Code page 0 means unknown here, so it is detected from the name's own bytes.
  if (codePage == 0) codePage = detectCodePage(bytes, length);
  uint32_t n = platformMultiByteToWide(codePage, reinterpret_cast<const char*>(bytes), length, out, capacity);
  // A conversion that yields nothing is shown like an empty name.
  if (n == 0) return writeUnnamed(out, capacity);
  showControlCharacters(out, n);
  return n;
}

// Cuts the text at `capacity` and writes no terminator; the caller adds it at the returned length.
uint32_t treeLabelFromUtf16(const char16_t* text, uint32_t length, char16_t* out, uint32_t capacity) {
  if (length == 0) return writeUnnamed(out, capacity);
  uint32_t n = length < capacity ? length : capacity;
  for (uint32_t i = 0; i < n; ++i) out[i] = text[i];
  showControlCharacters(out, n);
  return n;
}

// Returns a pointer into `path`, not a copy. Both separators count, so "parts/a\b.stl" gives
// "b.stl"; a path that ends in a separator gives an empty name.
const char16_t* fileNameOfPath(const char16_t* path) {
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  return name;
}
