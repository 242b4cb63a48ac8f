// What the batch run asks of the file system: what a path names, the entries of one folder,
// and where a link leads. folder_walk_posix.cpp and folder_walk_win32.cpp answer it; the walk
// itself (order, recursion, links) is the batch's own (batch.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class EntryType : uint8_t {
  file,     // a regular file
  folder,
  special,  // a FIFO, socket or device: never opened, it could block or act
  missing,  // cannot be reached (the load reports why)
};

struct FolderEntry {
  std::string name;         // as printed: UTF-8 (on POSIX the name's own bytes)
  std::u16string wideName;  // as the loader opens it
  EntryType type;           // of the entry itself; a link is resolved by the walk
  bool link;                // a symbolic link or another reparse point
  uint64_t size;            // bytes of a regular file, else 0
};

// The separator the walk puts between a folder and a name.
extern const char16_t pathSeparator;
extern const char shownPathSeparator;

// What the path names, following links.
EntryType pathType(const std::u16string& path, uint64_t* size);
bool pathIsFolder(const std::u16string& path);
// The absolute path with every link resolved; empty when it cannot be resolved (a dangling link).
std::u16string resolvedPath(const std::u16string& path);
// True when `path` (resolved) is `root` (resolved) or lies below it.
bool pathIsInside(const std::u16string& path, const std::u16string& root);
// The entries of a folder except "." and "..", in the order the system gives them. False with
// the Win32 error number when the folder cannot be read.
bool listFolder(const std::u16string& folder, std::vector<FolderEntry>* entries, uint32_t* error);
