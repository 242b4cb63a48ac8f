/*
 * Parses VRML 1.0 text by recursive descent into a tree of nodes in the arena. readItem looks at
 * the first letter: capitals lead to DEF, USE or a node, small letters to a field of the enclosing
 * node. readNode and readItem call each other for nested nodes, while one Parser carries the
 * cursor, the depth and the named nodes through the whole run. A false result means the parse is
 * over, and it is passed straight up without undoing anything.
 */
#include "formats/vrml/vrml1_parser.h"

#include "formats/vrml/vrml1_codes.h"
#include "formats/vrml/vrml1_node_table.h"
#include "formats/vrml/vrml1_reader.h"
#include "formats/vrml/vrml_codes.h"

namespace {
// Keeps a node's child count well within the 32 bits finishChildren stores it in.
inline constexpr uint64_t childLimit = uint64_t(1) << 31;

bool isBlank(uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
bool isLineEnd(uint8_t b) { return b >= 0x0A && b <= 0x0D; }

// One entry of a "fields" declaration list.
#pragma pack(push, 1)
struct FieldDeclaration {
  uint8_t type;
  TextSlice name;
};
#pragma pack(pop)
static_assert(sizeof(FieldDeclaration) == 17);

struct Parser {
  VrmlV1Reader reader;
  // Nodes currently open. It is lowered only when a node closes properly, as any failure ends the
  // parse.
  uint32_t depth;
  // The DEF list, with an open-addressing index over it (entry number + 1, 0 = free) so that
  // files with many names stay linear.
  GrowArray defs;
  uint32_t* defIndex;
  uint64_t defIndexSize;  // a power of two, at least twice the entries
  const char* textStart;
  uint64_t textBytes;
  uint32_t lastProgress;
};

DiagnosticSink* sinkOf(Parser* p) { return p->reader.sink; }
Arena arenaOf(Parser* p) { return p->reader.arena; }

// Mixes in one byte at a time, wrapping modulo 2^64. The value only chooses a starting position in
// the index, and defPosition compares the names themselves.
uint64_t hashName(TextSlice name) {
  uint64_t h = 14695981039346656037ull;
  for (uint64_t i = 0; i < name.length; ++i) h = (h ^ uint8_t(name.bytes[i])) * 1099511628211ull;
  return h;
}

VrmlV1DefEntry* defEntry(Parser* p, uint32_t number) {
  return reinterpret_cast<VrmlV1DefEntry*>(p->defs.data + sizeof(VrmlV1DefEntry) * uint64_t(number));
}
uint32_t defCount(const Parser* p) { return uint32_t(p->defs.usedBytes / sizeof(VrmlV1DefEntry)); }

// The index position holding `name`, or the free position where it would go.
uint64_t defPosition(Parser* p, TextSlice name) {
  // Turns a hash into a position with a mask, which needs a power-of-two size. The index must
  // already exist, and the search ends because at least half of its positions are free.
  uint64_t mask = p->defIndexSize - 1;
  for (uint64_t at = hashName(name) & mask;; at = (at + 1) & mask) {
    uint32_t held = p->defIndex[at];
    if (!held) return at;
    TextSlice other = defEntry(p, held - 1)->name;
    if (other.length == name.length && byteCompare(other.bytes, name.bytes, name.length) == 0) return at;
  }
}

VrmlV1Node* findDef(Parser* p, TextSlice name) {
  // Before the first DEF there is no index to search.
  if (!p->defIndexSize) return nullptr;
  uint32_t held = p->defIndex[defPosition(p, name)];
  return held ? defEntry(p, held - 1)->node : nullptr;
}

bool growDefIndex(Parser* p) {
  uint64_t size = p->defIndexSize ? p->defIndexSize * 2 : 64;
  uint32_t* index = allocateOf<uint32_t>(arenaOf(p), size, sinkOf(p));
  if (!index) return false;
  byteFill(index, 0, size * 4);
  p->defIndex = index;
  p->defIndexSize = size;
  // A new size means new positions, so every entry is placed again; the old index is simply left
  // behind in the arena.
  for (uint32_t i = 0; i < defCount(p); ++i) p->defIndex[defPosition(p, defEntry(p, i)->name)] = i + 1;
  return true;
}

// A DEF of an existing name rebinds it; otherwise a new entry is appended.
bool bindDef(Parser* p, TextSlice name, VrmlV1Node* node) {
  // Grown before the position is looked up, because growing would make that position stale. At
  // size 64 the 32nd name still fits, and the 33rd needs 66 and doubles the index to 128.
  if ((uint64_t(defCount(p)) + 1) * 2 > p->defIndexSize && !growDefIndex(p)) return false;
  uint64_t at = defPosition(p, name);
  if (p->defIndex[at]) {
    // Later USEs get the new node; earlier ones already hold a pointer to the old node and keep
    // it.
    defEntry(p, p->defIndex[at] - 1)->node = node;
    return true;
  }
  VrmlV1DefEntry entry{name, node};
  if (!growArrayAppend(&p->defs, &entry, sizeof entry, arenaOf(p), sinkOf(p))) return false;
  // After the append the count is the entry number plus one, just what the index stores.
  p->defIndex[at] = defCount(p);
  return true;
}

// Stores only the pointer, so a node named by USE is shared between its parents and not copied.
bool appendChild(Parser* p, GrowArray* children, VrmlV1Node* child) {
  if (children->usedBytes / 8 >= childLimit) return fail(sinkOf(p), vrml_code::tooManyChildren);
  return growArrayAppend(children, &child, 8, arenaOf(p), sinkOf(p));
}

bool finishChildren(Parser* p, VrmlV1Node* node, GrowArray* children) {
  void* data;
  uint32_t count;
  if (!growArrayFinish(children, 8, &data, &count, arenaOf(p), sinkOf(p))) return false;
  node->children = static_cast<VrmlV1Node**>(data);
  node->childCount = count;
  return true;
}

// Progress in thousandths of the text, reported when it moves; a stop answer ends the parse.
bool noteProgress(Parser* p) {
  if (!p->reader.sink || !p->textBytes) return true;
  // Multiplied in 64 bits before dividing, so that small steps are not lost: 500 bytes of 2000
  // give 250.
  uint32_t now = uint32_t(uint64_t(p->reader.cursor - p->textStart) * 1000 / p->textBytes);
  if (now <= p->lastProgress) return true;
  p->lastProgress = now;
  return reportProgress(p->reader.sink, now);
}

VrmlV1FieldSlot* unsetSlots(Parser* p, uint32_t count) {
  // Null means either no fields or a failed allocation; callers tell them apart by the count.
  if (!count) return nullptr;
  VrmlV1FieldSlot* slots = allocateOf<VrmlV1FieldSlot>(arenaOf(p), count, sinkOf(p));
  if (!slots) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // A count of -1 marks a field the file has not set.
    slots[i].count = -1;
    byteFill(slots[i].value, 0, sizeof slots[i].value);
  }
  return slots;
}

// Called by v1ReadList for each element; reads a type word and then a field name, and refuses an
// unknown type.
bool readDeclaration(VrmlV1Reader* reader, void* element, const void*) {
  TextSlice word, name;
  if (!v1SkipBlanksBeforeToken(reader) || !v1ReadWord(reader, &word)) return false;
  int type = lookupVrmlV1FieldType(word.bytes, word.length);
  if (type < 0) return fail(reader->sink, vrml1_code::invalidFieldType);
  if (!v1ReadFieldName(reader, &name)) return false;
  FieldDeclaration declaration{uint8_t(type), name};
  byteCopy(element, &declaration, sizeof declaration);
  return true;
}

// A custom node's "fields" list; dropped when the node already has a descriptor.
bool readFieldDeclarations(Parser* p, VrmlV1Node* node) {
  void* elements;
  uint32_t count;
  if (!v1ReadList(&p->reader, sizeof(FieldDeclaration), readDeclaration, nullptr, vrmlArrayLimit, &elements, &count))
    return false;
  if (count > vrmlV1CustomFieldLimit) return fail(sinkOf(p), vrml_code::tooManyCustomFields);
  // The list had to be read anyway to bring the cursor behind it.
  if (node->descriptor) return true;
  const FieldDeclaration* declarations = static_cast<const FieldDeclaration*>(elements);
  // Sized as lookupVrmlV1Field walks it: names of 3 and 4 letters need 4 + 8 bytes plus the
  // closing 4, so 16.
  uint64_t nameBytes = 4;
  for (uint32_t i = 0; i < count; ++i) nameBytes += paddedNameBytes(declarations[i].name.length);
  char* names = allocateOf<char>(arenaOf(p), nameBytes, sinkOf(p));
  // At least one byte is requested, so an empty list does not depend on a zero-size allocation.
  uint8_t* types = allocateOf<uint8_t>(arenaOf(p), count ? count : 1, sinkOf(p));
  VrmlV1NodeDescriptor* descriptor = allocateOf<VrmlV1NodeDescriptor>(arenaOf(p), 1, sinkOf(p));
  if (!names || !types || !descriptor) return false;
  // These zeros become the terminators and the padding behind each name.
  byteFill(names, 0, nameBytes);
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TextSlice name = declarations[i].name;
    byteCopy(names + at, name.bytes, name.length);
    at += paddedNameBytes(name.length);
    types[i] = declarations[i].type;
  }
  *descriptor = VrmlV1NodeDescriptor{names, types, uint8_t(count)};
  VrmlV1FieldSlot* slots = unsetSlots(p, count);
  if (count && !slots) return false;
  // Attached only after every allocation has succeeded, so the node never has a descriptor without
  // its slots.
  node->descriptor = descriptor;
  node->slots = slots;
  node->fieldCount = uint8_t(count);
  return true;
}

