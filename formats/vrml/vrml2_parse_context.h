// Working state of the VRML 2.0 parse, shared by the statement, value and prototype readers.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml2_lexer.h"
#include "formats/vrml/vrml2_node_table.h"
#include "formats/vrml/vrml2_scene.h"

// DEF names of one scope: an open-addressing hash table of records, so that many DEFs cost
// linear time (a sorted array would make each insertion move the tail).
struct VrmlDefMap {
  VrmlDefRecord** slots;
  uint64_t capacity;  // a power of two, or 0
  uint64_t used;
};

// Prototype names of one scope, hashed like the DEF names: the first definition of a name
// is the one instances find; `order` numbers the scope's definitions (repeats included).
struct VrmlPrototypeEntry {
  VrmlPrototype* prototype;
  uint64_t order;
};
struct VrmlPrototypeMap {
  VrmlPrototypeEntry* slots;
  uint64_t capacity;  // a power of two, or 0
  uint64_t used;
  uint64_t defined;   // definitions made in the scope so far
};

// One scope: the file, or one PROTO body. Prototypes visible in a body are those the
// enclosing scope could see when the body began, then the body's own.
struct VrmlParseContext {
  GrowArray roots;       // VrmlNode* of this scope's statements
  VrmlDefMap defs;
  VrmlPrototypeMap prototypes;
  const VrmlParseContext* enclosing;
  uint64_t enclosingVisible;  // definitions of the enclosing scope made before this body
  VrmlPrototype* currentPrototype;
  Arena arena;
  DiagnosticSink* sink;
  // Open node bodies along the current path, counted across scopes: a PROTO body starts
  // at its enclosing depth + 1.
  uint32_t depth;
};

// Bookkeeping in front of every node record (not part of the record): the expansion pass
// memoises its work here so that shared nodes are expanded and copied once.
struct VrmlNodeMark {
  uint32_t stamp;     // 0 untouched; 1 expanded in place; >= 2 copied in the copy pass of that id
  uint32_t height;    // nodes on the longest downward path, once known
  VrmlNode* result;   // the copy (stamp >= 2) or the instantiation result of an instance
  // Set by the parser when the node or a node below it holds an IS reference: only such
  // nodes need a copy per prototype instance; the others are expanded once and shared.
  uint32_t usesInterface;
  // 1 while the node is being expanded in place: a USE of it from inside its own body (a DEF
  // name used within its node) is a reference back, not one more level of nodes.
  uint32_t expanding;
};
static_assert(sizeof(VrmlNodeMark) == 24);
inline VrmlNodeMark* markOf(VrmlNode* node) { return reinterpret_cast<VrmlNodeMark*>(node) - 1; }

VrmlNode* allocateNode(Arena arena, uint8_t type, uint8_t fieldCount, DiagnosticSink* sink);

// Node statement: NULL, USE, DEF or a node (a stray ROUTE keyword reads a route and gives null).
bool readNodeStatement(VrmlLexer* lexer, VrmlParseContext* context, VrmlNode** node);
// Statement of a scope: node statement, PROTO/EXTERNPROTO or ROUTE.
bool readStatement(VrmlLexer* lexer, VrmlParseContext* context);
bool readRoute(VrmlLexer* lexer, VrmlParseContext* context);
// Value of a field of the given type into a slot, IS references included.
bool readFieldValue(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldSlot* slot,
                    VrmlFieldType type);

// Reports a code with the current token's position. After the lexer reported an error or the
// load was cancelled the stream has ended: the parse fails without a second message.
inline bool failAt(VrmlLexer* lexer, DiagnosticSink* sink, DiagnosticCode code) {
  if (lexer->stopped && lexer->current->kind == tokenEnd) return false;
  return fail(sink, code, lexerPositionArgument(lexer));
}

// Names and field declarations.
bool readName(VrmlLexer* lexer, DiagnosticSink* sink, TextSlice* name);
bool readFieldType(VrmlLexer* lexer, DiagnosticSink* sink, VrmlFieldType* type);

// SF values into 16 bytes; MF lists into an exact-size element array.
bool readSingleValue(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldType type, uint8_t* out);
bool readMultipleValue(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldType type,
                       void** elements, uint32_t* count);
// The list reader behind every MF value; `limit` is vrmlArrayLimit outside tests.
using VrmlElementReader = bool (*)(VrmlLexer*, VrmlParseContext*, void* element, const void* data);
bool readList(VrmlLexer* lexer, VrmlParseContext* context, uint32_t elementSize,
              VrmlElementReader readElement, const void* data, uint64_t limit, void** elements,
              uint32_t* count);

// Prototypes (vrml2_prototypes.cpp).
bool readPrototype(VrmlLexer* lexer, VrmlParseContext* context);
bool readIsReference(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldSlot* slot,
                     VrmlFieldType type);
VrmlPrototype* findPrototype(const VrmlParseContext* context, TextSlice name);
inline uint32_t interfaceCount(const VrmlPrototype* prototype) { return prototype->interfaceBytes / 32; }

// Name tables (vrml2_def_map.cpp).
uint64_t hashVrmlName(const char* bytes, uint64_t length);
VrmlDefRecord* findDef(const VrmlDefMap* map, TextSlice name);
// Returns the record of the name, inserting a new one when absent; null when out of memory.
VrmlDefRecord* findOrInsertDef(VrmlDefMap* map, TextSlice name, Arena arena, DiagnosticSink* sink);

// Field type of slot i of a node (built-in row or prototype interface).
VrmlFieldType slotType(const VrmlNode* node, uint32_t i);
