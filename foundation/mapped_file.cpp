#include "foundation/mapped_file.h"
#include "foundation/platform.h"

bool mappedFileOpenQuietly(MappedFile* file, const char16_t* path, uint32_t* error) {
  *file = MappedFile{};
  *error = 0;
  if (!platformMapFile(path, &file->view, &file->size, error)) {
    *file = MappedFile{};
    return false;
  }
  return true;
}

bool mappedFileOpen(MappedFile* file, const char16_t* path, DiagnosticSink* sink) {
  uint32_t error;
  return mappedFileOpenQuietly(file, path, &error) || fail(sink, diag::windowsError, error);
}

void mappedFileClose(MappedFile* file) {
  if (file->view) platformUnmapFile(file->view, file->size);
  *file = MappedFile{};
}
