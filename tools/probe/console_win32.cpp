/*
 * Tells a console from a redirected stream by asking for its console mode, and turns the first
 * Ctrl+C or Ctrl+Break into a flag.
 */
#include <windows.h>
#include <atomic>
#include "tools/probe/console.h"

namespace {
std::atomic<bool> interrupted{false};
BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Windows runs the handler on its own thread; exchange tests and sets in one step.
  if (interrupted.exchange(true)) return FALSE;  // the second one ends the process
  return TRUE;
}
}  // namespace

bool standardErrorIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool standardOutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void catchInterrupt() { SetConsoleCtrlHandler(onControl, TRUE); }

bool interruptRequested() { return interrupted.load(); }
