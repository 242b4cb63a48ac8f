// VRML 2.0 statements, nodes and field values.
#include "formats/vrml/vrml2_parser.h"
#include "formats/vrml/vrml2_node_table.h"
#include "formats/vrml/vrml2_parse_context.h"
#include "formats/vrml/vrml_codes.h"
#include "formats/vrml/vrml_producer.h"

namespace {
// failAt without a position.
bool failPlain(VrmlLexer* lexer, DiagnosticSink* sink, DiagnosticCode code) {
  if (lexer->stopped && lexer->current->kind == tokenEnd) return false;
  return fail(sink, code);
}

// Looks only one level down. A child finished before its parent already carries the answer for
// everything below it in its mark, so the flag climbs from the innermost node outward without a
// second walk.
bool slotUsesInterface(const VrmlFieldSlot& slot, VrmlFieldType type) {
  if (slot.isReference) return true;
  // Covers absent values (-1) and empty lists (0). Without this test a count of -1 would turn into
  // 4294967295 in the unsigned loop below. An IS reference also has count 0, which is why
  // isReference is tested first.
  if (slot.count < 1) return false;
  if (type == SFNode) {
    VrmlNode* child = slotNode(slot);
    return child && markOf(child)->usesInterface;
  }
  if (type == MFNode)
    for (uint32_t i = 0; i < uint32_t(slot.count); ++i) {
      VrmlNode* child = slotNodeElement(slot, i);
      if (child && markOf(child)->usesInterface) return true;
    }
  return false;
}

// Called at the closing brace, when the slots are filled. One hit is enough, so both loops stop at
// the first.
void noteInterfaceUse(VrmlNode* node) {
  if (node->type == vrmlPrototypeInstance)
    for (uint32_t i = 0; i < interfaceCount(node->prototype); ++i) {
      // An instance also depends on its prototype's defaults. Those were read in the scope around
      // that PROTO, so inside another PROTO body a default may hold an IS reference to the outer
      // interface even when the instance sets no field itself.
      const VrmlInterfaceField& field = node->prototype->interfaceFields[i];
      if (slotUsesInterface(field.defaultValue, VrmlFieldType(field.type))) {
        markOf(node)->usesInterface = 1;
        return;
      }
    }
  for (uint32_t i = 0; i < node->fieldCount; ++i)
    if (slotUsesInterface(node->slots[i], slotType(node, i))) {
      markOf(node)->usesInterface = 1;
      return;
    }
}

// A Script interface declaration: read and dropped.
bool readScriptDeclaration(VrmlLexer* lexer, VrmlParseContext* context) {
  // Kept before the lexer moves on, because the role decides below whether a value follows.
  VrmlTokenKind role = lexerKind(lexer);
  if (role == tokenExposedField && !warn(context->sink, vrml_code::scriptExposedField, lexerPositionArgument(lexer)))
    return false;
  lexerAdvance(lexer);
  VrmlFieldType type;
  TextSlice name;
  if (!readFieldType(lexer, context->sink, &type) || !readName(lexer, context->sink, &name)) return false;
  // Fields carry a value here; events do so only through IS. So "eventIn SFBool on" ends after the
  // name, while "eventIn SFBool on IS x" goes on to have its reference checked.
  bool hasValue = role == tokenField || role == tokenExposedField || lexerKind(lexer) == tokenIs;
  if (!hasValue) return true;
  VrmlFieldSlot scratch{};
  // Marks the scratch slot as not given, so that readFieldValue does not warn about a repeated
  // field.
  scratch.count = -1;
  return readFieldValue(lexer, context, &scratch, type);
}

// `naming`: the DEF record of a "DEF name" in front of the node, or null. The name is bound as
// soon as the node exists, so that a USE inside its own body refers to it (ISO/IEC 14772-1,
// 4.6.2): a Script that holds itself, for one.
bool readNode(VrmlLexer* lexer, VrmlParseContext* context, VrmlNode** result, VrmlDefRecord* naming = nullptr) {
  DiagnosticSink* sink = context->sink;
  // Bounds the recursion of nested nodes. The count drops again only at the closing brace; error
  // returns leave it raised.
  if (context->depth >= vrmlNestingLimit) return fail(sink, vrml_code::nestingTooDeep);
  ++context->depth;
  TextSlice typeName;
  if (!readName(lexer, sink, &typeName)) return false;
  // Unknown types and fields are reported where their name stands.
  uint64_t typeNameAt = argumentOf(typeName.bytes);
  // Built-in types win: findPrototype is asked only when this gives a negative index, so a PROTO
  // named like a built-in type is never instantiated.
  int builtin = lookupVrmlNodeType(typeName.bytes, typeName.length);
  if (lexerKind(lexer) != tokenOpenBrace) return failAt(lexer, sink, vrml_code::missingOpenBrace);
  lexerAdvance(lexer);
  VrmlNode* node;
  if (builtin >= 0) {
    node = allocateNode(context->arena, uint8_t(builtin), vrmlNodeTable[builtin].fieldCount, sink);
  } else {
    VrmlPrototype* prototype = findPrototype(context, typeName);
    if (!prototype) return fail(sink, vrml_code::missingPrototype, typeNameAt);
    // The narrowing to one byte loses nothing, because readPrototype refuses interfaces of more
    // than 255 fields.
    node = allocateNode(context->arena, vrmlPrototypeInstance, uint8_t(interfaceCount(prototype)), sink);
    if (node) node->prototype = prototype;
  }
  if (!node) return false;
  if (naming) {
    // A repeated DEF moves the record to the new node. USEs read earlier have copied the old
    // node's pointer and keep it, and the old node's defRecord still leads to this shared record.
    naming->node = node;
    node->defRecord = naming;
  }
  for (;;) {
    // Each pass takes one item of the body. A case that ends in "continue" has consumed its item;
    // "break" leaves only the switch and goes on to read a field name.
    switch (lexerKind(lexer)) {
      case tokenEnd:
        return failPlain(lexer, sink, vrml_code::unexpectedEnd);
      case tokenCloseBrace:
        lexerAdvance(lexer);
        --context->depth;
        // Outside a prototype body readIsReference fails, so there is nothing to note and the mark
        // stays 0.
        if (context->currentPrototype) noteInterfaceUse(node);
        *result = node;
        return true;
      case tokenRoute:
        if (!readRoute(lexer, context)) return false;
        continue;
      case tokenProto:
      case tokenExternProto:
        // The definition goes into the scope around the node, not into one of the node's own, so
        // it stays visible after the closing brace.
        if (!readPrototype(lexer, context)) return false;
        continue;
      case tokenEventIn:
      case tokenEventOut:
      case tokenField:
      case tokenExposedField:
        if (node->type == uint8_t(VrmlNodeType::Script)) {
          if (!readScriptDeclaration(lexer, context)) return false;
          continue;
        }
        break;
      default:
        break;
    }
    TextSlice fieldName;
    if (!readName(lexer, sink, &fieldName)) return false;
    int index;
    if (node->type == vrmlPrototypeInstance) {
      index = -1;
      const VrmlPrototype* prototype = node->prototype;
      // The interface index doubles as the slot index of the instance. If an interface declares a
      // name twice, the first one is taken.
      for (uint32_t i = 0; i < interfaceCount(prototype); ++i) {
        const VrmlInterfaceField& field = prototype->interfaceFields[i];
        if (field.nameLength == fieldName.length && byteCompare(field.name, fieldName.bytes, fieldName.length) == 0) {
          index = int(i);
          break;
        }
      }
    } else {
      index = lookupVrmlField(node->type, fieldName.bytes, fieldName.length);
      // The implicit events of an exposedField connect to the interface through IS; like
      // every event they carry no value in the file, so the reference is checked and dropped.
      int exposed = index < 0 && lexerKind(lexer) == tokenIs
                        ? lookupVrmlImplicitEvent(node->type, fieldName.bytes, fieldName.length)
                        : -1;
      if (exposed >= 0) {
        // The reference goes to a scratch slot, so a value given for the exposedField itself stays
        // as it is. The type compared with the interface is that of the exposedField.
        VrmlFieldSlot scratch{};
        scratch.count = -1;
        if (!readIsReference(lexer, context, &scratch, slotType(node, uint32_t(exposed)))) return false;
        continue;
      }
    }
    if (index < 0) return fail(sink, vrml_code::fieldNotFound, argumentOf(fieldName.bytes));
    if (!readFieldValue(lexer, context, &node->slots[index], slotType(node, uint32_t(index)))) return false;
  }
}
}  // namespace

