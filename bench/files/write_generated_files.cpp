// plimm-bench-files DIR [NAME...]: writes the large generated models that bench/compare times
// (all of them, or those named) into DIR, one line per file written.
#include <cstdio>
#include <cstring>
#include <string>
#include "bench/generated_models.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: plimm-bench-files DIR [NAME...]\nnames:");
    for (const generated::GeneratedFile& file : generated::largeFiles) std::fprintf(stderr, " %s", file.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int status = 0;
  for (const generated::GeneratedFile& file : generated::largeFiles) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], file.name) == 0;
    if (!wanted) continue;
    std::string path = std::string(argv[1]) + "/" + file.name;
    std::string bytes = file.make();
    if (!generated::writeFile(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      status = 1;
      continue;
    }
    std::printf("%s\t%llu bytes\t%s\n", path.c_str(), static_cast<unsigned long long>(bytes.size()), file.what);
  }
  return status;
}
