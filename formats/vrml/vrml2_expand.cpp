// Prototype expansion: every instance is replaced by a copy of its prototype's first body
// node with the instance's field values in place of the IS references.
//
// Work is memoised in the mark in front of each node: a node reached again through USE is
// expanded once and shared, and within one copy of a body a shared node is copied once.
// Nodes without IS references below them are never copied: they are expanded once where
// they stand and shared by every instance. Every path is held to the nesting limit (node
// heights are kept, so a shared node reached deeper still counts), and the number of
// copies is bounded so that prototypes nested into one another cannot multiply without end.
// A node that holds itself (a DEF name used inside its own node) is a reference back up the
// path, not a copy: the back reference becomes NULL, so the graph stays free of cycles.
#include "formats/vrml/vrml2_parse_context.h"
#include "formats/vrml/vrml2_parser.h"
#include "formats/vrml/vrml_codes.h"

namespace {
constexpr uint32_t expandedInPlace = 1;
// Nodes that copies of prototype bodies may add to one scene: in proportion to the text,
// so that a few lines of prototypes instancing each other twice per level cannot ask for
// billions of nodes.
uint64_t copyBudgetFor(uint64_t textBytes) {
  uint64_t budget = (uint64_t(1) << 16) + 32 * textBytes;
  return budget < (uint64_t(1) << 24) ? budget : uint64_t(1) << 24;
}

struct Expander {
  Arena arena;
  DiagnosticSink* sink;
  uint32_t nextStamp;
  uint64_t copies;
  uint64_t copyBudget;
  // Instantiations under way: a body whose node is an instance of another prototype, or a
  // default that is an instance, nests instantiations without deepening the graph.
  uint32_t activeInstances;
};

uint32_t heightOf(VrmlNode* node) { return node ? markOf(node)->height : 0; }

// The actual values of one instantiation and the prototype whose interface they follow;
// values null outside every body.
struct Actuals {
  const VrmlFieldSlot* values;
  const VrmlPrototype* prototype;
};

// The actual value an IS reference names. A reference counts in the interface of the
// prototype it was read for, which is not always the instance being built: a prototype
// defined inside a body may be instanced in the body of a sibling prototype, whose values
// cannot answer a reference of its interface defaults.
bool resolveReference(Expander* e, const VrmlFieldSlot& reference, Actuals actuals, VrmlFieldSlot* out) {
  if (!actuals.values) {
    *out = VrmlFieldSlot{-1, 0, {}};
    return true;
  }
  if (loadPacked<const VrmlPrototype*>(reference.value + 8) != actuals.prototype)
    return fail(e->sink, vrml_code::isParameterNotFound);
  *out = actuals.values[loadPacked<uint64_t>(reference.value)];
  return true;
}

bool withinLimit(Expander* e, uint32_t depthAbove, VrmlNode* node) {
  if (uint64_t(depthAbove) + heightOf(node) <= vrmlNestingLimit) return true;
  return fail(e->sink, vrml_code::nestingTooDeep);
}

bool expandInPlace(Expander* e, VrmlNode** at, uint32_t depthAbove);
bool instantiateBody(Expander* e, VrmlNode* instance, Actuals enclosing, uint32_t stamp, uint32_t depthAbove,
                     VrmlNode** result);
bool copyNode(Expander* e, VrmlNode* node, Actuals actuals, uint32_t stamp, uint32_t depthAbove, VrmlNode** result);

// Node values of a slot that does not come from the enclosing actuals: copied when the
// enclosing actuals exist (inside a body), expanded where they stand otherwise.
bool processNodeValues(Expander* e, VrmlFieldSlot* slot, VrmlFieldType type, Actuals enclosing, uint32_t stamp,
                       uint32_t depthAbove) {
  if (slot->count < 1 || (type != SFNode && type != MFNode)) return true;
  auto process = [&](VrmlNode** child) {
    if (enclosing.values) return copyNode(e, *child, enclosing, stamp, depthAbove, child);
    return expandInPlace(e, child, depthAbove);
  };
  if (type == SFNode) {
    VrmlNode* child = slotNode(*slot);
    if (!process(&child)) return false;
    storePacked(slot->value, child);
    return true;
  }
  uint32_t n = uint32_t(slot->count);
  VrmlNode** elements = allocateOf<VrmlNode*>(e->arena, n, e->sink);
  if (!elements) return false;
  byteCopy(elements, slotElements(*slot), uint64_t(n) * 8);
  for (uint32_t i = 0; i < n; ++i)
    if (!process(&elements[i])) return false;
  storePacked(slot->value, elements);
  return true;
}

// Instance `instance`, whose enclosing actual values are `enclosing` (null at file level).
bool instantiate(Expander* e, VrmlNode* instance, Actuals enclosing, uint32_t stamp, uint32_t depthAbove,
                 VrmlNode** result) {
  *result = nullptr;
  const VrmlPrototype* prototype = instance->prototype;
  if (prototype->kind == vrmlPrototypeKindExtern) return warn(e->sink, vrml_code::cannotFindExternProto);
  if (e->activeInstances >= vrmlNestingLimit) return fail(e->sink, vrml_code::nestingTooDeep);
  ++e->activeInstances;
  bool ok = instantiateBody(e, instance, enclosing, stamp, depthAbove, result);
  --e->activeInstances;
  return ok;
}

bool instantiateBody(Expander* e, VrmlNode* instance, Actuals enclosing, uint32_t stamp, uint32_t depthAbove,
                     VrmlNode** result) {
  const VrmlPrototype* prototype = instance->prototype;
  uint32_t n = interfaceCount(prototype);
  VrmlFieldSlot* actuals = static_cast<VrmlFieldSlot*>(processAllocate(uint64_t(n ? n : 1) * sizeof(VrmlFieldSlot)));
  if (!actuals) return fail(e->sink, diag::outOfMemory);
  bool ok = true;
  for (uint32_t i = 0; ok && i < n; ++i) {
    const VrmlFieldSlot& given = instance->slots[i];
    const VrmlFieldSlot& byDefault = prototype->interfaceFields[i].defaultValue;
    VrmlFieldSlot value = given;
    bool fromEnclosing = false;
    if (given.isReference) {
      ok = resolveReference(e, given, enclosing, &value);
      fromEnclosing = true;
    }
    if (ok && value.count < 0) {  // unset: the interface default (itself possibly an IS reference)
      fromEnclosing = byDefault.isReference;
      if (byDefault.isReference) ok = resolveReference(e, byDefault, enclosing, &value);
      else value = byDefault;
    }
    if (!ok) break;
    if (!fromEnclosing)
      ok = processNodeValues(e, &value, VrmlFieldType(prototype->interfaceFields[i].type), enclosing, stamp, depthAbove);
    value.isReference = 0;
    actuals[i] = value;
  }
  uint64_t roots = prototype->bodyRootBytes / sizeof(VrmlNode*);
  if (ok && roots == 0) ok = fail(e->sink, vrml_code::emptyPrototype);
  if (ok && roots > 1) ok = warn(e->sink, vrml_code::protoHasSeveralNodes);
  if (ok) ok = copyNode(e, prototype->bodyRoots[0], Actuals{actuals, prototype}, e->nextStamp++, depthAbove, result);
  if (ok && *result) (*result)->defRecord = instance->defRecord;
  processFree(actuals);
  return ok;
}

bool copyNode(Expander* e, VrmlNode* node, Actuals actuals, uint32_t stamp, uint32_t depthAbove, VrmlNode** result) {
  *result = nullptr;
  if (!node) return true;
  VrmlNodeMark* mark = markOf(node);
  if (!mark->usesInterface) {  // the same in every instance: expand once and share
    *result = node;
    return expandInPlace(e, result, depthAbove);
  }
  if (mark->stamp == stamp) {  // done in this copy, or under way above (then null)
    *result = mark->result;
    return withinLimit(e, depthAbove, *result);
  }
  mark->stamp = stamp;
  mark->result = nullptr;
  if (node->type == vrmlPrototypeInstance) {
    if (!instantiate(e, node, actuals, stamp, depthAbove, result)) return false;
    mark->result = *result;
    return withinLimit(e, depthAbove, *result);
  }
  if (depthAbove >= vrmlNestingLimit) return fail(e->sink, vrml_code::nestingTooDeep);
  if (++e->copies > e->copyBudget) return fail(e->sink, diag::outOfMemory);
  VrmlNode* copy = allocateNode(e->arena, node->type, node->fieldCount, e->sink);
  if (!copy) return false;
  copy->consumerIndex = node->consumerIndex;
  copy->defRecord = node->defRecord;
  uint32_t height = 0;
  for (uint32_t i = 0; i < node->fieldCount; ++i) {
    VrmlFieldType type = slotType(node, i);
    VrmlFieldSlot slot = node->slots[i];
    if (slot.isReference) {
      if (!resolveReference(e, node->slots[i], actuals, &slot)) return false;
    } else if (!processNodeValues(e, &slot, type, actuals, stamp, depthAbove + 1)) {
      return false;
    }
    copy->slots[i] = slot;
    if (slot.count >= 1 && type == SFNode) {
      uint32_t h = heightOf(slotNode(slot));
      if (h > height) height = h;
    } else if (slot.count >= 1 && type == MFNode) {
      for (uint32_t k = 0; k < uint32_t(slot.count); ++k) {
        uint32_t h = heightOf(slotNodeElement(slot, k));
        if (h > height) height = h;
      }
    }
  }
  VrmlNodeMark* copyMark = markOf(copy);
  copyMark->stamp = expandedInPlace;
  copyMark->height = height + 1;
  mark->result = copy;
  *result = copy;
  return withinLimit(e, depthAbove, copy);
}

bool expandInPlace(Expander* e, VrmlNode** at, uint32_t depthAbove) {
  VrmlNode* node = *at;
  if (!node) return true;
  VrmlNodeMark* mark = markOf(node);
  if (mark->stamp == expandedInPlace) {
    if (node->type == vrmlPrototypeInstance) *at = mark->result;
    return withinLimit(e, depthAbove, *at);
  }
  if (mark->expanding) {  // a reference back to a node under way above
    *at = nullptr;
    return true;
  }
  mark->expanding = 1;
  if (node->type == vrmlPrototypeInstance) {
    VrmlNode* result;
    if (!instantiate(e, node, Actuals{nullptr, nullptr}, 0, depthAbove, &result)) return false;
    mark->expanding = 0;
    mark->stamp = expandedInPlace;
    mark->result = result;
    *at = result;
    return withinLimit(e, depthAbove, result);
  }
  if (depthAbove >= vrmlNestingLimit) return fail(e->sink, vrml_code::nestingTooDeep);
  uint32_t height = 0;
  for (uint32_t i = 0; i < node->fieldCount; ++i) {
    VrmlFieldSlot& slot = node->slots[i];
    VrmlFieldType type = slotType(node, i);
    if (slot.count < 1 || slot.isReference) continue;
    if (type == SFNode) {
      VrmlNode* child = slotNode(slot);
      if (!expandInPlace(e, &child, depthAbove + 1)) return false;
      storePacked(slot.value, child);
      if (heightOf(child) > height) height = heightOf(child);
    } else if (type == MFNode) {
      VrmlNode** elements = reinterpret_cast<VrmlNode**>(const_cast<uint8_t*>(slotElements(slot)));
      for (uint32_t k = 0; k < uint32_t(slot.count); ++k) {
        VrmlNode* child = loadPacked<VrmlNode*>(&elements[k]);
        if (!expandInPlace(e, &child, depthAbove + 1)) return false;
        storePacked(&elements[k], child);
        if (heightOf(child) > height) height = heightOf(child);
      }
    }
  }
  mark->expanding = 0;
  mark->stamp = expandedInPlace;
  mark->height = height + 1;
  return true;
}
}  // namespace

bool expandVrml2Scene(VrmlScene* scene, uint64_t textBytes, DiagnosticSink* sink) {
  Expander e{scene->arena, sink, 2, 0, copyBudgetFor(textBytes), 0};
  for (uint32_t i = 0; i < scene->rootCount; ++i)
    if (!expandInPlace(&e, &scene->roots[i], 0)) return false;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < scene->rootCount; ++i)
    if (scene->roots[i]) scene->roots[kept++] = scene->roots[i];
  scene->rootCount = kept;
  return true;
}
