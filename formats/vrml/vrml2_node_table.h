// The built-in VRML 2.0 node types and their fields in slot order. The rows are constexpr so
// that consumers can resolve slot indices at compile time:
//   constexpr int childrenSlot = vrmlFieldSlot(VrmlNodeType::Transform, "children");
#pragma once
#include <cstdint>
#include "formats/vrml/vrml_values.h"

// Each value is the index of the type's row in vrmlNodeTable and in the exposedField list beside
// the lookups, so all three must keep the same order. Fog, for example, is 44 in each. A new type
// belongs at the same place in all of them, with vrmlBuiltinNodeTypeCount raised by one.
enum class VrmlNodeType : uint8_t {
  Transform, Shape, Material, Appearance, IndexedFaceSet, Coordinate, Box, NavigationInfo,
  Normal, Group, OrientationInterpolator, PositionInterpolator, Viewpoint, Script, TouchSensor,
  Sphere, TimeSensor, ImageTexture, LOD, Cylinder, Inline, Cone, Text, WorldInfo,
  ProximitySensor, Anchor, Switch, FontStyle, Extrusion, Background, PointLight,
  TextureCoordinate, Color, DirectionalLight, Billboard, SphereSensor, ElevationGrid,
  PlaneSensor, TextureTransform, CoordinateInterpolator, SpotLight, CylinderSensor,
  PixelTexture, ColorInterpolator, Fog, IndexedLineSet, VisibilitySensor, Collision, Sound,
  AudioClip, MovieTexture, NormalInterpolator, PointSet, ScalarInterpolator,
};
// Sizes the tables and bounds the type checks of the lookups; it must equal the number of
// enumerators above.
inline constexpr uint32_t vrmlBuiltinNodeTypeCount = 54;
// Equal to the count on purpose of range: it is no index into vrmlNodeTable, and lookupVrmlField
// and lookupVrmlImplicitEvent answer -1 for it. It has to move along when the count grows.
inline constexpr uint8_t vrmlPrototypeInstance = 54;

// The place of an entry in its row is its slot. Events with a name of their own, such as
// addChildren or isBound, take slots just like fields do, and nothing in the entry tells them
// apart.
struct VrmlFieldDescription {
  const char* name;
  VrmlFieldType type;
};
// Points at a row in vrml_rows and carries its length, because the rows differ in size and have no
// end marker.
struct VrmlNodeDescription {
  const char* name;
  const VrmlFieldDescription* fields;
  uint8_t fieldCount;
};

