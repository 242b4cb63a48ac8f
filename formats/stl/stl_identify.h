// What producer identification shares between the binary and the ASCII fingerprints:
// the reports, the settings, the Art of Illusion and SpaceClaim forms and the final defaults.
#pragma once
#include <cstdint>
#include "foundation/byte_view.h"
#include "foundation/diagnostics.h"
#include "formats/stl/stl_model.h"
#include "formats/stl/stl_text.h"

// True when `text` (length bytes, zeros allowed) stands at `at` inside the view.
// Length of view[from, to) without trailing bytes equal to `trailing`.
uint64_t trimmedEnd(ByteView view, uint64_t from, uint64_t to, uint8_t trailing);

// "\"; Produced by Art of Illusion" at the start, with room for the version.
bool artOfIllusionFollows(ByteView fromMark);

class Identification {
 public:
  Identification(StlMetadata* metadata, DiagnosticSink* sink) : metadata_(metadata), sink_(sink) {}

  void found(const char* producer);
  void found(const uint8_t* bytes, uint64_t length);  // a producer name cut from the file
  void detail(const uint8_t* bytes, uint64_t length, uint32_t codePage);  // "written <date>"
  void writtenTo(const uint8_t* bytes, uint64_t length);  // a path, detected code page
  void describe(const uint8_t* bytes, uint64_t length);

  void zUp() { metadata_->upAxis = stl_up::z; }
  void yUp() { metadata_->upAxis = stl_up::y; }
  void millimetres() { metadata_->unitScale = 0.001f; }
  void unit(float metresPerUnit) { metadata_->unitScale = metresPerUnit; }
  bool unitKnown() const { return metadata_->unitScale == metadata_->unitScale; }
  void colourConvention(uint8_t convention) { metadata_->colourConvention = convention; }
  StlMetadata& metadata() { return *metadata_; }

  // "\"name\"; Produced by Art of Illusion <version>" counted from the closing mark of the
  // name, with the export date further on when the text is long enough.
  void artOfIllusion(ByteView fromMark);
  // "\"description<stl unit=MM>\"" (or INCHES): true when the text has that form.
  bool spaceClaimUnitTag(ByteView text);
  // Z up and millimetres for whatever is still unknown, each with its warning; the unit's
  // warning is left out when the sink answers "stop" to the up axis's.
  void finalDefaults();

 private:
  StlMetadata* metadata_;
  DiagnosticSink* sink_;
};
