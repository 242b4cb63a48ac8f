// VRML 2.0 texts parsed, expanded and converted, for the tests of the scene walk.
#pragma once
#include <string>
#include "formats/vrml/vrml2_parser.h"
#include "mesh/vrml2_convert.h"
#include "tests/mesh/mesh_test_support.h"

// Runs a scene body through parsing, expansion and conversion and keeps everything the stages
// share: the text, both arenas and one sink that collects the reports of all three. parsed and
// converted tell at which step a text failed. Check ok() before using the accessors, since they
// dereference scene.
struct SceneFromText {
  std::vector<uint8_t> text;
  ArenaHolder parseArena, documentArena;
  RecordingSink seen;
  VrmlScene vrml{};
  MeshScene* scene = nullptr;
  bool parsed = false, converted = false;

  // The flags stand for what the producer identification would have found.
  explicit SceneFromText(const std::string& body, uint8_t zUp = 0, uint8_t ambientInEmissive = 0,
                         uint32_t stopAt = 0) {
    std::string whole = "#VRML V2.0 utf8\n" + body;
    text.assign(whole.begin(), whole.end());
    text.shrink_to_fit();
    seen.stopAt = stopAt;
    parsed = parseVrml2(&vrml, text.data(), text.data() + text.size(), parseArena.arena, &seen.sink) &&
             expandVrml2Scene(&vrml, text.size(), &seen.sink);
    if (!parsed) return;
    // Set after the parse, so these arguments replace whatever the parser stored, and before the
    // conversion, which receives them through vrml.
    vrml.zUp = zUp;
    vrml.ambientInEmissive = ambientInEmissive;
    converted = convertVrml2Scene(&vrml, documentArena.arena, text.data(), &scene, &seen.sink);
  }
  bool ok() const { return parsed && converted; }
  const MeshNode& node(uint32_t i) const { return *scene->nodes[i]; }
  const Mesh& mesh(uint32_t i) const { return scene->meshes[i]; }
  const MeshMaterial& material(uint32_t i) const { return scene->materials[i]; }
  std::string name(uint32_t i) const { return std::string(node(i).name.bytes, node(i).name.length); }
};

// Null bytes give an empty string, provided length is zero too, because the length is still
// applied.
inline std::string textOf(MeshString s) { return std::string(s.bytes ? s.bytes : "", s.length); }
