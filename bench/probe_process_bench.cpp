// Whole-process time of the probe on the large generated models (bench/generated_models.h):
// process start, mapping, detection, the load job with every diagnostic, teardown. The files
// are written once under bench-files/ beside the build's bin/ folder, where
// bench/compare times other programs on them too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "bench/generated_models.h"

extern char** environ;

namespace {
std::string binFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, size_t(n));
  return exe.substr(0, exe.rfind('/'));
}

// The file's path; it is written only when missing (the models do not change from run to run:
// remove bench-files/ after changing bench/generated_models.h).
std::string generatedPath(const generated::GeneratedFile& file, uint64_t* size) {
  std::string folder = binFolder() + "/../bench-files";
  mkdir(folder.c_str(), 0755);
  std::string path = folder + "/" + file.name;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0) {
    std::string bytes = file.make();
    generated::writeFile(path, bytes);
  }
  *size = stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
  return path;
}

// Runs the probe on the file with its output sent to /dev/null; the exit status.
int runProbe(const std::string& probe, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void probeProcess(benchmark::State& state, const generated::GeneratedFile& file) {
  uint64_t size = 0;
  static std::string paths[sizeof generated::largeFiles / sizeof generated::largeFiles[0]];
  static uint64_t sizes[sizeof paths / sizeof paths[0]];
  size_t slot = size_t(&file - generated::largeFiles);
  if (paths[slot].empty()) paths[slot] = generatedPath(file, &sizes[slot]);
  size = sizes[slot];
  std::string probe = binFolder() + "/plimm-probe";
  for (auto _ : state)
    if (runProbe(probe, paths[slot]) != 0) state.SkipWithError("the probe did not load the file");
  state.SetBytesProcessed(int64_t(state.iterations() * size));
  state.SetLabel(file.what);
}

[[maybe_unused]] const bool registered = [] {
  for (const generated::GeneratedFile& file : generated::largeFiles)
    benchmark::RegisterBenchmark((std::string("ProbeProcess/") + file.name).c_str(),
                                 [&file](benchmark::State& state) { probeProcess(state, file); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();
}  // namespace
