// The batch run's file-system questions on Windows: FindFirstFileExW over wide paths,
// reparse points as links, and final paths for where a link leads.
#include <windows.h>
#include "tools/probe/folder_walk.h"
#include "tools/probe/json_writer.h"

const char16_t pathSeparator = u'\\';
const char shownPathSeparator = '\\';

namespace {
// wchar_t has 16 bits on Windows, so only the pointer type changes. The pointer is valid only
// while the string lives unchanged.
const wchar_t* wide(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

EntryType typeOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::special;
  return EntryType::file;
}

// "\\?\C:\x" and "\\?\UNC\server\x" from GetFinalPathNameByHandleW, without the prefix.
std::u16string withoutVerbatimPrefix(std::u16string path) {
  // Index 7 is the backslash before the server, so "\\?\UNC\server\x" becomes "\\server\x". This
  // prefix is tested first because the shorter one matches too and would leave "UNC\server\x".
  if (path.compare(0, 8, u"\\\\?\\UNC\\") == 0) return u"\\" + path.substr(7);
  if (path.compare(0, 4, u"\\\\?\\") == 0) return path.substr(4);
  return path;
}
}  // namespace

EntryType pathType(const std::u16string& path, uint64_t* size) {
  *size = 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) return EntryType::missing;
  EntryType type = typeOf(data.dwFileAttributes);
  // The size comes in two 32-bit halves, and the high one is widened before the shift: high 1 and
  // low 5 give 4294967301.
  if (type == EntryType::file) *size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return type;
}

bool pathIsFolder(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(wide(path));
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string resolvedPath(const std::u16string& path) {
  // Backup semantics open folders too; no access right is needed to ask for the final path.
  HANDLE handle = CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::u16string final(1024, u'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(final.data()), DWORD(final.size()), 0);
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed with it. So n equal to or above the size means a second try.
  if (n >= final.size()) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(final.data()), DWORD(final.size()), 0);
  }
  CloseHandle(handle);
  // Zero is a failed call; a path that still does not fit is given up as unresolved.
  if (n == 0 || n >= final.size()) return {};
  final.resize(n);
  return withoutVerbatimPrefix(final);
}

bool pathIsInside(const std::u16string& path, const std::u16string& root) {
  size_t n = root.size();
  while (n > 0 && (root[n - 1] == u'\\' || root[n - 1] == u'/')) --n;  // "C:\" is "C:"
  // The comparison below reads n units of both strings, so a shorter path must leave here.
  if (path.size() < n) return false;
  // File names compare without case, as the file system does.
  if (CompareStringOrdinal(wide(path), int(n), wide(root), int(n), TRUE) != CSTR_EQUAL) return false;
  // "C:\ab" is not inside "C:\a". For the root "C:\" n is 2, and the backslash at path[2] passes.
  return path.size() == n || path[n] == u'\\' || path[n] == u'/';
}

bool listFolder(const std::u16string& folder, std::vector<FolderEntry>* entries, uint32_t* error) {
  entries->clear();
  std::u16string pattern = folder;
  // "C:" becomes "C:*", the drive's current folder; an added backslash would list the drive's root
  // instead.
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/' && pattern.back() != u':')
    pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) return true;  // an empty folder (a drive root has no "." entry)
    *error = failure;
    return false;
  }
  do {
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
    FolderEntry found;
    found.wideName = reinterpret_cast<const char16_t*>(name);
    // An unpaired surrogate is replaced in this printed name, so only wideName is sure to open the
    // file.
    appendUtf8(found.name, found.wideName.data(), found.wideName.size());
    found.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // These are the link's own attributes: a link to a folder can have type folder here, with link
    // set.
    found.type = typeOf(data.dwFileAttributes);
    found.size = found.type == EntryType::file ? (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
    entries->push_back(std::move(found));
  } while (FindNextFileW(find, &data));
  // FindNextFileW returns zero at the end and on failure alike. The error is read before
  // FindClose, which could replace it.
  DWORD failure = GetLastError();
  FindClose(find);
  if (failure != ERROR_NO_MORE_FILES) {
    *error = failure;
    return false;
  }
  return true;
}
