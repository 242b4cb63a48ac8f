// Generated scenes with hostile field values (indices far outside their lists, negative and
// huge counts, repeated and collinear points, not-a-number-like extremes, empty lists): every
// conversion either fails with a report or yields a scene whose indices stay inside their lists.
#include <cstdio>
#include "tests/mesh/vrml2_scene_support.h"

namespace {

// Draws VRML scene text from one running state: small helpers write single values and bracketed
// lists, geometry() fills a shape with them, and node() nests shapes inside grouping nodes. Each
// draw advances the state, so adding or removing one shifts everything drawn after it. The test
// below parses and converts each text, then hands the converted scenes to expectIndicesInside.
struct Random {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  // Drops the low 8 bits first, because the low bits of a generator that wraps at 2^32 repeat
  // after short cycles. n must not be zero.
  uint32_t below(uint32_t n) { return (next() >> 8) % n; }
  std::string integer() {
    static const char* specials[] = {"0", "-1", "-2", "1", "2", "3", "7", "2147483647", "-2147483648", "65536"};
    if (below(3) == 0) return specials[below(10)];
    // Two draws in three land here and give -2 to 9. Point lists hold at most 7 elements, so even
    // these small values can fall outside them, and -1 also ends a face.
    return std::to_string(int(below(12)) - 2);
  }
  std::string number() {
    static const char* specials[] = {"0", "-0", "1e30", "-1e30", "1e-30", "3.4e38", "1e-45", "0.5", "-3", "7"};
    if (below(4) == 0) return specials[below(10)];
    // The whole part is -4 to 4 and the fraction is not padded: draws of 1 and 5 give "-3.5", not
    // "-3.05".
    return std::to_string(int(below(9)) - 4) + "." + std::to_string(below(100));
  }
  std::string numbers(int perElement) {
    std::string out = "[";
    for (uint32_t i = 0, n = below(8); i < n; ++i)
      for (int k = 0; k < perElement; ++k) out += " " + number();
    return out + " ]";
  }
  std::string colours() {
    std::string out = "[";
    for (uint32_t i = 0, n = below(6); i < n; ++i) out += " 0." + std::to_string(below(10)) + " 1 0";
    return out + " ]";
  }
  std::string integers() {
    std::string out = "[";
    for (uint32_t i = 0, n = below(24); i < n; ++i) out += " " + integer();
    return out + " ]";
  }
  std::string boolean() { return below(2) ? "TRUE" : "FALSE"; }
  std::string rotations() {
    std::string out = "[";
    for (uint32_t i = 0, n = below(5); i < n; ++i) out += " 0 1 0 " + number();
    return out + " ]";
  }