namespace vrml_rows {
// The array length is deduced from the entries. As inline constexpr variables the rows can live in
// a header that several sources include, and the namespace keeps short names such as Box or Color
// apart from others.
#define VRML_ROW(name) inline constexpr VrmlFieldDescription name[] =
// Slots 0 to 5 are the exposedFields. addChildren and removeChildren are matched by their full
// names only.
VRML_ROW(Transform){{"children", MFNode}, {"translation", SFVec3f}, {"rotation", SFRotation}, {"scale", SFVec3f}, {"center", SFVec3f}, {"scaleOrientation", SFRotation}, {"addChildren", MFNode}, {"removeChildren", MFNode}, {"bboxCenter", SFVec3f}, {"bboxSize", SFVec3f}};
VRML_ROW(Shape){{"geometry", SFNode}, {"appearance", SFNode}};
VRML_ROW(Material){{"diffuseColor", SFColor}, {"transparency", SFFloat}, {"ambientIntensity", SFFloat}, {"shininess", SFFloat}, {"specularColor", SFColor}, {"emissiveColor", SFColor}};
VRML_ROW(Appearance){{"material", SFNode}, {"texture", SFNode}, {"textureTransform", SFNode}};
// The longest row, with 18 slots. The index fields are not exposed, so their set_ events need
// slots of their own: coordIndex is slot 1 and set_coordIndex is slot 15.
VRML_ROW(IndexedFaceSet){{"coord", SFNode}, {"coordIndex", MFInt32}, {"solid", SFBool}, {"creaseAngle", SFFloat}, {"normalIndex", MFInt32}, {"color", SFNode}, {"normal", SFNode}, {"ccw", SFBool}, {"texCoord", SFNode}, {"colorIndex", MFInt32}, {"colorPerVertex", SFBool}, {"convex", SFBool}, {"normalPerVertex", SFBool}, {"texCoordIndex", MFInt32}, {"set_colorIndex", MFInt32}, {"set_coordIndex", MFInt32}, {"set_normalIndex", MFInt32}, {"set_texCoordIndex", MFInt32}};
VRML_ROW(Coordinate){{"point", MFVec3f}};
VRML_ROW(Box){{"size", SFVec3f}};
// set_bind is listed because there is no field named bind from which the implicit lookup could
// derive it.
VRML_ROW(NavigationInfo){{"headlight", SFBool}, {"speed", SFFloat}, {"avatarSize", MFFloat}, {"type", MFString}, {"visibilityLimit", SFFloat}, {"set_bind", SFBool}, {"isBound", SFBool}};
VRML_ROW(Normal){{"vector", MFVec3f}};
// Slots are not shared between types: children is 0 here and in Transform, but addChildren is 1
// here and 6 there.
VRML_ROW(Group){{"children", MFNode}, {"addChildren", MFNode}, {"removeChildren", MFNode}, {"bboxCenter", SFVec3f}, {"bboxSize", SFVec3f}};
// value_changed looks like an implicit event, yet no field is called value, so it has its own
// slot. Its type is a single rotation, while keyValue holds a list of them.
VRML_ROW(OrientationInterpolator){{"key", MFFloat}, {"keyValue", MFRotation}, {"set_fraction", SFFloat}, {"value_changed", SFRotation}};
VRML_ROW(PositionInterpolator){{"key", MFFloat}, {"keyValue", MFVec3f}, {"set_fraction", SFFloat}, {"value_changed", SFVec3f}};
VRML_ROW(Viewpoint){{"position", SFVec3f}, {"description", SFString}, {"fieldOfView", SFFloat}, {"orientation", SFRotation}, {"jump", SFBool}, {"set_bind", SFBool}, {"bindTime", SFTime}, {"isBound", SFBool}};
// Holds just the built-in fields. Names that a script declares for itself are not in the row, so
// lookupVrmlField answers -1 for them.
VRML_ROW(Script){{"url", MFString}, {"directOutput", SFBool}, {"mustEvaluate", SFBool}};
VRML_ROW(TouchSensor){{"enabled", SFBool}, {"hitNormal_changed", SFVec3f}, {"hitPoint_changed", SFVec3f}, {"hitTexCoord_changed", SFVec2f}, {"isActive", SFBool}, {"isOver", SFBool}, {"touchTime", SFTime}};
VRML_ROW(Sphere){{"radius", SFFloat}};
VRML_ROW(TimeSensor){{"cycleInterval", SFTime}, {"enabled", SFBool}, {"loop", SFBool}, {"startTime", SFTime}, {"stopTime", SFTime}, {"cycleTime", SFTime}, {"fraction_changed", SFFloat}, {"isActive", SFBool}, {"time", SFTime}};
VRML_ROW(ImageTexture){{"url", MFString}, {"repeatS", SFBool}, {"repeatT", SFBool}};
// Only level is exposed; set_center and range_changed answer -1 for this type.
VRML_ROW(LOD){{"level", MFNode}, {"center", SFVec3f}, {"range", MFFloat}};
VRML_ROW(Cylinder){{"bottom", SFBool}, {"height", SFFloat}, {"radius", SFFloat}, {"side", SFBool}, {"top", SFBool}};
VRML_ROW(Inline){{"url", MFString}, {"bboxCenter", SFVec3f}, {"bboxSize", SFVec3f}};
// The same fields are ordered differently from Cylinder: bottom is slot 3 here and slot 0 there.
VRML_ROW(Cone){{"bottomRadius", SFFloat}, {"height", SFFloat}, {"side", SFBool}, {"bottom", SFBool}};
VRML_ROW(Text){{"string", MFString}, {"fontStyle", SFNode}, {"length", MFFloat}, {"maxExtent", SFFloat}};
VRML_ROW(WorldInfo){{"info", MFString}, {"title", SFString}};
VRML_ROW(ProximitySensor){{"center", SFVec3f}, {"size", SFVec3f}, {"enabled", SFBool}, {"isActive", SFBool}, {"position_changed", SFVec3f}, {"orientation_changed", SFRotation}, {"enterTime", SFTime}, {"exitTime", SFTime}};
// children is slot 2 here, as in Collision, and not 0 as in Transform and Group.
VRML_ROW(Anchor){{"addChildren", MFNode}, {"removeChildren", MFNode}, {"children", MFNode}, {"description", SFString}, {"parameter", MFString}, {"url", MFString}, {"bboxCenter", SFVec3f}, {"bboxSize", SFVec3f}};
VRML_ROW(Switch){{"choice", MFNode}, {"whichChoice", SFInt32}};
VRML_ROW(FontStyle){{"family", MFString}, {"horizontal", SFBool}, {"justify", MFString}, {"language", SFString}, {"leftToRight", SFBool}, {"size", SFFloat}, {"spacing", SFFloat}, {"style", SFString}, {"topToBottom", SFBool}};
// Each of the four set_ events has the type of the field it names but a different slot: set_spine
// is 3 and spine is 13. A consumer that wants the field must map one to the other.
VRML_ROW(Extrusion){{"set_crossSection", MFVec2f}, {"set_orientation", MFRotation}, {"set_scale", MFVec2f}, {"set_spine", MFVec3f}, {"beginCap", SFBool}, {"ccw", SFBool}, {"convex", SFBool}, {"creaseAngle", SFFloat}, {"crossSection", MFVec2f}, {"endCap", SFBool}, {"orientation", MFRotation}, {"scale", MFVec2f}, {"solid", SFBool}, {"spine", MFVec3f}};
// The bind events take the first and last slots, so the exposedFields are slots 1 to 10.
VRML_ROW(Background){{"set_bind", SFBool}, {"groundAngle", MFFloat}, {"groundColor", MFColor}, {"backUrl", MFString}, {"bottomUrl", MFString}, {"frontUrl", MFString}, {"leftUrl", MFString}, {"rightUrl", MFString}, {"topUrl", MFString}, {"skyAngle", MFFloat}, {"skyColor", MFColor}, {"isBound", SFBool}};
VRML_ROW(PointLight){{"ambientIntensity", SFFloat}, {"attenuation", SFVec3f}, {"color", SFColor}, {"intensity", SFFloat}, {"location", SFVec3f}, {"on", SFBool}, {"radius", SFFloat}};
VRML_ROW(TextureCoordinate){{"point", MFVec2f}};
VRML_ROW(Color){{"color", MFColor}};
VRML_ROW(DirectionalLight){{"ambientIntensity", SFFloat}, {"color", SFColor}, {"direction", SFVec3f}, {"intensity", SFFloat}, {"on", SFBool}};
VRML_ROW(Billboard){{"addChildren", MFNode}, {"removeChildren", MFNode}, {"axisOfRotation", SFVec3f}, {"children", MFNode}, {"bboxCenter", SFVec3f}, {"bboxSize", SFVec3f}};
VRML_ROW(SphereSensor){{"autoOffset", SFBool}, {"enabled", SFBool}, {"offset", SFRotation}, {"isActive", SFBool}, {"rotation_changed", SFRotation}, {"trackPoint_changed", SFVec3f}};
// height is not exposed, hence the separate set_height in slot 0 beside height in slot 4.
VRML_ROW(ElevationGrid){{"set_height", MFFloat}, {"color", SFNode}, {"normal", SFNode}, {"texCoord", SFNode}, {"height", MFFloat}, {"ccw", SFBool}, {"colorPerVertex", SFBool}, {"creaseAngle", SFFloat}, {"normalPerVertex", SFBool}, {"solid", SFBool}, {"xDimension", SFInt32}, {"xSpacing", SFFloat}, {"zDimension", SFInt32}, {"zSpacing", SFFloat}};
VRML_ROW(PlaneSensor){{"autoOffset", SFBool}, {"enabled", SFBool}, {"maxPosition", SFVec2f}, {"minPosition", SFVec2f}, {"offset", SFVec3f}, {"isActive", SFBool}, {"trackPoint_changed", SFVec3f}, {"translation_changed", SFVec3f}};
VRML_ROW(TextureTransform){{"center", SFVec2f}, {"rotation", SFFloat}, {"scale", SFVec2f}, {"translation", SFVec2f}};
// set_fraction comes first here, which makes key slot 1 and keyValue slot 2; in
// PositionInterpolator they are 0 and 1. value_changed is a list, where PositionInterpolator
// yields a single vector.
VRML_ROW(CoordinateInterpolator){{"set_fraction", SFFloat}, {"key", MFFloat}, {"keyValue", MFVec3f}, {"value_changed", MFVec3f}};
VRML_ROW(SpotLight){{"ambientIntensity", SFFloat}, {"attenuation", SFVec3f}, {"beamWidth", SFFloat}, {"color", SFColor}, {"cutOffAngle", SFFloat}, {"direction", SFVec3f}, {"intensity", SFFloat}, {"location", SFVec3f}, {"on", SFBool}, {"radius", SFFloat}};
VRML_ROW(CylinderSensor){{"autoOffset", SFBool}, {"diskAngle", SFFloat}, {"enabled", SFBool}, {"maxAngle", SFFloat}, {"minAngle", SFFloat}, {"offset", SFFloat}, {"isActive", SFBool}, {"rotation_changed", SFRotation}, {"trackPoint_changed", SFVec3f}};
VRML_ROW(PixelTexture){{"image", SFImage}, {"repeatS", SFBool}, {"repeatT", SFBool}};
VRML_ROW(ColorInterpolator){{"set_fraction", SFFloat}, {"key", MFFloat}, {"keyValue", MFColor}, {"value_changed", SFColor}};
VRML_ROW(Fog){{"color", SFColor}, {"fogType", SFString}, {"visibilityRange", SFFloat}, {"set_bind", SFBool}, {"isBound", SFBool}};
// color and coord, in slots 2 and 3, are the exposed ones. set_colorIndex (0) and set_coordIndex
// (1) belong to the fields in slots 4 and 6.
VRML_ROW(IndexedLineSet){{"set_colorIndex", MFInt32}, {"set_coordIndex", MFInt32}, {"color", SFNode}, {"coord", SFNode}, {"colorIndex", MFInt32}, {"colorPerVertex", SFBool}, {"coordIndex", MFInt32}};
VRML_ROW(VisibilitySensor){{"center", SFVec3f}, {"enabled", SFBool}, {"size", SFVec3f}, {"enterTime", SFTime}, {"exitTime", SFTime}, {"isActive", SFBool}};
// proxy is a plain field, so "set_proxy" is not accepted as an event, while "set_collide" answers
// slot 3.
VRML_ROW(Collision){{"addChildren", MFNode}, {"removeChildren", MFNode}, {"children", MFNode}, {"collide", SFBool}, {"bboxCenter", SFVec3f}, {"bboxSize", SFVec3f}, {"proxy", SFNode}, {"collideTime", SFTime}};
VRML_ROW(Sound){{"direction", SFVec3f}, {"intensity", SFFloat}, {"location", SFVec3f}, {"maxBack", SFFloat}, {"maxFront", SFFloat}, {"minBack", SFFloat}, {"minFront", SFFloat}, {"priority", SFFloat}, {"source", SFNode}, {"spatialize", SFBool}};
VRML_ROW(AudioClip){{"description", SFString}, {"loop", SFBool}, {"pitch", SFFloat}, {"startTime", SFTime}, {"stopTime", SFTime}, {"url", MFString}, {"duration_changed", SFTime}, {"isActive", SFBool}};
VRML_ROW(MovieTexture){{"loop", SFBool}, {"speed", SFFloat}, {"startTime", SFTime}, {"stopTime", SFTime}, {"url", MFString}, {"repeatS", SFBool}, {"repeatT", SFBool}, {"duration_changed", SFFloat}, {"isActive", SFBool}};
VRML_ROW(NormalInterpolator){{"set_fraction", SFFloat}, {"key", MFFloat}, {"keyValue", MFVec3f}, {"value_changed", MFVec3f}};
VRML_ROW(PointSet){{"color", SFNode}, {"coord", SFNode}};
// Takes a list of floats as keyValue and yields one float, in contrast to the list that
// NormalInterpolator yields.
VRML_ROW(ScalarInterpolator){{"set_fraction", SFFloat}, {"key", MFFloat}, {"keyValue", MFFloat}, {"value_changed", SFFloat}};
#undef VRML_ROW
}  // namespace vrml_rows