VrmlNode* allocateNode(Arena arena, uint8_t type, uint8_t fieldCount, DiagnosticSink* sink) {
  // Mark, node and slots share one block: a node with 3 fields takes 24 + 22 + 3 * 21 = 109 bytes.
  // markOf relies on the mark lying directly in front of the node.
  uint64_t bytes = sizeof(VrmlNodeMark) + sizeof(VrmlNode) + uint64_t(fieldCount) * sizeof(VrmlFieldSlot);
  uint8_t* block = static_cast<uint8_t*>(allocateArray(arena, 1, bytes, sink));
  if (!block) return nullptr;
  byteFill(block, 0, sizeof(VrmlNodeMark));
  VrmlNode* node = reinterpret_cast<VrmlNode*>(block + sizeof(VrmlNodeMark));
  node->type = type;
  node->fieldCount = fieldCount;
  node->consumerIndex = -1;
  node->prototype = nullptr;
  node->defRecord = nullptr;
  for (uint32_t i = 0; i < fieldCount; ++i) {
    VrmlFieldSlot& slot = node->slots[i];
    // Not given yet; readFieldValue takes any other count as a sign of a repeated field.
    slot.count = -1;
    slot.isReference = 0;
    byteFill(slot.value, 0, sizeof(slot.value));
  }
  return node;
}