bool readField(Parser* p, VrmlV1Node* node, const GrowArray* children) {
  VrmlV1Reader* r = &p->reader;
  if (children->usedBytes && !warn(sinkOf(p), vrml1_code::fieldAfterChildren)) return false;
  TextSlice name;
  if (!v1ReadFieldName(r, &name)) return false;
  // Handled before the descriptor is needed, since for a custom node this list is what creates it.
  if (name.length == 6 && byteCompare(name.bytes, "fields", 6) == 0) return readFieldDeclarations(p, node);
  if (!node->descriptor) return fail(sinkOf(p), vrml1_code::missingFieldsKeyword);
  int index = node->descriptor->fieldCount ? lookupVrmlV1Field(node->descriptor, name.bytes, name.length) : -1;
  if (index < 0 || index >= node->fieldCount) return fail(sinkOf(p), vrml1_code::missingDefinition);
  if (!v1SkipBlanksBeforeToken(r)) return false;
  // A "~" in place of a value leaves the slot as it was.
  if (*r->cursor == '~') {
    ++r->cursor;
    return true;
  }
  uint8_t value[16] = {};
  int32_t count = 0;
  if (!v1ReadFieldValue(r, VrmlV1FieldType(node->descriptor->types[index]), value, &count)) return false;
  v1SkipBlanks(r);
  if (r->cursor < r->end && *r->cursor == '~') {
    ++r->cursor;
    // The complement marks a value followed by "~" and can be undone by a second one: 3 becomes
    // -4, and ~-4 is 3 again.
    count = ~count;
  }
  // Written only after the whole value was read; a field given twice keeps the last one.
  VrmlV1FieldSlot* slot = &node->slots[index];
  slot->count = count;
  byteCopy(slot->value, value, sizeof value);
  return true;
}

