// Runs the probe program that sits beside the test program in the same bin/ folder (POSIX
// only: a pipe from the shell) and collects what it prints and its exit status.
#pragma once
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace test_support {

inline std::string probePath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "plimm-probe";
  std::string path(self, size_t(n));
  return path.substr(0, path.rfind('/') + 1) + "plimm-probe";
}
inline bool probeIsBuilt() { return access(probePath().c_str(), X_OK) == 0; }

struct ProbeRun {
  std::string out;
  int status = -1;  // the exit status; -1 when the probe did not exit normally
};
// `arguments` are passed through the shell as they stand (quote paths yourself).
inline ProbeRun runProbe(const std::string& arguments) {
  ProbeRun run;
  std::string command = "'" + probePath() + "' " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace test_support