// `i` must be below the node's fieldCount; it is not checked here.
VrmlFieldType slotType(const VrmlNode* node, uint32_t i) {
  if (node->type == vrmlPrototypeInstance) return VrmlFieldType(node->prototype->interfaceFields[i].type);
  return vrmlNodeTable[node->type].fields[i].type;
}

// Checks the syntax only: both ends are read and dropped, and they are not looked up among the DEF
// names.
bool readRoute(VrmlLexer* lexer, VrmlParseContext* context) {
  lexerAdvance(lexer);  // the keyword (or whatever token stands in its place)
  TextSlice from, to;
  if (!readName(lexer, context->sink, &from)) return false;
  if (lexerKind(lexer) != tokenTo) return failAt(lexer, context->sink, vrml_code::missingRouteTo);
  lexerAdvance(lexer);
  return readName(lexer, context->sink, &to);
}

// Success with a null node is a valid result (NULL or a route), so callers must test the pointer
// as well as the return value.
bool readNodeStatement(VrmlLexer* lexer, VrmlParseContext* context, VrmlNode** node) {
  DiagnosticSink* sink = context->sink;
  *node = nullptr;
  switch (lexerKind(lexer)) {
    case tokenEnd:
      return failPlain(lexer, sink, vrml_code::unexpectedEnd);
    case tokenWord:
      return readNode(lexer, context, node);
    case tokenDef: {
      lexerAdvance(lexer);
      TextSlice name;
      if (!readName(lexer, sink, &name)) return false;
      // A later DEF of the name rebinds it, also one inside this node's body.
      VrmlDefRecord* record = findOrInsertDef(&context->defs, name, context->arena, sink);
      return record && readNode(lexer, context, node, record);
    }
    case tokenUse: {
      lexerAdvance(lexer);
      if (lexerKind(lexer) != tokenWord) return failAt(lexer, sink, vrml_code::missingName);
      // Taken before the lexer advances, since the slice is built from its current position.
      TextSlice name{lexer->position, lexerLength(lexer)};
      lexerAdvance(lexer);
      // Only this scope is searched. A PROTO body starts with an empty table, so it cannot USE a
      // node named outside it. The node found is shared, not copied.
      VrmlDefRecord* record = findDef(&context->defs, name);
      if (!record) return fail(sink, vrml_code::useWithoutDef, argumentOf(name.bytes));
      *node = record->node;
      return true;
    }
    case tokenNull:
      lexerAdvance(lexer);
      return true;
    default:  // a ROUTE (or any other token taken as its keyword) leaves a null element
      return readRoute(lexer, context);
  }
}

