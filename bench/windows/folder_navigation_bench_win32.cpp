// How long folder navigation takes on big folders: building the list of a folder of many files
// (the enumeration thread from start to end, the opened file found last), and one step that
// goes round a folder of unreadable files back to the only readable one (every file mapped and
// its content tried). Prints the median and the fastest of the runs in milliseconds.
//
//   plimm-bench-folders [FILES [UNREADABLE [RUNS]]]   defaults 10000 1000 5
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "viewer/folder_enumeration.h"

namespace {

std::wstring scratchFolder(const wchar_t* tag) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  wchar_t longTemp[MAX_PATH + 1] = {};
  if (!GetLongPathNameW(temp, longTemp, MAX_PATH)) lstrcpyW(longTemp, temp);
  std::wstring folder = std::wstring(longTemp) + L"plimm-bench-" + tag + L"-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\";
}

bool writeFile(const std::wstring& path, const char* bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(f, bytes, DWORD(strlen(bytes)), &written, nullptr);
  CloseHandle(f);
  return true;
}

void removeFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// A folder of `unreadable` text files and one VRML file; returns the VRML file's path.
std::wstring fillFolder(const std::wstring& folder, uint32_t unreadable) {
  char text[64];
  for (uint32_t i = 0; i < unreadable; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"notes-%05u.txt", i);
    snprintf(text, sizeof text, "notes number %u, not a model\n", i);
    writeFile(folder + name, text);
  }
  const std::wstring model = folder + L"model.wrl";
  writeFile(model, "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
  return model;
}

double milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-52s median %9.2f ms   fastest %9.2f ms   (%zu runs)\n", what, times[times.size() / 2], times[0],
              times.size());
}

// The parsing name of the list's last item: the opened file that the search finds last.
std::wstring lastItemName(const std::wstring& path) {
  FolderEnumeration* record = folderEnumerationStart(path.c_str(), nullptr);
  std::wstring name;
  if (record && folderEnumerationWait(record, INFINITE) && record->result == folder_result::ready) {
    STRRET text;
    wchar_t buffer[parsingNameUnits] = {};
    LPITEMIDLIST last = record->items[record->itemCount - 1];
    if (SUCCEEDED(record->shellFolder->GetDisplayNameOf(last, SHGDN_FORPARSING, &text)) &&
        SUCCEEDED(StrRetToBufW(&text, last, buffer, parsingNameUnits)))
      name = buffer;
  }
  folderEnumerationFree(record);
  return name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const uint32_t files = argc > 1 ? uint32_t(_wtoi(argv[1])) : 10000;
  const uint32_t unreadable = argc > 2 ? uint32_t(_wtoi(argv[2])) : 1000;
  const uint32_t runs = std::max(1, argc > 3 ? _wtoi(argv[3]) : 5);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  setvbuf(stdout, nullptr, _IONBF, 0);  // each line as it is measured
  bool ok = true;

  // Building the list: the thread from its start to its end.
  {
    const std::wstring folder = scratchFolder(L"list");
    const std::wstring opened = lastItemName(fillFolder(folder, files - 1));
    std::vector<double> times;
    for (uint32_t r = 0; r < runs && !opened.empty(); ++r) {
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      FolderEnumeration* record = folderEnumerationStart(opened.c_str(), nullptr);
      const bool built = record && folderEnumerationWait(record, INFINITE) && record->result == folder_result::ready &&
                         record->itemCount == files;
      QueryPerformanceCounter(&end);
      folderEnumerationFree(record);
      if (!built) break;
      times.push_back(milliseconds(start, end));
    }
    char what[80];
    snprintf(what, sizeof what, "list of a folder of %u files (found last)", files);
    if (times.size() == runs) report(what, times);
    else ok = false, std::printf("%s: the list was not built\n", what);
    removeFolder(folder);
  }

  // One step round the unreadable files back to the file on screen.
  {
    const std::wstring folder = scratchFolder(L"step");
    const std::wstring model = fillFolder(folder, unreadable);
    FolderEnumeration* record = folderEnumerationStart(model.c_str(), nullptr);
    std::vector<double> times;
    if (record && folderEnumerationWait(record, INFINITE) && record->result == folder_result::ready) {
      wchar_t path[parsingNameUnits];
      for (uint32_t r = 0; r < runs; ++r) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        const bool found = folderEnumerationFindSupported(record, +1, path);
        QueryPerformanceCounter(&end);
        if (found || record->currentIndex != record->shownIndex) break;
        times.push_back(milliseconds(start, end));
      }
    }
    folderEnumerationFree(record);
    char what[80];
    snprintf(what, sizeof what, "one step across %u unreadable files", unreadable);
    if (times.size() == runs) report(what, times);
    else ok = false, std::printf("%s: the step did not go round the folder\n", what);
    removeFolder(folder);
  }
  return ok ? 0 : 1;
}
