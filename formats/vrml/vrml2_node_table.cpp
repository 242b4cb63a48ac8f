/*
 * Turns node type, field and event names read from VRML text into the small indices that the
 * built-in table uses. Three searches share that table: one finds a type's row, one finds a slot
 * within a row, and one strips an event prefix or suffix and passes the rest to the slot search.
 * Two side tables, name lengths and exposedField bit masks, are computed from the rows at compile
 * time and run parallel to them by type index. Nothing changes at run time, so the lookups may be
 * called in any order.
 */
#include "formats/vrml/vrml2_node_table.h"

namespace {
constexpr uint32_t lengthOf(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}
// One byte per name is enough: the longest one now, OrientationInterpolator, has 23 characters. A
// name of 256 or more would be cut by the cast and no longer match.
struct NameLengths {
  uint8_t of[vrmlBuiltinNodeTypeCount];
  constexpr NameLengths() : of() {
    for (uint32_t i = 0; i < vrmlBuiltinNodeTypeCount; ++i) of[i] = uint8_t(lengthOf(vrmlNodeTable[i].name));
  }
};
constexpr NameLengths nodeNameLengths;

// The exposedFields of each built-in type, in table order (ISO/IEC 14772-1, 6): each also has
// the eventIn set_x and the eventOut x_changed.
constexpr const char* exposedFields[vrmlBuiltinNodeTypeCount] = {
    "children translation rotation scale center scaleOrientation",  // Transform
    "geometry appearance",                                           // Shape
    "diffuseColor transparency ambientIntensity shininess specularColor emissiveColor",  // Material
    "material texture textureTransform",                             // Appearance
    "coord color normal texCoord",                                   // IndexedFaceSet
    "point",                                                         // Coordinate
    "",                                                              // Box
    "headlight speed avatarSize type visibilityLimit",               // NavigationInfo
    "vector",                                                        // Normal
    "children",                                                      // Group
    "key keyValue",                                                  // OrientationInterpolator
    "key keyValue",                                                  // PositionInterpolator
    "position fieldOfView orientation jump",                         // Viewpoint
    "url",                                                           // Script
    "enabled",                                                       // TouchSensor
    "",                                                              // Sphere
    "cycleInterval enabled loop startTime stopTime",                 // TimeSensor
    "url",                                                           // ImageTexture
    "level",                                                         // LOD
    "",                                                              // Cylinder
    "url",                                                           // Inline
    "",                                                              // Cone
    "string fontStyle length maxExtent",                             // Text
    "",                                                              // WorldInfo
    "center size enabled",                                           // ProximitySensor
    "children description parameter url",                           // Anchor
    "choice whichChoice",                                            // Switch
    "",                                                              // FontStyle
    "",                                                              // Extrusion
    "groundAngle groundColor backUrl bottomUrl frontUrl leftUrl rightUrl topUrl skyAngle skyColor",  // Background
    "ambientIntensity attenuation color intensity location on radius",  // PointLight
    "point",                                                         // TextureCoordinate
    "color",                                                         // Color
    "ambientIntensity color direction intensity on",                 // DirectionalLight
    "axisOfRotation children",                                       // Billboard
    "autoOffset enabled offset",                                     // SphereSensor
    "color normal texCoord",                                         // ElevationGrid
    "autoOffset enabled maxPosition minPosition offset",             // PlaneSensor
    "center rotation scale translation",                             // TextureTransform
    "key keyValue",                                                  // CoordinateInterpolator
    "ambientIntensity attenuation beamWidth color cutOffAngle direction intensity location on radius",  // SpotLight
    "autoOffset diskAngle enabled maxAngle minAngle offset",         // CylinderSensor
    "image",                                                         // PixelTexture
    "key keyValue",                                                  // ColorInterpolator
    "color fogType visibilityRange",                                 // Fog
    "color coord",                                                   // IndexedLineSet
    "center enabled size",                                           // VisibilitySensor
    "children collide",                                              // Collision
    "direction intensity location maxBack maxFront minBack minFront priority source",  // Sound
    "description loop pitch startTime stopTime url",                 // AudioClip
    "loop speed startTime stopTime url",                             // MovieTexture
    "key keyValue",                                                  // NormalInterpolator
    "color coord",                                                   // PointSet
    "key keyValue",                                                  // ScalarInterpolator
};

// One bit per slot of each type: set for an exposedField. `valid` says every listed name is a
// field of its type's row.
struct ExposedMasks {
  // Bit i stands for slot i, so an exposedField has to sit in one of the first 32 slots of its
  // row. Viewpoint lists slots 0, 2, 3 and 4, which gives 1 + 4 + 8 + 16 = 29; slot 1,
  // description, stays clear.
  uint32_t of[vrmlBuiltinNodeTypeCount];
  bool valid;
  constexpr ExposedMasks() : of(), valid(true) {
    for (uint32_t t = 0; t < vrmlBuiltinNodeTypeCount; ++t) {
      const char* p = exposedFields[t];
      // A row left out at the end of exposedFields would be a null pointer. Reading through it is
      // not a constant expression, so the build would stop here.
      while (*p) {
        const char* word = p;
        while (*p && *p != ' ') ++p;
        uint64_t length = uint64_t(p - word);
        bool found = false;
        // The word is a slice of the list without its own terminator, which is why its length goes
        // along with it.
        for (uint32_t i = 0; i < vrmlNodeTable[t].fieldCount; ++i)
          if (isVrmlName(vrmlNodeTable[t].fields[i].name, word, length)) of[t] |= uint32_t(1) << i, found = true;
        // One unknown name clears the flag for good, whatever later words find.
        valid = valid && found;
        // Steps over the single separating space, but not over the terminator after the last name,
        // or the outer loop would run past the string.
        if (*p) ++p;
      }
    }
  }
};
constexpr ExposedMasks exposedMasks;
// Catches a misspelled name or one placed in the wrong row. An exposedField missing from the list
// is not noticed: its implicit events would simply answer -1.
static_assert(exposedMasks.valid, "an exposedField that is not in its type's row");
}  // namespace

