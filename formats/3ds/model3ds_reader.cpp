// The 3DS chunk walk: one static tree of chunk descriptors says, per chunk id, how many bytes of
// fixed data follow the header, which chunks may appear inside, and which handler stores the data.
// Chunks the tree does not list are skipped with their content; every chunk must fit its parent.
#include <cmath>
#include "formats/3ds/material_names.h"
#include "formats/3ds/model3ds.h"
#include "foundation/numeric.h"

namespace {

struct ReadState {
  Arena arena;
  DiagnosticSink* sink;
  GrowArray meshes;     // Mesh3ds records
  GrowArray materials;  // Material3ds records
  GrowArray groups;     // FaceGroup3ds records of the current object's face list
  MaterialNames materialNames;  // the names of the finished materials, for face groups
  bool hasMasterScale;
  float masterScale;
  // The colour that colour chunks write: an index, because the material array moves as it grows.
  int64_t selectedMaterial;  // −1: none
  uint32_t selectedSlot;     // 0 ambient, 1 diffuse, 2 specular
  uint32_t textureCoordinateCount;  // of the current object's last texture-coordinate list
  Fault3ds fault;

  bool fail(Fault3ds why) {
    fault = why;
    return false;
  }
  uint64_t meshCount() const { return meshes.usedBytes / sizeof(Mesh3ds); }
  uint64_t materialCount() const { return materials.usedBytes / sizeof(Material3ds); }
  // A mesh or material chunk is reachable only inside its object, so the object exists.
  Mesh3ds& mesh() { return reinterpret_cast<Mesh3ds*>(meshes.data)[meshCount() - 1]; }
  Material3ds& material() { return reinterpret_cast<Material3ds*>(materials.data)[materialCount() - 1]; }
};

// Reads the fixed data at the start of `chunk` and may move `position` past more of it
// (a name, a face list); what follows the position is walked as sub-chunks.
using ChunkHandler = bool (*)(ReadState& state, const ByteView& chunk, uint64_t& position);
// Runs after the sub-chunks of a chunk: checks that need the whole object.
using ChunkFinisher = bool (*)(ReadState& state);

struct ChunkType {
  uint16_t id;
  uint8_t fixedSize;  // header included
  ChunkHandler read;
  const ChunkType* children = nullptr;
  uint8_t childCount = 0;
  ChunkFinisher finish = nullptr;
};

constexpr uint64_t headerSize = 6;

// Copies `count` elements of `size` bytes from the chunk into the arena; null for none.
bool copyToArena(ReadState& state, const ByteView& from, uint64_t count, uint64_t size, void** out) {
  *out = nullptr;
  if (count == 0) return true;
  void* block = allocateArray(state.arena, count, size, state.sink);
  if (!block) return state.fail(Fault3ds::outOfMemory);
  byteCopy(block, from.data, count * size);
  *out = block;
  return true;
}

bool readName(ReadState& state, const ByteView& chunk, uint64_t& position, Name3ds* name) {
  for (uint64_t i = position; i < chunk.size; ++i) {
    if (chunk.u8(i) == 0) {
      *name = Name3ds{chunk.data + position, uint32_t(i - position), 0};
      position = i + 1;
      return true;
    }
  }
  return state.fail(Fault3ds::unterminatedName);
}

bool readFloats(const ByteView& chunk, uint64_t offset, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = chunk.f32le(offset + 4 * uint64_t(i));
  return true;
}

// --- handlers ---

bool ignore(ReadState&, const ByteView&, uint64_t&) { return true; }

bool skip(ReadState&, const ByteView& chunk, uint64_t& position) {
  position = chunk.size;
  return true;
}

bool masterScale(ReadState& state, const ByteView& chunk, uint64_t&) {
  if (state.hasMasterScale) return state.fail(Fault3ds::secondMasterScale);
  float scale = chunk.f32le(6);
  if (!std::isfinite(scale)) return state.fail(Fault3ds::masterScaleNotFinite);
  state.masterScale = scale;
  state.hasMasterScale = true;
  return true;
}

bool meshVersion(ReadState& state, const ByteView& chunk, uint64_t&) {
  return chunk.u16le(6) == 3 || state.fail(Fault3ds::meshVersion);
}

bool newMesh(ReadState& state, const ByteView& chunk, uint64_t& position) {
  Mesh3ds mesh{};
  mesh.localAxis[0][0] = mesh.localAxis[1][1] = mesh.localAxis[2][2] = 1.0f;
  mesh.materialIndex = -1;
  if (!growArrayAppend(&state.meshes, &mesh, sizeof mesh, state.arena, state.sink))
    return state.fail(Fault3ds::outOfMemory);
  state.textureCoordinateCount = 0;
  state.groups = GrowArray{};
  return readName(state, chunk, position, &state.mesh().name);
}

bool vertices(ReadState& state, const ByteView& chunk, uint64_t& position) {
  uint16_t count = chunk.u16le(6);
  if (chunk.size != 8 + 12 * uint64_t(count)) return state.fail(Fault3ds::listLength);
  void* copied;
  if (!copyToArena(state, chunk.slice(8, 12 * uint64_t(count)), count, 12, &copied)) return false;
  Mesh3ds& mesh = state.mesh();
  mesh.vertices = static_cast<float*>(copied);
  mesh.vertexCount = count;  // a second list replaces the first
  position = chunk.size;
  return true;
}

// The flags are not kept; they are data, not sub-chunks, so the position moves past them.
bool vertexFlags(ReadState& state, const ByteView& chunk, uint64_t& position) {
  if (chunk.size != 6 + 2 * uint64_t(state.mesh().vertexCount)) return state.fail(Fault3ds::listLength);
  position = chunk.size;
  return true;
}

bool faces(ReadState& state, const ByteView& chunk, uint64_t& position) {
  uint16_t count = chunk.u16le(6);
  uint64_t recordsEnd = 8 + 8 * uint64_t(count);
  if (chunk.size < recordsEnd) return state.fail(Fault3ds::faceListShort);
  uint16_t* indices = nullptr;
  if (count) {
    indices = allocateOf<uint16_t>(state.arena, 3 * uint64_t(count), state.sink);
    if (!indices) return state.fail(Fault3ds::outOfMemory);
    const uint8_t* records = chunk.checked(8, 8 * uint64_t(count));  // fits: checked above
    for (uint64_t f = 0; f < count; ++f)  // a, b, c; the face flags are dropped
      for (uint64_t k = 0; k < 3; ++k) indices[3 * f + k] = byte_order::le16(records + 8 * f + 2 * k);
  }
  Mesh3ds& mesh = state.mesh();
  mesh.faces = indices;
  mesh.faceCount = count;
  mesh.smoothingGroups = nullptr;  // groups belong to their face list
  state.groups = GrowArray{};
  position = recordsEnd;  // material groups and smoothing groups follow as sub-chunks
  return true;
}

bool materialGroup(ReadState& state, const ByteView& chunk, uint64_t& position) {
  Name3ds name;
  if (!readName(state, chunk, position, &name)) return false;
  if (chunk.size - position < 2) return state.fail(Fault3ds::groupShort);
  uint64_t count = chunk.u16le(position);
  position += 2;
  if (chunk.size - position < 2 * count) return state.fail(Fault3ds::groupShort);
  FaceGroup3ds group{materialNamesFind(&state.materialNames, name.bytes, name.length), uint32_t(count), nullptr};
  if (count) {
    group.faces = allocateOf<uint16_t>(state.arena, count, state.sink);
    if (!group.faces) return state.fail(Fault3ds::outOfMemory);
    for (uint64_t i = 0; i < count; ++i) group.faces[i] = chunk.u16le(position + 2 * i);
  }
  position += 2 * count;
  if (!growArrayAppend(&state.groups, &group, sizeof group, state.arena, state.sink))
    return state.fail(Fault3ds::outOfMemory);
  if (group.materialIndex >= 0) state.mesh().materialIndex = group.materialIndex;
  return true;
}

// One mask per face; a list that does not cover every face is not used.
bool smoothingGroups(ReadState& state, const ByteView& chunk, uint64_t& position) {
  Mesh3ds& mesh = state.mesh();
  const uint64_t count = mesh.faceCount;
  position = chunk.size;
  if (count == 0 || chunk.size - 6 < 4 * count) return true;
  uint32_t* masks = allocateOf<uint32_t>(state.arena, count, state.sink);
  if (!masks) return state.fail(Fault3ds::outOfMemory);
  for (uint64_t i = 0; i < count; ++i) masks[i] = chunk.u32le(6 + 4 * i);
  mesh.smoothingGroups = masks;
  return true;
}

bool textureCoordinates(ReadState& state, const ByteView& chunk, uint64_t& position) {
  uint16_t count = chunk.u16le(6);
  if (count != state.mesh().vertexCount) return state.fail(Fault3ds::textureCoordinateCount);
  if (chunk.size != 8 + 8 * uint64_t(count)) return state.fail(Fault3ds::listLength);
  void* copied;
  if (!copyToArena(state, chunk.slice(8, 8 * uint64_t(count)), count, 8, &copied)) return false;
  state.mesh().textureCoordinates = static_cast<float*>(copied);
  state.textureCoordinateCount = count;
  position = chunk.size;
  return true;
}

bool localAxis(ReadState& state, const ByteView& chunk, uint64_t&) {
  return readFloats(chunk, 6, &state.mesh().localAxis[0][0], 12);
}

// The object is complete: whatever order its lists came in, every face and texture
// coordinate must refer to the vertices it finally has.
bool finishMesh(ReadState& state) {
  Mesh3ds& mesh = state.mesh();
  void* groups = nullptr;
  uint32_t groupCount = 0;  // the record is packed: its fields are written by value
  if (!growArrayFinish(&state.groups, sizeof(FaceGroup3ds), &groups, &groupCount, state.arena, state.sink))
    return state.fail(Fault3ds::outOfMemory);
  mesh.groups = static_cast<FaceGroup3ds*>(groups);
  mesh.groupCount = groupCount;
  state.groups = GrowArray{};
  if (mesh.textureCoordinates && state.textureCoordinateCount != mesh.vertexCount)
    return state.fail(Fault3ds::textureCoordinateCount);
  for (uint64_t i = 0; i < 3 * uint64_t(mesh.faceCount); ++i)
    if (mesh.faces[i] >= mesh.vertexCount) return state.fail(Fault3ds::faceIndex);
  return true;
}

bool newMaterial(ReadState& state, const ByteView&, uint64_t&) {
  Material3ds material{};
  for (int i = 0; i < 3; ++i) {
    material.diffuse[i] = 1.0f;
    material.specular[i] = 0.2f;
  }
  material.shininess = 16.0f;
  if (!growArrayAppend(&state.materials, &material, sizeof material, state.arena, state.sink))
    return state.fail(Fault3ds::outOfMemory);
  state.selectedMaterial = -1;
  return true;
}

// Face groups see the materials before them; a material's name is final when its block ends.
bool finishMaterial(ReadState& state) {
  const Name3ds& name = state.material().name;
  return materialNamesAdd(&state.materialNames, name.bytes, name.length, uint32_t(state.materialCount() - 1),
                          state.arena, state.sink) ||
         state.fail(Fault3ds::outOfMemory);
}

bool materialName(ReadState& state, const ByteView& chunk, uint64_t& position) {
  return readName(state, chunk, position, &state.material().name);
}

bool mapFileName(ReadState& state, const ByteView& chunk, uint64_t& position) {
  return readName(state, chunk, position, &state.material().textureFileName);  // the last map wins
}

template <uint32_t slot>
bool selectColour(ReadState& state, const ByteView&, uint64_t&) {
  state.selectedMaterial = int64_t(state.materialCount()) - 1;
  state.selectedSlot = slot;
  return true;
}

void storeColour(ReadState& state, const float rgb[3]) {
  if (state.selectedMaterial < 0) return;
  Material3ds& material = reinterpret_cast<Material3ds*>(state.materials.data)[state.selectedMaterial];
  float* target = state.selectedSlot == 0 ? material.ambient
                  : state.selectedSlot == 1 ? material.diffuse : material.specular;
  for (int i = 0; i < 3; ++i) target[i] = rgb[i];
}

bool colourFloats(ReadState& state, const ByteView& chunk, uint64_t&) {
  float rgb[3];
  readFloats(chunk, 6, rgb, 3);
  for (float c : rgb)
    if (c != c) return state.fail(Fault3ds::colourNaN);
  storeColour(state, rgb);
  return true;
}

bool colourLinearFloats(ReadState& state, const ByteView& chunk, uint64_t&) {
  float rgb[3];
  readFloats(chunk, 6, rgb, 3);
  for (float& c : rgb) {
    if (c != c) return state.fail(Fault3ds::colourNaN);
    c = float(linearToSrgb8(c)) / 255.0f;
  }
  storeColour(state, rgb);
  return true;
}

// Transparency (chunk 0xA050): a whole percentage, or a float that the format stores as a
// fraction of one; either is kept within 0 … 1.
void storeTransparency(ReadState& state, float fraction) {
  state.material().transparency = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;  // NaN gives 0
}

bool transparencyPercent(ReadState& state, const ByteView& chunk, uint64_t&) {
  storeTransparency(state, float(chunk.u16le(6)) / 100.0f);
  return true;
}

bool transparencyFraction(ReadState& state, const ByteView& chunk, uint64_t&) {
  storeTransparency(state, chunk.f32le(6));
  return true;
}

bool colourBytes(ReadState& state, const ByteView& chunk, uint64_t&) {
  constexpr float oneOver255 = 1.0f / 255.0f;
  float rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = float(chunk.u8(6 + uint64_t(i))) * oneOver255;
  storeColour(state, rgb);
  return true;
}

// --- the chunk tree, leaves first ---

template <uint8_t N>
constexpr ChunkType parent(uint16_t id, uint8_t fixedSize, ChunkHandler read, const ChunkType (&children)[N],
                           ChunkFinisher finish = nullptr) {
  return ChunkType{id, fixedSize, read, children, N, finish};
}

constexpr ChunkType materialColours[] = {
    {0x0011, 9, colourBytes}, {0x0010, 18, colourFloats}, {0x0012, 9, colourBytes}, {0x0013, 18, colourLinearFloats}};
constexpr ChunkType backgroundColours[] = {{0x0010, 18, ignore}, {0x0013, 18, ignore}};
constexpr ChunkType percentages[] = {{0x0030, 8, ignore}, {0x0031, 10, ignore}};
constexpr ChunkType transparencies[] = {{0x0030, 8, transparencyPercent}, {0x0031, 10, transparencyFraction}};
constexpr ChunkType mapChunks[] = {
    {0x0030, 8, ignore},   {0x0031, 10, ignore},  {0xA300, 6, mapFileName}, {0xA351, 8, ignore},
    {0xA353, 10, ignore},  {0xA354, 10, ignore},  {0xA356, 10, ignore},     {0xA358, 10, ignore},
    {0xA35A, 10, ignore},  {0xA35C, 10, ignore}};
constexpr ChunkType materialChunks[] = {
    {0xA000, 6, materialName},
    parent(0xA010, 6, selectColour<0>, materialColours),
    parent(0xA020, 6, selectColour<1>, materialColours),
    parent(0xA030, 6, selectColour<2>, materialColours),
    parent(0xA040, 6, ignore, percentages),
    parent(0xA041, 6, ignore, percentages),
    parent(0xA050, 6, ignore, transparencies),
    parent(0xA052, 6, ignore, percentages),
    parent(0xA053, 6, ignore, percentages),
    {0xA081, 6, skip},
    parent(0xA084, 6, ignore, percentages),
    {0xA087, 10, ignore},
    {0xA08A, 6, ignore},
    {0xA100, 8, ignore},
    parent(0xA200, 6, ignore, mapChunks),  // texture map
    parent(0xA204, 6, ignore, mapChunks),  // specular map
    parent(0xA230, 6, ignore, mapChunks),  // bump map
    parent(0xA220, 6, ignore, mapChunks),  // reflection map
    {0xA240, 6, skip},
    {0xA250, 6, skip}};
constexpr ChunkType faceChunks[] = {{0x4130, 6, materialGroup}, {0x4150, 6, smoothingGroups}};
constexpr ChunkType triangleMeshChunks[] = {
    {0x4110, 8, vertices},           {0x4111, 6, vertexFlags},  parent(0x4120, 8, faces, faceChunks),
    {0x4140, 8, textureCoordinates}, {0x4160, 54, localAxis},   {0x4165, 7, ignore}};
constexpr ChunkType objectChunks[] = {
    parent(0x4100, 6, ignore, triangleMeshChunks), {0x4600, 6, skip}, {0x4700, 6, skip}};
constexpr ChunkType editorChunks[] = {
    {0x0100, 10, masterScale},
    parent(0x1200, 6, ignore, backgroundColours),
    {0x1201, 6, ignore},
    {0x1400, 10, ignore},
    {0x1420, 8, ignore},
    {0x1450, 10, ignore},
    {0x1460, 10, ignore},
    {0x1500, 18, ignore},
    {0x2100, 6, skip},
    {0x2200, 6, skip},
    {0x2201, 6, skip},
    {0x7001, 6, skip},
    parent(0x4000, 6, newMesh, objectChunks, finishMesh),
    parent(0xAFFF, 6, newMaterial, materialChunks, finishMaterial),
    {0x3D3E, 10, meshVersion}};
constexpr ChunkType mainChunks[] = {parent(0x3D3D, 6, ignore, editorChunks), {0x0002, 10, ignore}, {0xB000, 6, skip}};
constexpr ChunkType fileChunk = parent(0x4D4D, 6, ignore, mainChunks);

// The tree is a fixed five levels deep, so the recursion is bounded by the table, not the file.
bool walk(ReadState& state, const ChunkType& type, const ByteView& chunk) {
  if (type.fixedSize > chunk.size) return state.fail(Fault3ds::chunkShorterThanData);
  uint64_t position = type.fixedSize;
  if (!type.read(state, chunk, position)) return false;
  while (position < chunk.size) {
    if (chunk.size - position < headerSize) return state.fail(Fault3ds::chunkHeaderCut);
    uint16_t id = chunk.u16le(position);
    uint64_t length = chunk.u32le(position + 2);
    if (length < headerSize || length > chunk.size - position) return state.fail(Fault3ds::chunkLength);
    for (uint8_t i = 0; i < type.childCount; ++i) {
      if (type.children[i].id == id) {
        if (!walk(state, type.children[i], chunk.slice(position, length))) return false;
        break;
      }
    }
    position += length;
  }
  return !type.finish || type.finish(state);
}

}  // namespace

bool read3dsModel(Model3ds* model, ByteView file, Arena arena, DiagnosticSink* sink, Fault3ds* fault) {
  ReadState state{};
  state.arena = arena;
  state.sink = sink;
  state.selectedMaterial = -1;
  bool ok = walk(state, fileChunk, file);
  if (fault) *fault = state.fault;
  if (!ok) return false;
  model->materialCount = uint32_t(state.materialCount());
  model->meshCount = uint32_t(state.meshCount());
  model->masterScale = state.hasMasterScale ? state.masterScale : 1.0f;
  model->materials = reinterpret_cast<Material3ds*>(state.materials.data);
  model->meshes = reinterpret_cast<Mesh3ds*>(state.meshes.data);
  return true;
}
