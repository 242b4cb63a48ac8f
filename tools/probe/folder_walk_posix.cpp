// The batch run's file-system questions on POSIX: lstat, opendir and realpath.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "foundation/posix_text.h"
#include "tools/probe/folder_walk.h"

const char16_t pathSeparator = u'/';
const char shownPathSeparator = '/';

namespace {
// False when the conversion fails; the callers turn that into a missing entry, an empty path or
// error 206.
bool toBytes(const std::u16string& path, std::string* bytes) {
  bytes->assign(4096, '\0');
  if (!posixPathToUtf8(path.c_str(), bytes->data(), uint32_t(bytes->size()))) return false;
  // Cut at the first zero, so that size() is the path's length and not 4096.
  bytes->resize(std::char_traits<char>::length(bytes->c_str()));
  return true;
}

// A name that is not valid UTF-8 keeps its bytes (posixPathFromBytes), so that it opens.
std::u16string fromBytes(const char* bytes, size_t length) {
  // Valid UTF-8 never gives more UTF-16 units than it has bytes: three bytes of U+20AC become one
  // unit, four bytes of U+1F600 become two.
  std::u16string wide(length + 1, u'\0');
  wide.resize(posixPathFromBytes(bytes, uint32_t(length), wide.data(), uint32_t(wide.size())));
  return wide;
}

EntryType typeOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryType::file;
  if (S_ISDIR(info.st_mode)) return EntryType::folder;
  return EntryType::special;
}
}  // namespace

EntryType pathType(const std::u16string& path, uint64_t* size) {
  *size = 0;
  std::string bytes;
  struct stat info;
  // stat follows links, so a dangling link counts as missing, and so does a path that may not be
  // searched.
  if (!toBytes(path, &bytes) || stat(bytes.c_str(), &info) != 0) return EntryType::missing;
  EntryType type = typeOf(info);
  if (type == EntryType::file) *size = uint64_t(info.st_size);
  return type;
}

bool pathIsFolder(const std::u16string& path) {
  uint64_t size;
  return pathType(path, &size) == EntryType::folder;
}

std::u16string resolvedPath(const std::u16string& path) {
  std::string bytes;
  if (!toBytes(path, &bytes)) return {};
  // With a null buffer realpath allocates the result, which must be freed once it has been
  // converted.
  char* resolved = realpath(bytes.c_str(), nullptr);
  if (!resolved) return {};
  std::u16string wide = fromBytes(resolved, std::char_traits<char>::length(resolved));
  free(resolved);
  return wide;
}

bool pathIsInside(const std::u16string& path, const std::u16string& root) {
  // "/" already ends in the separator, so the test below would fail for "/usr": the unit at index
  // 1 is "u".
  if (root == u"/") return !path.empty();
  // The unit after the prefix must be a slash: "/data/a/x" is inside "/data/a", but "/data/ab" is
  // not.
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == u'/');
}

bool listFolder(const std::u16string& folder, std::vector<FolderEntry>* entries, uint32_t* error) {
  entries->clear();
  std::string bytes;
  if (!toBytes(folder, &bytes)) {
    *error = 206;  // ERROR_FILENAME_EXCED_RANGE
    return false;
  }
  DIR* directory = opendir(bytes.c_str());
  if (!directory) {
    *error = posixErrnoToWin32(errno);
    return false;
  }
  // Names are looked up relative to this descriptor, without joining paths. It belongs to the
  // directory stream, and closedir closes it.
  int descriptor = dirfd(directory);
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared each round because fstatat may have set it.
    errno = 0;
    dirent* entry = readdir(directory);
    if (!entry) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    FolderEntry found;
    size_t length = std::char_traits<char>::length(name);
    found.name.assign(name, length);
    found.wideName = fromBytes(name, length);
    found.link = false;
    found.size = 0;
    struct stat info;
    if (fstatat(descriptor, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      found.type = EntryType::missing;  // gone since the listing: the load says so
    } else if (S_ISLNK(info.st_mode)) {
      found.link = true;
      found.type = EntryType::missing;  // the walk resolves it
    } else {
      found.type = typeOf(info);
      if (found.type == EntryType::file) found.size = uint64_t(info.st_size);
    }
    entries->push_back(std::move(found));
  }
  // Saved first, since closedir may change errno.
  int readError = errno;
  closedir(directory);
  if (readError) {
    *error = posixErrnoToWin32(readError);
    return false;
  }
  return true;
}
