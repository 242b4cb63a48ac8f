// Runs the probe program that sits beside the test program (same bin/ folder) as a child
// process and collects what it writes: POSIX only (fork, exec, pipes, a pseudo-terminal).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace probe_process {
inline std::string probeProgram() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "plimm-probe";
  std::string path(self, size_t(n));
  return path.substr(0, path.rfind('/') + 1) + "plimm-probe";
}

inline bool probeIsBuilt() { return access(probeProgram().c_str(), X_OK) == 0; }

struct Launch {
  // Run as the unprivileged user "nobody" when the tests run as root, for whom no file is
  // unreadable.
  bool unprivileged = false;
  // Standard error on a pseudo-terminal instead of a pipe (what it wrote ends up in `err`).
  bool errorOnTerminal = false;
  // Send SIGINT once the first complete line has arrived on standard output.
  bool interruptAfterFirstLine = false;
  // A child still running after this long is killed (and its status is -1).
  int timeoutSeconds = 120;
};

struct Run {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; -1 when the child did not exit normally
};

inline Run run(const std::vector<std::string>& arguments, const Launch& launch = {}) {
  Run result;
  int out[2], err[2] = {-1, -1};
  if (pipe(out) != 0) return result;
  int terminal = -1;
  std::string terminalName;
  if (launch.errorOnTerminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return result;
    terminalName = ptsname(terminal);
  } else if (pipe(err) != 0) {
    return result;
  }
  std::vector<std::string> argv{probeProgram()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t child = fork();
  if (child == 0) {
    int errorEnd = launch.errorOnTerminal ? open(terminalName.c_str(), O_RDWR | O_NOCTTY) : err[1];
    dup2(out[1], 1);
    dup2(errorEnd, 2);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    if (launch.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  int errorRead = launch.errorOnTerminal ? terminal : err[0];
  bool outOpen = true, errOpen = true, interrupted = false;
  time_t deadline = time(nullptr) + launch.timeoutSeconds;
  while (child > 0 && (outOpen || errOpen)) {
    if (time(nullptr) > deadline) {
      kill(child, SIGKILL);
      break;
    }
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? errorRead : -1, POLLIN, 0}};
    // Once standard output has closed the child is ending: what it still wrote to standard
    // error arrives at once (a terminal's end stays open on this side, so never wait long).
    int ready = poll(fds, 2, outOpen ? 1000 : 500);
    if (ready < 0) break;
    if (ready == 0 && !outOpen) errOpen = false;
    char buffer[65536];
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, size_t(n)); else outOpen = false;
      if (launch.interruptAfterFirstLine && !interrupted && result.out.find('\n') != std::string::npos) {
        kill(child, SIGINT);
        interrupted = true;
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(errorRead, buffer, sizeof buffer);  // a terminal answers EIO once closed
      if (n > 0) result.err.append(buffer, size_t(n)); else errOpen = false;
    }
  }
  close(out[0]);
  close(errorRead);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}
}  // namespace probe_process
