/*
 * Answers the terminal questions with isatty and turns the first SIGINT into an atomic flag that
 * interruptRequested reads.
 */
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include "tools/probe/console.h"

namespace {
std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted.store(true); }  // SA_RESETHAND: the next one ends the process
}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void catchInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  // System calls that SIGINT interrupts may fail with EINTR, since SA_RESTART is not set.
  sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return interrupted.load(); }