bool readItem(Parser* p, VrmlV1Node* parent, GrowArray* children);

bool readNode(Parser* p, GrowArray* parentChildren, VrmlV1Node** made) {
  VrmlV1Reader* r = &p->reader;
  TextSlice typeName;
  if (!v1ReadNodeTypeName(r, &typeName)) return false;
  // Bounds the recursion, since each nested node uses more of the call stack.
  if (++p->depth >= vrmlV1NestingLimit) return fail(sinkOf(p), vrml_code::nestingTooDeep);
  VrmlV1Node* node = allocateOf<VrmlV1Node>(arenaOf(p), 1, sinkOf(p));
  if (!node) return false;
  *node = VrmlV1Node{};
  node->type = lookupVrmlV1NodeType(typeName.bytes, typeName.length);
  // A custom node keeps a null descriptor until its "fields" list arrives, and readField refuses
  // other fields before that.
  if (node->type != vrmlV1CustomNode) {
    node->descriptor = &vrmlV1Descriptors[node->type];
    node->fieldCount = node->descriptor->fieldCount;
    node->slots = unsetSlots(p, node->fieldCount);
    if (node->fieldCount && !node->slots) return false;
  }
  // Linked to its parent before its body is read; a later failure makes parseVrml1 return false,
  // so a half-read node is not handed out in the scene.
  if (!appendChild(p, parentChildren, node)) return false;
  if (!v1SkipBlanksBeforeToken(r)) return false;
  if (*r->cursor != '{') return fail(sinkOf(p), vrml1_code::missingOpenBrace);
  ++r->cursor;
  GrowArray children{};
  for (;;) {
    if (!v1SkipBlanksBeforeToken(r)) return false;
    if (*r->cursor == '}') break;
    if (!readItem(p, node, &children)) return false;
  }
  ++r->cursor;
  if (!finishChildren(p, node, &children)) return false;
  --p->depth;
  if (made) *made = node;
  return noteProgress(p);
}