// One identifier supplies the name to match, the row and the slot count, so these cannot drift
// apart. For Shape it gives "Shape", its row and 2. The cast limits a row to 255 slots.
#define VRML_NODE(name) {#name, vrml_rows::name, uint8_t(sizeof(vrml_rows::name) / sizeof(VrmlFieldDescription))}
// Must follow the order of VrmlNodeType, which the compiler does not check. Too many entries fail
// to compile, and so do too few, because the name lengths are computed at compile time and would
// read a null name.
inline constexpr VrmlNodeDescription vrmlNodeTable[vrmlBuiltinNodeTypeCount] = {
    VRML_NODE(Transform), VRML_NODE(Shape), VRML_NODE(Material), VRML_NODE(Appearance),
    VRML_NODE(IndexedFaceSet), VRML_NODE(Coordinate), VRML_NODE(Box), VRML_NODE(NavigationInfo),
    VRML_NODE(Normal), VRML_NODE(Group), VRML_NODE(OrientationInterpolator),
    VRML_NODE(PositionInterpolator), VRML_NODE(Viewpoint), VRML_NODE(Script), VRML_NODE(TouchSensor),
    VRML_NODE(Sphere), VRML_NODE(TimeSensor), VRML_NODE(ImageTexture), VRML_NODE(LOD),
    VRML_NODE(Cylinder), VRML_NODE(Inline), VRML_NODE(Cone), VRML_NODE(Text), VRML_NODE(WorldInfo),
    VRML_NODE(ProximitySensor), VRML_NODE(Anchor), VRML_NODE(Switch), VRML_NODE(FontStyle),
    VRML_NODE(Extrusion), VRML_NODE(Background), VRML_NODE(PointLight), VRML_NODE(TextureCoordinate),
    VRML_NODE(Color), VRML_NODE(DirectionalLight), VRML_NODE(Billboard), VRML_NODE(SphereSensor),
    VRML_NODE(ElevationGrid), VRML_NODE(PlaneSensor), VRML_NODE(TextureTransform),
    VRML_NODE(CoordinateInterpolator), VRML_NODE(SpotLight), VRML_NODE(CylinderSensor),
    VRML_NODE(PixelTexture), VRML_NODE(ColorInterpolator), VRML_NODE(Fog), VRML_NODE(IndexedLineSet),
    VRML_NODE(VisibilitySensor), VRML_NODE(Collision), VRML_NODE(Sound), VRML_NODE(AudioClip),
    VRML_NODE(MovieTexture), VRML_NODE(NormalInterpolator), VRML_NODE(PointSet),
    VRML_NODE(ScalarInterpolator)};
#undef VRML_NODE

// Slot index of a field of a built-in type, or -1 (usable in constant expressions).
constexpr int vrmlFieldSlot(VrmlNodeType type, const char* name) {
  // No range check here: the type must be one of the enumerators, as the value of
  // vrmlPrototypeInstance would index past the table.
  const VrmlNodeDescription& row = vrmlNodeTable[uint8_t(type)];
  for (int i = 0; i < row.fieldCount; ++i)
    if (sameVrmlName(row.fields[i].name, name)) return i;
  // A misspelled name gives -1 and no build error by itself, so a consumer that stores the slot as
  // a constant can check it with a static_assert. For children the result is 0 with Transform and
  // 2 with Anchor.
  return -1;
}

// Position of a node type name in the table, or -1.
int lookupVrmlNodeType(const char* bytes, uint64_t length);
// Slot index of a field name in a built-in type's row, or -1.
int lookupVrmlField(uint8_t type, const char* bytes, uint64_t length);
// For "set_x" or "x_changed" where x is an exposedField of the type: the slot of x (whose type
// the event has); otherwise -1.
int lookupVrmlImplicitEvent(uint8_t type, const char* bytes, uint64_t length);
