// VRML 1.0 text parsed and converted into a MeshScene, with every code recorded.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "formats/vrml/vrml1_parser.h"
#include "mesh/mesh_build.h"
#include "mesh/vrml1_convert.h"
#include "tests/mesh/mesh_test_support.h"

struct Vrml1Convert {
  std::vector<uint8_t> bytes;
  RecordingSink recorder;
  Arena parseArena = arenaCreate();
  Arena documentArena = arenaCreate();
  VrmlV1Scene parsed{};
  MeshScene* scene = nullptr;
  bool parsedOk = false;
  bool ok = false;

  explicit Vrml1Convert(const std::string& body, uint32_t stopAt = 0,
                        const Vrml1Limits& limits = defaultVrml1Limits()) {
    std::string text = "#VRML V1.0 ascii\n" + body;
    bytes.assign(text.begin(), text.end());
    bytes.shrink_to_fit();
    if (stopAt) recorder.stopOn(stopAt);
    parsedOk = parseVrml1(&parsed, bytes.data(), bytes.data() + bytes.size(), parseArena, &recorder.sink);
    ok = parsedOk && convertVrml1Scene(&parsed, documentArena, &scene, &recorder.sink, limits);
  }
  ~Vrml1Convert() {
    arenaDestroy(parseArena);
    arenaDestroy(documentArena);
  }
  std::string codes() const {
    std::string out;
    char buffer[16];
    for (uint32_t code : recorder.codes()) {
      snprintf(buffer, sizeof buffer, "%s%08X", out.empty() ? "" : " ", code);
      out += buffer;
    }
    return out;
  }
  const MeshNode* node(uint32_t i) const { return scene->nodes[i]; }
  const Mesh& mesh(uint32_t i) const { return scene->meshes[i]; }
  // The mesh of the first shape node in the node list.
  const Mesh& firstShapeMesh() const {
    for (uint32_t i = 0; i < scene->nodeCount; ++i)
      if (scene->nodes[i]->kind == meshNodeShape) return scene->meshes[scene->nodes[i]->meshIndex];
    return scene->meshes[0];
  }
};

// A copy of a field of a packed record, so that no reference binds to a misaligned field.
template <class T>
inline T val(T value) {
  return value;
}

inline std::string meshText(MeshString s) { return std::string(s.bytes ? s.bytes : "", s.length); }