bool readStatement(VrmlLexer* lexer, VrmlParseContext* context) {
  switch (lexerKind(lexer)) {
    case tokenWord:
    case tokenDef:
    case tokenUse:
    case tokenNull: {
      VrmlNode* node;
      if (!readNodeStatement(lexer, context, &node)) return false;
      // Null nodes are skipped without an error, which keeps the root list free of null entries.
      return !node || growArrayAppend(&context->roots, &node, sizeof node, context->arena, context->sink);
    }
    case tokenProto:
    case tokenExternProto:
      return readPrototype(lexer, context);
    case tokenRoute:
      return readRoute(lexer, context);
    default:
      // The end of the text lands here too, which is what stops the body loop of an unclosed
      // PROTO.
      return failAt(lexer, context->sink, vrml_code::missingStatement);
  }
}

bool readFieldValue(VrmlLexer* lexer, VrmlParseContext* context, VrmlFieldSlot* slot, VrmlFieldType type) {
  // The later value replaces the earlier one. An IS reference counts as given as well, since its
  // count is 0.
  if (slot->count != -1) warn(context->sink, vrml_code::fieldGivenTwice, lexerPositionArgument(lexer));
  if (lexerKind(lexer) == tokenIs) return readIsReference(lexer, context, slot, type);
  if (isMultipleValue(type)) {
    void* elements;
    uint32_t count;
    if (!readMultipleValue(lexer, context, type, &elements, &count)) return false;
    storePacked(slot->value, elements);
    // An empty list stores 0, the same count as an IS reference; only isReference tells the two
    // apart.
    slot->count = int32_t(count);
  } else {
    // Read into a zeroed local first: a failed read leaves the slot unchanged, and a short value
    // such as a 4-byte float leaves the other 12 bytes zero.
    uint8_t value[16] = {};
    if (!readSingleValue(lexer, context, type, value)) return false;
    byteCopy(slot->value, value, 16);
    slot->count = 1;
  }
  // Clears the flag that an earlier IS for the same field may have left.
  slot->isReference = 0;
  return true;
}

bool parseVrml2(VrmlScene* scene, const uint8_t* textStart, const uint8_t* textEnd, Arena arena,
                DiagnosticSink* sink) {
  const char* start = reinterpret_cast<const char*>(textStart);
  const char* end = reinterpret_cast<const char*>(textEnd);
  uint64_t length = uint64_t(end - start);
  // Compares 15 bytes but asks for 16, so a text that is nothing but the header is refused. The
  // scene has not been touched at this point.
  if (length < 16 || byteCompare(start, "#VRML V2.0 utf8", 15) != 0) return false;
  scene->arena = arena;
  scene->roots = nullptr;
  scene->rootCount = 0;
  scene->ambientInEmissive = 0;
  scene->zUp = 0;
  identifyVrmlProducer(scene, textStart, textEnd, sink);
  const char* p = start + 15;
  while (p < end && !(uint8_t(*p) >= 0x0A && uint8_t(*p) <= 0x0D)) ++p;
  // Steps over one line-end byte; after CR LF the LF is left to skipVrmlGap.
  if (p < end) ++p;
  p = skipVrmlGap(p, end);

  VrmlLexer lexer;
  lexerStart(&lexer, start, end, p, sink);
  // Zeroed, this is the file scope: empty tables, depth 0, no enclosing scope, and no current
  // prototype, so an IS at this level fails.
  VrmlParseContext context{};
  context.arena = arena;
  context.sink = sink;
  while (!lexerAtTextEnd(&lexer))
    if (!readStatement(&lexer, &context)) return false;
  void* roots = nullptr;
  uint32_t count = 0;
  if (!growArrayFinish(&context.roots, sizeof(VrmlNode*), &roots, &count, arena, sink)) return false;
  // The roots are handed over only after the whole text was read; a parse that fails earlier
  // leaves the scene with none.
  scene->roots = static_cast<VrmlNode**>(roots);
  scene->rootCount = count;
  return true;
}
