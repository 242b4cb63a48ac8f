// A VRML 2.0 Background: the sky rings from the zenith down, the ground rings from the nadir
// up, and up to six panorama squares, as meshes and one MeshBackground record.
#pragma once
#include <cstdint>
#include "mesh/mesh_scene.h"
#include "mesh/scene_builder.h"

enum : uint32_t { panoramaBack, panoramaBottom, panoramaFront, panoramaLeft, panoramaRight, panoramaTop };

// The fields of one Background node; absent lists have count 0.
struct BackgroundInput {
  MeshString name;
  const float* skyColours;  // RGB triples
  uint32_t skyColourCount;
  const float* skyAngles;
  uint32_t skyAngleCount;
  const float* groundColours;
  uint32_t groundColourCount;
  const float* groundAngles;
  uint32_t groundAngleCount;
  bool hasUrl[6];  // the URL field holds at least one string, in panorama order
  MeshString urls[6];  // its first string
};

// Appends one MeshBackground, one unlit material, the meshes and the panorama textures.
// Fails on memory, on the scene limits, or on a stop answer.
bool convertBackgroundInput(SceneBuilder* builder, const BackgroundInput& input);
