// The batch run's console: whether standard error is a terminal (the progress bar is drawn
// only there) and Ctrl+C, which asks the run to stop. console_posix.cpp, console_win32.cpp.
#pragma once

bool standardErrorIsTerminal();
bool standardOutputIsTerminal();
// From now on Ctrl+C sets the flag below instead of ending the process; a second Ctrl+C ends
// it at once.
void catchInterrupt();
bool interruptRequested();
