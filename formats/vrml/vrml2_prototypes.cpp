// PROTO and EXTERNPROTO definitions, IS references and prototype lookup.
#include "formats/vrml/vrml2_parse_context.h"
#include "formats/vrml/vrml_codes.h"

namespace {
bool sameName(const char* a, uint64_t aLength, TextSlice b) {
  return aLength == b.length && byteCompare(a, b.bytes, b.length) == 0;
}

// One interface declaration; `data` says whether the definition is an EXTERNPROTO.
bool readDeclaration(VrmlLexer* lexer, VrmlParseContext* context, void* element, const void* data) {
  bool isExtern = *static_cast<const bool*>(data);
  VrmlInterfaceField* field = static_cast<VrmlInterfaceField*>(element);
  VrmlTokenKind role = lexerKind(lexer);
  // A range test that depends on the order of the token kinds: moving tokenEventIn or tokenField
  // in the enumeration changes what is accepted here.
  if (role < tokenEventIn || role > tokenField) return failAt(lexer, context->sink, vrml_code::missingFieldRole);
  lexerAdvance(lexer);
  VrmlFieldType type;
  TextSlice name;
  if (!readFieldType(lexer, context->sink, &type) || !readName(lexer, context->sink, &name)) return false;
  field->type = type;
  field->name = name.bytes;
  field->nameLength = uint16_t(name.length);
  // The state of a field without a default. Events and EXTERNPROTO fields keep it, and it stops
  // readFieldValue from warning about a repeat.
  field->defaultValue.count = -1;
  field->defaultValue.isReference = 0;
  byteFill(field->defaultValue.value, 0, 16);
  if (isExtern || role == tokenEventIn || role == tokenEventOut) return true;
  // `context` is the scope around the definition, as the body's scope does not exist yet. An IS
  // inside a default therefore refers to the enclosing prototype, not to the one being declared.
  return readFieldValue(lexer, context, &field->defaultValue, type);
}

const VrmlPrototypeEntry* findEntry(const VrmlPrototypeMap* map, TextSlice name) {
  // Without slots the mask below would be 0 - 1, all ones, and the lookup would index a null
  // array.
  if (!map->capacity) return nullptr;
  uint64_t at = hashVrmlName(name.bytes, name.length) & (map->capacity - 1);
  // Linear probing: with 16 slots a hash of 35 starts at 35 & 15 = 3, then tries 4, 5 and so on,
  // wrapping from 15 to 0. Entries are never removed, so an empty slot proves the name absent;
  // definePrototype keeps half the slots empty, so one is found.
  for (;; at = (at + 1) & (map->capacity - 1)) {
    const VrmlPrototypeEntry& entry = map->slots[at];
    if (!entry.prototype) return nullptr;
    if (sameName(entry.prototype->name, entry.prototype->nameLength, name)) return &entry;
  }
}

bool growMap(VrmlPrototypeMap* map, Arena arena, DiagnosticSink* sink) {
  // Starting at 16 and doubling keeps the capacity a power of two, as the masks require.
  uint64_t capacity = map->capacity ? map->capacity * 2 : 16;
  VrmlPrototypeEntry* slots = allocateOf<VrmlPrototypeEntry>(arena, capacity, sink);
  if (!slots) return false;
  byteFill(slots, 0, capacity * sizeof(VrmlPrototypeEntry));
  for (uint64_t i = 0; i < map->capacity; ++i) {
    const VrmlPrototypeEntry& entry = map->slots[i];
    if (!entry.prototype) continue;
    // Positions depend on the capacity, so each entry is hashed anew. Names in the table are
    // unique, hence no comparison while probing.
    uint64_t at = hashVrmlName(entry.prototype->name, entry.prototype->nameLength) & (capacity - 1);
    while (slots[at].prototype) at = (at + 1) & (capacity - 1);
    slots[at] = entry;
  }
  // Replaced only once the new table is complete; a failed allocation leaves the old one usable.
  map->slots = slots;
  map->capacity = capacity;
  return true;
}

// Only the first definition of a name in a scope is kept: it is the one instances find.
bool definePrototype(VrmlPrototypeMap* map, VrmlPrototype* prototype, Arena arena, DiagnosticSink* sink) {
  // Repeats use up a number too: defining A, B, A gives A order 0 and B order 1, and leaves
  // `defined` at 3 with `used` at 2.
  uint64_t order = map->defined++;
  TextSlice name{prototype->name, prototype->nameLength};
  if (findEntry(map, name)) return true;
  // Grows before the table is more than half full: with 16 slots the ninth name gives 18 > 16 and
  // doubles it to 32. An empty map grows here as well (2 > 0).
  if ((map->used + 1) * 2 > map->capacity && !growMap(map, arena, sink)) return false;
  // Must follow the growth, which changes the mask.
  uint64_t at = hashVrmlName(name.bytes, name.length) & (map->capacity - 1);
  while (map->slots[at].prototype) at = (at + 1) & (map->capacity - 1);
  map->slots[at] = VrmlPrototypeEntry{prototype, order};
  ++map->used;
  return true;
}

// The visible definitions of a scope: its enclosing scope's first (outermost first), then
// the scope's own made before `visible`.
const VrmlPrototype* searchScope(const VrmlParseContext* scope, uint64_t visible, TextSlice name) {
  // Outer names win: a PROTO in a body cannot replace one of the same name that the enclosing
  // scope already shows.
  if (scope->enclosing)
    if (const VrmlPrototype* found = searchScope(scope->enclosing, scope->enclosingVisible, name)) return found;
  const VrmlPrototypeEntry* entry = findEntry(&scope->prototypes, name);
  // Orders start at 0, so a `visible` of 2 admits orders 0 and 1.
  return entry && entry->order < visible ? entry->prototype : nullptr;
}
}  // namespace

