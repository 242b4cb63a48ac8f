// The probe's batch run: many files and folders checked in one process. Files load on a fixed
// pool of workers, one document per worker at a time; each file's line is printed as soon as it
// and every file before it are known, so the output does not depend on the number of workers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t maxBatchWorkers = 256;

struct BatchOptions {
  bool json = false;       // one JSON object per file instead of the plain line
  bool verbose = false;    // every diagnostic line under its file's line
  bool recursive = false;  // folders below folders too
  uint32_t workers = 1;
};

// Checks the files and folders named by `paths` (command-line arguments) and prints one line
// per file, then the closing count. Returns the exit status: 0 when every file loaded, else 1.
int runBatch(const BatchOptions& options, const std::vector<std::string>& paths);