// Compares lengths first, so most rows are passed over without touching their names. For "Fog"
// only Box, LOD and Fog have three letters, and the result is 44.
int lookupVrmlNodeType(const char* bytes, uint64_t length) {
  for (uint32_t i = 0; i < vrmlBuiltinNodeTypeCount; ++i)
    if (nodeNameLengths.of[i] == length && isVrmlName(vrmlNodeTable[i].name, bytes, length)) return int(i);
  return -1;
}

int lookupVrmlField(uint8_t type, const char* bytes, uint64_t length) {
  // Turns away vrmlPrototypeInstance too, whose value is one past the last row.
  if (type >= vrmlBuiltinNodeTypeCount) return -1;
  const VrmlNodeDescription& row = vrmlNodeTable[type];
  for (uint32_t i = 0; i < row.fieldCount; ++i)
    if (isVrmlName(row.fields[i].name, bytes, length)) return int(i);
  return -1;
}

// Only names with a slot of their own go through lookupVrmlField directly; this one covers the
// pairs that the rows leave out. In Transform, "set_translation" and "translation_changed" both
// answer slot 1, while "set_bboxSize" finds slot 9 but answers -1 because that field is not
// exposed.
int lookupVrmlImplicitEvent(uint8_t type, const char* bytes, uint64_t length) {
  if (type >= vrmlBuiltinNodeTypeCount) return -1;
  int slot = -1;
  // The strict length tests leave at least one character for the field name. A name that starts
  // with "set_" is not tried for the suffix as well.
  if (length > 4 && isVrmlName("set_", bytes, 4)) slot = lookupVrmlField(type, bytes + 4, length - 4);
  else if (length > 8 && isVrmlName("_changed", bytes + length - 8, 8)) slot = lookupVrmlField(type, bytes, length - 8);
  // The sign test has to come first, since shifting by -1 is undefined. The shift binds tighter
  // than the &, so this tests the bit of that slot.
  return slot >= 0 && (exposedMasks.of[type] >> slot & 1) ? slot : -1;
}