  // Each list draws its own length, so indices, normals, colours and heights seldom agree in
  // count. An ElevationGrid can ask for 2147483647 columns with at most 7 heights behind them. The
  // optional parts are drawn separately, which also covers shapes without normals, colours or
  // texture coordinates.
  std::string geometry() {
    switch (below(7)) {
      case 0:
        return "IndexedFaceSet { coord Coordinate { point " + numbers(3) + " } coordIndex " + integers() +
               (below(2) ? " normal Normal { vector " + numbers(3) + " } normalIndex " + integers() : "") +
               (below(2) ? " color Color { color " + colours() + " } colorIndex " + integers() : "") +
               (below(2) ? " texCoord TextureCoordinate { point " + numbers(2) + " } texCoordIndex " + integers()
                         : "") +
               " colorPerVertex " + boolean() + " normalPerVertex " + boolean() + " ccw " + boolean() + " }";
      case 1:
        return "Extrusion { crossSection " + numbers(2) + " spine " + numbers(3) + " scale " + numbers(2) +
               " orientation " + rotations() + " beginCap " + boolean() + " ccw " + boolean() + " creaseAngle " +
               number() + " }";
      case 2:
        return "ElevationGrid { xDimension " + integer() + " zDimension " + integer() + " xSpacing " + number() +
               " height " + numbers(1) + (below(2) ? " color Color { color " + colours() + " }" : "") +
               " colorPerVertex " + boolean() +
               (below(2) ? " normal Normal { vector " + numbers(3) + " }" : "") + " normalPerVertex " + boolean() +
               (below(2) ? " texCoord TextureCoordinate { point " + numbers(2) + " }" : "") + " }";
      case 3:
        return "Cylinder { radius " + number() + " height " + number() + " top " + boolean() + " }";
      case 4:
        return "Cone { bottomRadius " + number() + " height " + number() + " side " + boolean() + " }";
      case 5:
        return "Box { size " + number() + " " + number() + " " + number() + " }";
      default:
        return "Sphere { radius " + number() + " }";
    }
  }
  std::string node(int depth) {
    // Kinds 6 and above are Shapes, so past depth 3 the choice of 6 or 7 ends the recursion. With
    // two children at most per group, one call from depth 0 gives no more than 16 shapes.
    uint32_t kind = depth > 3 ? 6 + below(2) : below(9);
    switch (kind) {
      case 0:
        return "Transform { rotation 0 0 1 " + number() + " scale " + number() + " 1 1 center " + number() +
               " 0 0 children [ " + node(depth + 1) + " " + node(depth + 1) + " ] }";
      case 1:
        // whichChoice may be -1, which selects nothing, or lie far beyond the three choices, one
        // of which is NULL.
        return "Switch { whichChoice " + integer() + " choice [ " + node(depth + 1) + " NULL " + node(depth + 1) +
               " ] }";
      case 2:
        return "LOD { level [ " + node(depth + 1) + " " + node(depth + 1) + " ] }";
      case 3:
        return "Billboard { axisOfRotation " + number() + " " + number() + " 0 children " + node(depth + 1) + " }";
      case 4:
        return "Background { skyColor " + colours() + " skyAngle " + numbers(1) + " groundColor " + colours() +
               " groundAngle " + numbers(1) + (below(2) ? " topUrl \"t.png\"" : "") + " }";
      case 5:
        return "WorldInfo { title \"t\" info [ \"i\" ] }";
      default:
        return "Shape { appearance Appearance { " + std::string(below(2) ? "material Material {}" : "") +
               (below(3) == 0 ? " texture ImageTexture { url \"x.png\" }" : "") + " } geometry " + geometry() + " }";
    }
  }
};

// ASSERT_LT returns from this helper only, so after a failure the test goes on with its next
// scene. The unary + hands the macro a plain value instead of a reference to the field.
void expectIndicesInside(const MeshScene* s, const std::string& text) {
  for (uint32_t m = 0; m < s->meshCount; ++m) {
    const Mesh& mesh = s->meshes[m];
    for (uint32_t i = 0; i < mesh.indexCount; ++i) ASSERT_LT(mesh.indices[i], +mesh.vertexCount) << text;
  }
  for (uint32_t i = 0; i < s->nodeCount; ++i)
    if (s->nodes[i]->kind == meshNodeShape) {
      ASSERT_LT(+s->nodes[i]->meshIndex, +s->meshCount) << text;
    }
}

}  // namespace

TEST(Vrml2RandomScenes, ConvertOrFailWithAReport) {
  Random random{2024};
  int converted = 0;
  for (int scene = 0; scene < 400; ++scene) {
    std::string text;
    for (int i = 0; i < 3; ++i) text += random.node(0) + "\n";
    SceneFromText s(text);
    if (!s.parsed) continue;  // a value the parser refuses
    if (!s.converted) {
      // A conversion may fail, but not silently: at least one code must have reached the sink.
      EXPECT_FALSE(s.seen.codes().empty()) << text;
      continue;
    }
    ++converted;
    expectIndicesInside(s.scene, text);
  }
  // Keeps the test from passing on refusals alone: over half of the 400 scenes must reach the
  // index check.
  EXPECT_GT(converted, 200);
}
