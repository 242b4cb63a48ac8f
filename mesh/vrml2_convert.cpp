// The walk over a VRML 2.0 scene graph: grouping nodes become MeshNodes with transforms and
// visibility, Shapes their meshes with materials and textures, WorldInfo the root's title.
#include "mesh/vrml2_convert.h"

#include "formats/vrml/vrml2_parser.h"
#include "formats/vrml/vrml_codes.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/vrml2_context.h"
#include "mesh/vrml_inline.h"

namespace {

// Both markers are negative and the type is 64 bits wide, so neither can equal an element number,
// which is an unsigned 32-bit value.
constexpr int64_t allChildrenShown = -1;
constexpr int64_t noChildShown = -2;
constexpr float billboardAxisMinimum = 6.612156e-39f;  // bits 0x00480000
constexpr float billboardAxisMaximum = 3.4028233e38f;  // bits 0x7F7FFFFE

// Declared ahead because the walk is recursive: convertChildren and convertIncluded call
// convertNode, which reaches them again through convertGroup and convertInline.
bool convertNode(Vrml2Context* ctx, VrmlNode* node, MeshNode* parent);

// The elements of an MFNode field in order; only element `shown` keeps the visibility
// (allChildrenShown: all of them; noChildShown: none). NULL elements keep their numbers.
bool convertChildren(Vrml2Context* ctx, const VrmlFieldSlot* list, MeshNode* made, int64_t shown) {
  uint32_t count = elementCount(list);
  // The flag is saved and combined with the test below, so a child chosen inside a hidden branch
  // stays hidden. It returns to the saved value after each child, before the result is looked at,
  // so siblings and the failure path see the same state.
  uint8_t visible = ctx->out.visible;
  for (uint32_t i = 0; i < count; ++i) {
    VrmlNode* child = slotNodeElement(*list, i);
    if (!child) continue;
    // With shown 1 and three elements, elements 0 and 2 are still converted, but with the flag
    // off. With shown 7 no element matches and all three are hidden.
    ctx->out.visible = visible && (shown == allChildrenShown || shown == int64_t(i));
    bool converted = convertNode(ctx, child, made);
    ctx->out.visible = visible;
    if (!converted) return false;
  }
  return true;
}

// Stores the rotation axis in the first three transform entries of the node, so billboardMode
// tells whether these entries are an axis or part of a matrix. A zero axis selects the mode that
// faces the viewer and leaves the transform alone.
bool convertBillboard(Vrml2Context* ctx, VrmlNode* node, MeshNode* made) {
  float axis[3] = {0, 1, 0};
  readFloats(VRML_FIELD(node, Billboard, "axisOfRotation"), axis, 3);
  float squared = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
  if (squared == 0.0f) {
    made->billboardMode = billboardFaceViewer;
    return true;
  }
  made->billboardMode = billboardAxis;
  // The axis (0, 3, 4) has the square 25 and the length 5 and is stored as (0, 0.6, 0.8). A NaN
  // fails both comparisons and an infinite square fails the second, so neither reaches the
  // division.
  if (squared >= billboardAxisMinimum && squared <= billboardAxisMaximum) {
    float length = lengthOf({axis[0], axis[1], axis[2]});
    for (int k = 0; k < 3; ++k) made->transform[k] = axis[k] / length;
    return true;
  }
  if (!warn(ctx->out.sink, meshcode::rotationAxisUnusable)) return false;
  made->transform[0] = 0, made->transform[1] = 0, made->transform[2] = 1;
  return true;
}

// Answers the index of the node's material record, or meshNoIndex when none could be made. The
// index is kept in the node, so Shapes that share one Material node share one record.
uint32_t convertMaterial(Vrml2Context* ctx, VrmlNode* node) {
  if (node->consumerIndex >= 0) return uint32_t(node->consumerIndex);
  MeshMaterial m{};
  m.kind = meshMaterialGiven;
  float diffuse[3] = {0.8f, 0.8f, 0.8f}, specular[3] = {0, 0, 0}, emissive[3] = {0, 0, 0};
  readFloats(VRML_FIELD(node, Material, "diffuseColor"), diffuse, 3);
  readFloats(VRML_FIELD(node, Material, "specularColor"), specular, 3);
  readFloats(VRML_FIELD(node, Material, "emissiveColor"), emissive, 3);
  float ambientIntensity = floatOr(VRML_FIELD(node, Material, "ambientIntensity"), 0.2f);
  for (int k = 0; k < 3; ++k) {
    m.diffuse[k] = diffuse[k];
    // With the flag set, the emissive colour of the file becomes the ambient one and the emissive
    // colour turns black. Without it, the defaults give 0.2 * 0.8 = 0.16 for each ambient
    // component.
    m.ambient[k] = ctx->ambientInEmissive ? emissive[k] : ambientIntensity * diffuse[k];
    m.emissive[k] = ctx->ambientInEmissive ? 0.0f : emissive[k];
    m.specular[k] = specular[k];
  }
  m.ambientIntensity = ambientIntensity;
  m.shininess = floatOr(VRML_FIELD(node, Material, "shininess"), 0.2f);
  m.transparency = floatOr(VRML_FIELD(node, Material, "transparency"), 0.0f);
  uint32_t index = appendMaterial(&ctx->out, m);
  // Only a real index is kept. The cached record stays right for later uses, because the nodes of
  // an included file are converted under that file's own ambientInEmissive each time.
  if (index != meshNoIndex) node->consumerIndex = int32_t(index);
  return index;
}

// meshNoIndex when the conversion must stop (memory or a stop answer).
uint32_t convertImageTexture(Vrml2Context* ctx, VrmlNode* node) {
  if (node->consumerIndex >= 0) return uint32_t(node->consumerIndex);
  const VrmlFieldSlot* urls = VRML_FIELD(node, ImageTexture, "url");
  uint32_t count = elementCount(urls);
  MeshTexture texture{};
  texture.kind = meshTextureImageFile;
  // If the sink lets the load go on, a texture without a URL still gets its record, and of several
  // URLs the first is used.
  if (count == 0 && !warn(ctx->out.sink, meshcode::textureWithoutUrl)) return meshNoIndex;
  if (count > 1 && !warn(ctx->out.sink, meshcode::textureManyUrls)) return meshNoIndex;
  if (count > 0) {
    // A texture of an included file is found next to that file.
    TextSlice url = loadPacked<TextSlice>(slotElements(*urls));
    if (!textureNameFromFolder(ctx->folder, url, ctx->out.arena, ctx->out.sink, &url)) return meshNoIndex;
    texture.url = meshStringOf(url);
  }
  texture.repeatS = boolOr(VRML_FIELD(node, ImageTexture, "repeatS"), true);
  texture.repeatT = boolOr(VRML_FIELD(node, ImageTexture, "repeatT"), true);
  uint32_t index = appendTexture(&ctx->out, texture);
  if (index != meshNoIndex) node->consumerIndex = int32_t(index);
  return index;
}

// True for the three texture node types, with `supported` set for ImageTexture alone, so that
// convertShape can tell a texture it cannot convert from a node that is no texture.
bool isTextureType(const VrmlNode* node, bool* supported) {
  *supported = isType(node, VrmlNodeType::ImageTexture);
  return *supported || isType(node, VrmlNodeType::PixelTexture) || isType(node, VrmlNodeType::MovieTexture);
}

// Each use of a Shape gets a MeshNode of its own, while the mesh is made at the first use and
// shared later through consumerIndex. A later use returns before the materials, the geometry and
// countMeshOutput, so a shared mesh is built and counted once.
bool convertShape(Vrml2Context* ctx, VrmlNode* node, MeshNode* parent) {
  SceneBuilder* out = &ctx->out;
  MeshNode* made = addMeshNode(out, parent, defNameOf(node));
  if (!made) return false;
  made->kind = meshNodeShape;
  if (node->consumerIndex >= 0) {
    made->meshIndex = uint32_t(node->consumerIndex);
    return true;
  }
  uint32_t meshIndex = appendMesh(out, emptyMesh());
  if (meshIndex == meshNoIndex) return false;
  node->consumerIndex = int32_t(meshIndex);
  made->meshIndex = meshIndex;
  VrmlNode* geometry = nodeOf(VRML_FIELD(node, Shape, "geometry"));
  if (!geometry) return true;

  VrmlNode* appearance = nodeOf(VRML_FIELD(node, Shape, "appearance"));
  if (appearance && !isType(appearance, VrmlNodeType::Appearance)) {
    report(out->sink, meshcode::wrongNodeType);
    appearance = nullptr;
  }
  uint32_t textureIndex = meshNoIndex, materialIndex = meshNoIndex;
  bool lit = false;
  if (appearance) {
    VrmlNode* texture = nodeOf(VRML_FIELD(appearance, Appearance, "texture"));
    bool supported = false;
    if (texture && isTextureType(texture, &supported)) {
      if (supported) {
        textureIndex = convertImageTexture(ctx, texture);
        // In the mesh meshNoIndex stands for no texture, but as an answer of convertImageTexture
        // it means stop. It is tested here, before the two meanings can mix.
        if (textureIndex == meshNoIndex) return false;
      } else if (!warn(out->sink, meshcode::textureNotSupported)) {
        return false;
      }
    } else if (texture && !warn(out->sink, meshcode::wrongNodeType)) {
      return false;
    }
    VrmlNode* material = nodeOf(VRML_FIELD(appearance, Appearance, "material"));
    lit = material != nullptr;
    if (isType(material, VrmlNodeType::Material)) {
      materialIndex = convertMaterial(ctx, material);
      if (materialIndex == meshNoIndex) return false;
    } else if (material) {
      report(out->sink, meshcode::wrongNodeType);
    }
  }
  if (materialIndex == meshNoIndex) {
    materialIndex = addUnlitMaterial(out);
    if (materialIndex == meshNoIndex) return false;
  }
  Mesh* mesh = meshAt(out, meshIndex);
  mesh->textureIndex = textureIndex;
  mesh->materialIndex = materialIndex;
  return convertGeometry(ctx, geometry, lit, meshIndex) && countMeshOutput(out, meshIndex);
}

bool convertWorldInfo(Vrml2Context* ctx, VrmlNode* node) {
  // The folder is null while the model's own nodes are converted. An included file beside the
  // model has a folder of length 0 but with non-null bytes, because joinBytes allocates at least
  // one byte, so the pointer is tested and not the length.
  if (ctx->folder.bytes) return true;  // an included file's title and information are not the scene's
  MeshNode* root = ctx->out.root;
  const VrmlFieldSlot* title = VRML_FIELD(node, WorldInfo, "title");
  if (given(title)) {
    // The first title that is not empty wins; an empty one leaves the place free for a later
    // WorldInfo. The first element of `info` follows the same rule below.
    if (root->title.length) {
      if (!warn(ctx->out.sink, meshcode::duplicateWorldInfo)) return false;
    } else {
      root->title = meshStringOf(slotString(*title));
    }
  }
  const VrmlFieldSlot* info = VRML_FIELD(node, WorldInfo, "info");
  if (elementCount(info) > 0) {
    if (root->info.length) {
      if (!warn(ctx->out.sink, meshcode::duplicateWorldInfo)) return false;
    } else {
      root->info = stringElement(info, 0);
    }
  }
  return true;
}

// A grouping node's MeshNode and its children.
bool convertGroup(Vrml2Context* ctx, VrmlNode* node, MeshNode* parent) {
  MeshNode* made = addMeshNode(&ctx->out, parent, defNameOf(node));
  if (!made) return false;
  switch (VrmlNodeType(node->type)) {
    case VrmlNodeType::Transform: {
      // These arrays stay unset when a field is absent, so each is passed on only if readFloats
      // answered true; otherwise composeTransform gets a null pointer for that part.
      float translation[3], rotation[4], scale[3], center[3], scaleOrientation[4];
      bool t = readFloats(VRML_FIELD(node, Transform, "translation"), translation, 3);
      bool r = readFloats(VRML_FIELD(node, Transform, "rotation"), rotation, 4);
      bool s = readFloats(VRML_FIELD(node, Transform, "scale"), scale, 3);
      bool c = readFloats(VRML_FIELD(node, Transform, "center"), center, 3);
      bool o = readFloats(VRML_FIELD(node, Transform, "scaleOrientation"), scaleOrientation, 4);
      setNodeTransform(made, composeTransform(t ? translation : nullptr, r ? rotation : nullptr, s ? scale : nullptr,
                                              o ? scaleOrientation : nullptr, c ? center : nullptr));
      return convertChildren(ctx, VRML_FIELD(node, Transform, "children"), made, allChildrenShown);
    }
    case VrmlNodeType::Group:
      return convertChildren(ctx, VRML_FIELD(node, Group, "children"), made, allChildrenShown);
    case VrmlNodeType::Anchor:
      return convertChildren(ctx, VRML_FIELD(node, Anchor, "children"), made, allChildrenShown);
    case VrmlNodeType::Collision:
      return convertChildren(ctx, VRML_FIELD(node, Collision, "children"), made, allChildrenShown);
    case VrmlNodeType::Switch: {
      int32_t choice = int32Or(VRML_FIELD(node, Switch, "whichChoice"), -1);
      // whichChoice is -1 by default, which is also the value of allChildrenShown. Passing a
      // negative choice on unchanged would show the whole Switch instead of nothing.
      return convertChildren(ctx, VRML_FIELD(node, Switch, "choice"), made, choice < 0 ? noChildShown : choice);
    }
    case VrmlNodeType::LOD:
      made->kind = meshNodeLevelOfDetail;
      // All levels are converted, but only the first keeps the visibility.
      return convertChildren(ctx, VRML_FIELD(node, LOD, "level"), made, 0);
    case VrmlNodeType::Billboard:
      return convertBillboard(ctx, node, made) &&
             convertChildren(ctx, VRML_FIELD(node, Billboard, "children"), made, allChildrenShown);
    default:
      return true;
  }
}

// A file a producer wrote with Z up is turned so that Z becomes Y: a file point (x, y, z) goes
// to (x, z, -y).
void turnZUp(MeshNode* node) {
  // Each group of three entries is where one axis of the file goes: X stays, Y becomes -Z and Z
  // becomes Y. The point (1, 2, 3) ends at (1, 3, -2).
  const float zUp[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  for (int i = 0; i < 9; ++i) node->transform[i] = zUp[i];
}

// The roots of an included file's scene under `group`, converted as that file's own.
bool convertIncluded(Vrml2Context* ctx, InlineFile* file, MeshNode* group) {
  if (!file->scene) {  // parsed and expanded once; every later Inline of it shares the nodes
    VrmlScene* scene = allocateOf<VrmlScene>(ctx->inlines->parseArena, 1, ctx->out.sink);
    if (!scene) return false;
    *scene = VrmlScene{};
    if (!parseVrml2(scene, file->text, file->text + file->size, ctx->inlines->parseArena, ctx->out.sink) ||
        !expandVrml2Scene(scene, file->size, ctx->out.sink))
      return false;
    // Set only after both steps succeeded, so a scene found here is complete. Its nodes keep their
    // consumerIndex, so a second Inline of the file adds MeshNodes but reuses the meshes and
    // materials.
    file->scene = scene;
  }
  const VrmlScene* scene = static_cast<const VrmlScene*>(file->scene);
  if (scene->zUp) turnZUp(group);
  // Includes can nest, so the settings of the including file are saved here and put back after the
  // loop, also when it stopped on a failure. Otherwise the nodes after the Inline would look for
  // their textures in the wrong folder.
  uint8_t ambientInEmissive = ctx->ambientInEmissive;
  TextSlice folder = ctx->folder;
  ctx->ambientInEmissive = scene->ambientInEmissive;
  ctx->folder = file->folder;
  bool ok = true;
  for (uint32_t i = 0; ok && i < scene->rootCount; ++i) ok = convertNode(ctx, scene->roots[i], group);
  ctx->ambientInEmissive = ambientInEmissive;
  ctx->folder = folder;
  return ok;
}

// An Inline: a group labelled with its first URL, holding the file that URL names when it can
// be read (a missing or refused file is a warning and leaves the group empty).
bool convertInline(Vrml2Context* ctx, VrmlNode* node, MeshNode* parent) {
  const VrmlFieldSlot* urls = VRML_FIELD(node, Inline, "url");
  if (!ctx->inlines || elementCount(urls) == 0) return true;
  TextSlice url = loadPacked<TextSlice>(slotElements(*urls));
  MeshNode* group = addMeshNode(&ctx->out, parent, defNameOf(node));
  if (!group) return false;
  group->title = meshStringOf(url);
  InlineFile* file;
  if (!beginInline(ctx->inlines, url, &file)) return false;
  // A null file was never entered on the loader's chain, so endInline must not run for it. A file
  // that was entered is left again even when its conversion failed.
  if (!file) return true;
  bool ok = convertIncluded(ctx, file, group);
  endInline(ctx->inlines, file);
  return ok;
}

bool convertNode(Vrml2Context* ctx, VrmlNode* node, MeshNode* parent) {
  switch (VrmlNodeType(node->type)) {
    case VrmlNodeType::Inline: {
      // Inlines and groups share one depth count, so the nesting inside an included file adds to
      // that of the place that includes it.
      if (ctx->depth >= vrmlNestingLimit) return fail(ctx->out.sink, meshcode::nestingTooDeep);
      ++ctx->depth;
      bool converted = convertInline(ctx, node, parent);
      --ctx->depth;
      return converted;
    }
    case VrmlNodeType::Transform:
    case VrmlNodeType::Group:
    case VrmlNodeType::Anchor:
    case VrmlNodeType::Collision:
    case VrmlNodeType::Switch:
    case VrmlNodeType::LOD:
    case VrmlNodeType::Billboard: {
      // The parser and the expansion bound the nesting; this holds the walk to the same bound
      // whatever graph it is given.
      if (ctx->depth >= vrmlNestingLimit) return fail(ctx->out.sink, meshcode::nestingTooDeep);
      ++ctx->depth;
      bool converted = convertGroup(ctx, node, parent);
      --ctx->depth;
      return converted;
    }
    case VrmlNodeType::Shape:
      return convertShape(ctx, node, parent);
    case VrmlNodeType::Material:
      return convertMaterial(ctx, node) != meshNoIndex;
    case VrmlNodeType::ImageTexture:
      return convertImageTexture(ctx, node) != meshNoIndex;
    case VrmlNodeType::WorldInfo:
      return convertWorldInfo(ctx, node);
    case VrmlNodeType::Background:
      return convertBackgroundNode(ctx, node);
    default:
      return true;  // lights, sensors, interpolators, viewpoints, geometry outside a Shape, …
  }
}

}  // namespace

bool convertVrml2Scene(const VrmlScene* scene, Arena documentArena, const uint8_t*, MeshScene** result,
                       DiagnosticSink* sink, InlineLoader* inlines) {
  *result = nullptr;
  Vrml2Context ctx{};
  sceneBuilderStart(&ctx.out, documentArena, sink);
  ctx.ambientInEmissive = scene->ambientInEmissive;
  ctx.inlines = inlines;
  MeshNode* root = addMeshNode(&ctx.out, nullptr, MeshString{nullptr, 0});
  if (!root) return false;
  ctx.out.root = root;
  if (scene->zUp) turnZUp(root);
  for (uint32_t i = 0; i < scene->rootCount; ++i) {
    VrmlNode* node = scene->roots[i];
    if (node && !convertNode(&ctx, node, root)) return false;
  }
  MeshScene* meshScene = allocateOf<MeshScene>(documentArena, 1, sink);
  // The result is handed over only after sceneBuilderFinish, so on each failure the caller sees
  // the null set at the start. 65001 is the Windows code page number of UTF-8, the encoding that
  // the VRML 2.0 header names.
  if (!meshScene || !sceneBuilderFinish(&ctx.out, 65001, meshScene)) return false;
  *result = meshScene;
  return true;
}
