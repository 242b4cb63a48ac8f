#include "foundation/mapped_file.h"
#include "foundation/platform.h"

bool mappedFileOpen(MappedFile* file, const char16_t* path, DiagnosticSink* sink) {
  *file = MappedFile{};
  uint32_t error = 0;
  if (!platformMapFile(path, &file->view, &file->size, &error)) {
    *file = MappedFile{};
    return fail(sink, diag::windowsError, error);
  }
  return true;
}

void mappedFileClose(MappedFile* file) {
  if (file->view) platformUnmapFile(file->view, file->size);
  *file = MappedFile{};
}
