// Normals shared at the corners of a triangle list: the corners that lie at one position are
// gathered through a key per corner, and each corner sums the normals of the faces it joins
// there, by a crease angle (VRML) or by common smoothing groups (3DS). Corner c belongs to
// triangle c / 3; a face is one triangle, or consecutive triangles (a polygon's fan, a quad).
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_build.h"

// A corner without a key shares its position with no other.
inline constexpr uint32_t noCornerKey = 0xFFFFFFFFu;

// For each of `count` positions (three floats, `strideBytes` apart): the number of the first
// position with the same coordinates (−0 counts as 0), so equal keys mean equal positions.
bool samePositionKeys(const float* positions, uint64_t strideBytes, uint32_t count, uint32_t* keys, Arena arena,
                      DiagnosticSink* sink);

// The cosine limit of a crease angle in radians: two face normals join when their dot product
// is at least this. Angles of π and more join every pair; 0, less and NaN none but equal ones.
float creaseCosineLimit(float creaseAngle);

struct CornerNormalInput {
  uint32_t cornerCount;
  const uint32_t* cornerKeys;      // one per corner: equal keys, equal positions; noCornerKey for none
  uint32_t keyCount;               // every key is below it
  const uint32_t* faceOfTriangle;  // null: every triangle its own face
  const Vec3* faceNormals;         // one per face, unit or zero
  // Faces join at a position when they share a smoothing group ((own & other) ≠ 0, one mask per
  // face; a face in none keeps its normal), or, without masks, when their normals are within the
  // crease limit (dot(own, other) ≥ cosineLimit).
  const uint32_t* smoothingGroups;
  float cosineLimit;
};

// The shared normals, handed out corner by corner: sharedNormalOf is asked for every corner in
// increasing order, each once. Each corner's normal is the unit sum of the normals of the faces
// at its position that its own face joins, each face once and its own included; its own face
// normal when the sum is unusable or it has no key. A position shared by more than 64 faces of
// more than 64 different normals keeps every face normal there, so that no file asks for
// quadratic work.
// How the corners of one position get their normals.
enum : uint8_t {
  sharedUniform = 0,  // every face there joins every other: all share the unit sum
  sharedExact = 1,    // some may not: worked out pair by pair
  sharedFlat = 2,     // none joins any (smoothing groups all zero): every face keeps its normal
};

struct GatheredCorner;
// One position, in one record so that summing at a position touches one place.
struct SharedKey {
  Vec3 normal;        // the sum of its faces' normals, then the normal its corners share
  Vec3 first;         // while summing: the first face normal
  uint32_t lastFace;  // while summing; then the next corner's place among the gathered
  uint32_t maskAll;   // while summing smoothing groups: their AND and their OR
  uint32_t maskAny;
  uint8_t state;      // how its corners get their normals
};
struct SharedNormals {
  uint32_t keyCount;
  const uint32_t* faceOfTriangle;
  const Vec3* faceNormals;
  const uint32_t* smoothingGroups;
  float halfLimit;   // a face within this cosine of a position's first face joins all the others
  bool uniform;      // after settling: every key's corners share one normal, keys[key].normal
  SharedKey* keys;
  GatheredCorner* gathered;  // the corners of the positions worked out pair by pair
};

// Sharing in three steps: start, sumCornerFace for every corner with a key (in increasing corner
// order), finish; or all at once. False when memory ran out (reported); the record is then freed.
bool startSharing(const CornerNormalInput& input, SharedNormals* out, Arena arena, DiagnosticSink* sink);
inline void sumCornerFace(SharedNormals* s, uint32_t key, uint32_t face) {
  // Every face at a position once: a face's corners there come one after another in corner
  // order with no other face's between them.
  SharedKey& k = s->keys[key];
  if (k.lastFace == face) return;
  const Vec3 n = s->faceNormals[face];
  if (k.lastFace == 0xFFFFFFFFu) k.first = n;
  else if (!s->smoothingGroups && !(dot(n, k.first) >= s->halfLimit)) k.state = sharedExact;
  k.lastFace = face;
  k.normal = k.normal + n;
  if (s->smoothingGroups) {
    k.maskAll &= s->smoothingGroups[face];
    k.maskAny |= s->smoothingGroups[face];
  }
}
bool finishSharing(const CornerNormalInput& input, SharedNormals* shared, Arena arena, DiagnosticSink* sink);
// finishSharing in two: settle the positions (the number of them that need their corners
// worked out pair by pair), then, when there are any, gather those corners (`input` needs its
// corner keys and faces only for this).
uint32_t settleSharing(SharedNormals* shared);
bool gatherExactCorners(const CornerNormalInput& input, SharedNormals* shared, Arena arena, DiagnosticSink* sink);
bool shareCornerNormals(const CornerNormalInput& input, SharedNormals* out, Arena arena, DiagnosticSink* sink);
Vec3 sharedNormalOf(SharedNormals* shared, uint32_t corner, uint32_t key);
void freeSharedNormals(SharedNormals* shared, Arena arena);
// All of them into out (one per corner).
bool sharedCornerNormals(const CornerNormalInput& input, Vec3* out, Arena arena, DiagnosticSink* sink);

// An indexed mesh whose normals are to be made becomes a triangle list (one vertex per corner,
// index count 0) whose normals follow the crease angle; `clockwise` turns them toward the side the
// clockwise order faces. A face's normal is the unit sum of (P0 − P2) × (P1 − P2) over its
// triangles; `faceOfTriangle` as above.
bool creaseIndexedMesh(Mesh* mesh, float creaseAngle, bool clockwise, const uint32_t* faceOfTriangle, Arena arena,
                       DiagnosticSink* sink);