VrmlPrototype* findPrototype(const VrmlParseContext* context, TextSlice name) {
  return const_cast<VrmlPrototype*>(searchScope(context, context->prototypes.defined, name));
}

bool readPrototype(VrmlLexer* lexer, VrmlParseContext* context) {
  DiagnosticSink* sink = context->sink;
  bool isExtern = lexerKind(lexer) == tokenExternProto;
  lexerAdvance(lexer);
  VrmlPrototype* prototype = allocateOf<VrmlPrototype>(context->arena, 1, sink);
  if (!prototype) return false;
  // An EXTERNPROTO keeps the zeros in its body fields: no roots and a size of 0.
  byteFill(prototype, 0, sizeof *prototype);
  prototype->kind = isExtern ? vrmlPrototypeKindExtern : vrmlPrototypeKindProto;
  TextSlice name;
  if (!readName(lexer, sink, &name)) return false;
  prototype->name = name.bytes;
  prototype->nameLength = uint16_t(name.length);
  void* fields;
  uint32_t count;
  if (!readList(lexer, context, sizeof(VrmlInterfaceField), readDeclaration, &isExtern, vrmlArrayLimit, &fields, &count))
    return false;
  // A node counts its slots in one byte, so no instance can hold more than 255 fields.
  if (count > 255) return fail(sink, isExtern ? vrml_code::tooManyCustomFields : vrml_code::arrayTooLong);
  // Set before the body is read, because readIsReference searches this interface through
  // currentPrototype.
  prototype->interfaceFields = static_cast<VrmlInterfaceField*>(fields);
  // Kept in bytes: 3 fields give 96, which interfaceCount divides by 32 again.
  prototype->interfaceBytes = count * uint32_t(sizeof(VrmlInterfaceField));

  if (isExtern) {
    void* urls;
    uint32_t urlCount;
    // The URLs must be present and well formed, but they are not kept.
    if (!readMultipleValue(lexer, context, MFString, &urls, &urlCount)) return false;
  } else {
    if (lexerKind(lexer) != tokenOpenBrace) return failAt(lexer, sink, vrml_code::missingOpenBrace);
    lexerAdvance(lexer);
    // The body is a scope of its own, but its nesting counts on from the enclosing one.
    if (context->depth >= vrmlNestingLimit) return fail(sink, vrml_code::nestingTooDeep);
    // Starts with empty name tables of its own; only prototypes are looked up through `enclosing`,
    // DEF names are not.
    VrmlParseContext body{};
    body.enclosing = context;
    body.enclosingVisible = context->prototypes.defined;
    body.currentPrototype = prototype;
    body.arena = context->arena;
    body.sink = sink;
    body.depth = context->depth + 1;
    while (lexerKind(lexer) != tokenCloseBrace)
      if (!readStatement(lexer, &body)) return false;
    lexerAdvance(lexer);
    void* roots = nullptr;
    uint32_t rootCount = 0;
    if (!growArrayFinish(&body.roots, sizeof(VrmlNode*), &roots, &rootCount, context->arena, sink)) return false;
    prototype->bodyRoots = static_cast<VrmlNode**>(roots);
    prototype->bodyRootBytes = uint64_t(rootCount) * sizeof(VrmlNode*);
  }
  // Defined only after its body was read, so the body cannot find this prototype and instantiate
  // itself.
  return definePrototype(&context->prototypes, prototype, context->arena, sink);
}

bool readIsReference(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldSlot* slot, VrmlFieldType type) {
  DiagnosticSink* sink = context->sink;
  lexerAdvance(lexer);
  TextSlice name;
  if (!readName(lexer, sink, &name)) return false;
  const VrmlPrototype* prototype = context->currentPrototype;
  // Only the innermost prototype counts; its interface is searched without falling back to
  // enclosing ones.
  if (!prototype) return failAt(lexer, sink, vrml_code::isOutsidePrototype);
  for (uint32_t i = 0; i < interfaceCount(prototype); ++i) {
    const VrmlInterfaceField& field = prototype->interfaceFields[i];
    if (!sameName(field.name, field.nameLength, name)) continue;
    // The types must be equal: an SFNode parameter does not fit an MFNode field.
    if (field.type != type) return failAt(lexer, sink, vrml_code::isParameterMismatch);
    slot->count = 0;
    slot->isReference = 1;
    byteFill(slot->value, 0, 16);
    // The index counts from 0, so the third interface field is stored as 2.
    storePacked(slot->value, uint64_t(i));
    // The prototype whose interface the index counts in: the expansion answers the reference
    // only with values of an instance of that prototype.
    storePacked(slot->value + 8, prototype);
    return true;
  }
  return failAt(lexer, sink, vrml_code::isParameterNotFound);
}