// "DEF" or "USE" followed by white space or a comment (and something after it).
bool startsKeyword(const VrmlV1Reader* r, const char* keyword) {
  // Three letters, a separator and one more byte; this also guards the read of the fourth byte. A
  // type such as "DEFoo" is no keyword.
  if (r->end - r->cursor < 5) return false;
  uint8_t fourth = uint8_t(r->cursor[3]);
  return (isBlank(fourth) || fourth == '#') && byteCompare(r->cursor, keyword, 3) == 0;
}

bool readItem(Parser* p, VrmlV1Node* parent, GrowArray* children) {
  VrmlV1Reader* r = &p->reader;
  if (!v1SkipBlanksBeforeToken(r)) return false;
  char first = *r->cursor;
  if (first >= 'A' && first <= 'Z') {
    if (startsKeyword(r, "DEF")) {
      r->cursor += 3;
      TextSlice name;
      VrmlV1Node* node = nullptr;
      if (!v1ReadDefName(r, &name) || !readNode(p, children, &node)) return false;
      node->defName = name;
      // Bound only after the body is complete, so a USE inside the node cannot refer to the node
      // itself and the tree gets no cycles.
      return bindDef(p, name, node);
    }
    if (startsKeyword(r, "USE")) {
      r->cursor += 3;
      TextSlice name;
      if (!v1ReadDefName(r, &name)) return false;
      VrmlV1Node* node = findDef(p, name);
      if (!node) return fail(sinkOf(p), vrml_code::useWithoutDef);
      return appendChild(p, children, node);
    }
    return readNode(p, children, nullptr);
  }
  // At the top level the parent is the root, which has no fields, so any name but "fields" is
  // refused there.
  if (first >= 'a' && first <= 'z') return readField(p, parent, children);
  return fail(sinkOf(p), vrml1_code::missingDefinition);
}
}  // namespace

bool parseVrml1(VrmlV1Scene* scene, const uint8_t* textStart, const uint8_t* textEnd, Arena arena,
                DiagnosticSink* sink) {
  const char* start = reinterpret_cast<const char*>(textStart);
  const char* end = reinterpret_cast<const char*>(textEnd);
  // The header line has been recognised; reading starts after its line end.
  const char* at = end - start > 15 ? start + 15 : end;
  while (at < end && !isLineEnd(uint8_t(*at))) ++at;
  // Steps over one line-end byte; the second byte of a CR LF pair is then skipped as a blank.
  if (at < end) ++at;

  Parser p{};
  p.reader = VrmlV1Reader{at, end, arena, sink};
  p.textStart = start;
  // Includes the header line, as the progress is measured from the start of the text.
  p.textBytes = uint64_t(end - start);

  VrmlV1Node* root = allocateOf<VrmlV1Node>(arena, 1, sink);
  if (!root) return false;
  *root = VrmlV1Node{};
  root->type = uint8_t(VrmlV1NodeType::Root);
  root->descriptor = &vrmlV1Descriptors[root->type];
  GrowArray children{};
  // Blanks are skipped here and after each item, so that text ending between items finishes the
  // loop normally.
  v1SkipBlanks(&p.reader);
  while (p.reader.cursor < end) {
    if (!readItem(&p, root, &children)) return false;
    v1SkipBlanks(&p.reader);
  }
  if (!finishChildren(&p, root, &children)) return false;
  // The scene is filled in only on success; after a failure it is unchanged.
  scene->arena = arena;
  scene->root = root;
  return true;
}
