// PROTO and EXTERNPROTO definitions, IS references and prototype lookup.
#include "formats/vrml/vrml2_parse_context.h"
#include "formats/vrml/vrml_codes.h"

namespace {
bool failAt(VrmlLexer* lexer, DiagnosticSink* sink, DiagnosticCode code) {
  if (lexer->stopped && lexer->current->kind == tokenEnd) return false;
  return fail(sink, code, lexerPositionArgument(lexer));
}

bool sameName(const char* a, uint64_t aLength, TextSlice b) {
  return aLength == b.length && byteCompare(a, b.bytes, b.length) == 0;
}

// One interface declaration; `data` says whether the definition is an EXTERNPROTO.
bool readDeclaration(VrmlLexer* lexer, VrmlParseContext* context, void* element, const void* data) {
  bool isExtern = *static_cast<const bool*>(data);
  VrmlInterfaceField* field = static_cast<VrmlInterfaceField*>(element);
  VrmlTokenKind role = lexerKind(lexer);
  if (role < tokenEventIn || role > tokenField) return failAt(lexer, context->sink, vrml_code::missingFieldRole);
  lexerAdvance(lexer);
  VrmlFieldType type;
  TextSlice name;
  if (!readFieldType(lexer, context->sink, &type) || !readName(lexer, context->sink, &name)) return false;
  field->type = type;
  field->name = name.bytes;
  field->nameLength = uint16_t(name.length);
  field->defaultValue.count = -1;
  field->defaultValue.isReference = 0;
  byteFill(field->defaultValue.value, 0, 16);
  if (isExtern || role == tokenEventIn || role == tokenEventOut) return true;
  return readFieldValue(lexer, context, &field->defaultValue, type);
}

const VrmlPrototype* searchScope(const VrmlParseContext* scope, uint64_t visible, TextSlice name) {
  if (scope->enclosing)
    if (const VrmlPrototype* found = searchScope(scope->enclosing, scope->enclosingVisible, name)) return found;
  VrmlPrototype* const* list = reinterpret_cast<VrmlPrototype* const*>(scope->prototypes.data);
  for (uint64_t i = 0; i < visible; ++i)
    if (sameName(list[i]->name, list[i]->nameLength, name)) return list[i];
  return nullptr;
}
}  // namespace

VrmlPrototype* findPrototype(const VrmlParseContext* context, TextSlice name) {
  uint64_t own = context->prototypes.usedBytes / sizeof(VrmlPrototype*);
  return const_cast<VrmlPrototype*>(searchScope(context, own, name));
}

bool readPrototype(VrmlLexer* lexer, VrmlParseContext* context) {
  DiagnosticSink* sink = context->sink;
  bool isExtern = lexerKind(lexer) == tokenExternProto;
  lexerAdvance(lexer);
  VrmlPrototype* prototype = allocateOf<VrmlPrototype>(context->arena, 1, sink);
  if (!prototype) return false;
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
  prototype->interfaceFields = static_cast<VrmlInterfaceField*>(fields);
  prototype->interfaceBytes = count * uint32_t(sizeof(VrmlInterfaceField));

  if (isExtern) {
    void* urls;
    uint32_t urlCount;
    if (!readMultipleValue(lexer, context, MFString, &urls, &urlCount)) return false;
  } else {
    if (lexerKind(lexer) != tokenOpenBrace) return failAt(lexer, sink, vrml_code::missingOpenBrace);
    lexerAdvance(lexer);
    // The body is a scope of its own, but its nesting counts on from the enclosing one.
    if (context->depth >= vrmlNestingLimit) return fail(sink, vrml_code::nestingTooDeep);
    VrmlParseContext body{};
    body.enclosing = context;
    body.enclosingVisible = context->prototypes.usedBytes / sizeof(VrmlPrototype*);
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
  return growArrayAppend(&context->prototypes, &prototype, sizeof prototype, context->arena, sink);
}

bool readIsReference(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldSlot* slot, VrmlFieldType type) {
  DiagnosticSink* sink = context->sink;
  lexerAdvance(lexer);
  TextSlice name;
  if (!readName(lexer, sink, &name)) return false;
  const VrmlPrototype* prototype = context->currentPrototype;
  if (!prototype) return failAt(lexer, sink, vrml_code::isOutsidePrototype);
  for (uint32_t i = 0; i < interfaceCount(prototype); ++i) {
    const VrmlInterfaceField& field = prototype->interfaceFields[i];
    if (!sameName(field.name, field.nameLength, name)) continue;
    if (field.type != type) return failAt(lexer, sink, vrml_code::isParameterMismatch);
    slot->count = 0;
    slot->isReference = 1;
    byteFill(slot->value, 0, 16);
    storePacked(slot->value, uint64_t(i));
    return true;
  }
  return failAt(lexer, sink, vrml_code::isParameterNotFound);
}
