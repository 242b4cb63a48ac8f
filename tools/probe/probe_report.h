// What the probe reports about one finished load: the diagnostics text as lines, the severity
// each line shows, and the fields of the --json object. Shared by the one-file run and the
// batch run, so that both give the same answers for a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "loading/document.h"
#include "tools/probe/json_writer.h"

// A command-line argument (UTF-8 on Windows, the file system's bytes elsewhere) as the UTF-16
// path the loader opens.
std::u16string pathFromArgument(const std::string& argument);

// The diagnostics text split into its lines, CR LF removed.
std::vector<std::string> diagnosticLines(const Document* document);

// The severity a diagnostic line shows by its prefix ("BMP warning: ...", "VRML 2 error (line
// 3): ..."). Lines without a prefix are the system's and the general error texts.
enum class ShownSeverity : uint8_t { info, warning, error };
ShownSeverity shownSeverity(const std::string& line);

// What detection answers for the file's content; for a gzip file, for the content it inflates to.
struct DetectedKinds {
  ImageKind image = image_kind::none;
  ModelKind model = model_kind::none;
  bool compressed = false;  // a gzip file
};
// From the document's own bytes while it holds them (a loaded file), else from the file again.
DetectedKinds detectedKinds(const Document* document);

// The fields of the --json object of a finished load, in their order, from "outcome" on, with
// what detection answered for the file.
void writeLoadFields(JsonWriter& json, const Document* document, const std::vector<std::string>& lines,
                     const DetectedKinds& kinds);
