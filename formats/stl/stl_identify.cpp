/*
 * Turns what the fingerprint rules learn about an exporting program into sink reports and metadata
 * settings. The rule code builds one Identification over a metadata record and a sink, then calls
 * it as header bytes or solid names match. Producer, date and path reports go straight to the
 * sink, while axis, unit and description are stored. The defaults must come last, because they
 * fill what no rule has set.
 */
#include "formats/stl/stl_identify.h"

#include "formats/stl/stl_codes.h"
#include "foundation/memory.h"

namespace {
constexpr uint64_t producerNameLimit = 96;
constexpr char artOfIllusionMark[] = "\"; Produced by Art of Illusion";
constexpr uint64_t artOfIllusionNameOffset = 15, artOfIllusionNameLength = 21;
constexpr uint64_t artOfIllusionDateOffset = 38, artOfIllusionDateLength = 28;
// The date's end, 38 + 28 = 66, counted from the name's closing mark. Keep the three constants in
// step.
constexpr uint64_t artOfIllusionDateNeeds = 66;
}  // namespace

// Returns a position in the view, not a length, so callers subtract `from`. It must not lie beyond
// the view's end, or that subtraction wraps.
uint64_t trimmedEnd(ByteView view, uint64_t from, uint64_t to, uint8_t trailing) {
  if (to > view.size) to = view.size;
  while (to > from && view.u8(to - 1) == trailing) --to;
  return to;
}

void Identification::found(const char* producer) {
  report(sink_, stl_code::writtenBy, argumentOf(producer));
}

void Identification::found(const uint8_t* bytes, uint64_t length) {
  // File bytes carry no terminator, so the name is cut to 96 bytes and closed here. The buffer is
  // gone once the call returns.
  char name[producerNameLimit + 1];
  if (length > producerNameLimit) length = producerNameLimit;
  byteCopy(name, bytes, length);
  name[length] = 0;
  found(name);
}

void Identification::detail(const uint8_t* bytes, uint64_t length, uint32_t codePage) {
  CodedText text{bytes, uint32_t(length), codePage};
  report(sink_, stl_code::writtenDetail, argumentOf(&text));
}

void Identification::writtenTo(const uint8_t* bytes, uint64_t length) {
  CodedText text{bytes, uint32_t(length), 0};
  report(sink_, stl_code::writtenTo, argumentOf(&text));
}

void Identification::describe(const uint8_t* bytes, uint64_t length) {
  metadata_->description = CodedText{bytes, uint32_t(length), 0};
}

void Identification::artOfIllusion(ByteView fromMark) {
  found(fromMark.data + artOfIllusionNameOffset, artOfIllusionNameLength);
  if (fromMark.size >= artOfIllusionDateNeeds)
    detail(fromMark.data + artOfIllusionDateOffset, artOfIllusionDateLength, 20127);
}

bool Identification::spaceClaimUnitTag(ByteView text) {
  static constexpr char millimetreTag[] = "<stl unit=MM>\"";
  static constexpr char inchTag[] = "<stl unit=INCHES>\"";
  if (text.size == 0 || text.u8(0) != '"') return false;
  uint64_t tagLength;
  // The size test comes first because the subtraction would wrap on shorter text. For
  // "\"Bracket<stl unit=MM>\"" the size is 22 and the tag 14, which leaves 7 bytes of description.
  if (text.size > sizeof millimetreTag - 1 && bytesAt(text, text.size - (sizeof millimetreTag - 1), millimetreTag)) {
    tagLength = sizeof millimetreTag - 1;
    millimetres();
  } else if (text.size > sizeof inchTag - 1 && bytesAt(text, text.size - (sizeof inchTag - 1), inchTag)) {
    tagLength = sizeof inchTag - 1;
    unit(0.0254f);
  } else {
    return false;
  }
  zUp();
  describe(text.data + 1, text.size - 1 - tagLength);
  found("ANSYS SpaceClaim");
  return true;
}

void Identification::finalDefaults() {
  // Both defaults are always set; a "stop" answer to the first warning leaves out the second.
  bool reportUnit = !unitKnown();
  // Storing the default makes unitKnown() true, hence the flag taken beforehand.
  if (reportUnit) metadata_->unitScale = 0.001f;
  if (metadata_->upAxis == stl_up::unknown) {
    metadata_->upAxis = stl_up::z;
    if (!warn(sink_, stl_code::unknownUpAxis)) return;
  }
  if (reportUnit) warn(sink_, stl_code::unknownUnit);
}

// Exposed for the binary and the ASCII rules.
bool artOfIllusionFollows(ByteView fromMark) {
  return fromMark.size >= artOfIllusionNameOffset + artOfIllusionNameLength &&
         bytesAt(fromMark, 0, artOfIllusionMark);
}
