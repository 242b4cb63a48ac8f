// plimm-thumb: thumbnails of VRML files made by the thumbnail handler exactly as the shell makes
// them, written as 32-bit BMP files with alpha; and the handler's registration.
//
//   plimm-thumb FILE SIZE OUT.bmp          one thumbnail
//   plimm-thumb SIZE OUTDIR FILE...        several, each as OUTDIR\NAME.bmp (NAME with its extension)
//   plimm-thumb --register [--machine]     registers the DLL beside this program for .wrl and .wrz files
//   plimm-thumb --unregister [--machine]   per user by default; --machine for every user
//
// Exit status: 0 done, 1 a thumbnail or the registration failed, 2 bad usage.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>

#include "formats/images/image_writer.h"
#include "foundation/memory.h"
#include "thumbnails/thumbnail_class.h"
#include "tools/thumb/thumb_hresult.h"
#include "tools/thumb/thumb_registration.h"
#include "tools/thumb/thumb_shell.h"

namespace {

constexpr uint32_t pathUnits = 32768;

// UTF-16 to UTF-8 on stdout or stderr.
void print(std::FILE* stream, const wchar_t* text) {
  char bytes[4096];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  if (n > 1) std::fwrite(bytes, 1, size_t(n - 1), stream);
}

void printFailure(const wchar_t* what, HRESULT result) {
  wchar_t words[512], line[2048];
  describeHresult(result, words, 512);
  std::swprintf(line, 2048, L"plimm-thumb: %ls: %ls\n", what, words);
  print(stderr, line);
}

void usage() {
  std::fputs(
      "usage: plimm-thumb FILE SIZE OUT.bmp\n"
      "       plimm-thumb SIZE OUTDIR FILE...\n"
      "       plimm-thumb --register [--machine]\n"
      "       plimm-thumb --unregister [--machine]\n",
      stderr);
}

bool readSize(const wchar_t* text, uint32_t* size) {
  uint64_t value = 0;
  if (!*text) return false;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c < L'0' || *c > L'9') return false;
    value = value * 10 + uint32_t(*c - L'0');
    if (value > 0xFFFFFFFFull) return false;
  }
  *size = uint32_t(value);
  return true;
}

bool endsWithBmp(const wchar_t* path) {
  const size_t n = std::wcslen(path);
  return n >= 4 && CompareStringOrdinal(path + n - 4, 4, L".bmp", 4, TRUE) == CSTR_EQUAL;
}

// The folder of this program with `name` after it.
void besideThisProgram(const wchar_t* name, wchar_t* out) {
  DWORD n = GetModuleFileNameW(nullptr, out, pathUnits);
  while (n && out[n - 1] != L'\\' && out[n - 1] != L'/') --n;
  out[n] = 0;
  std::wcsncat(out, name, pathUnits - n - 1);
}

// The thumbnail as a version-5 BMP: the shell's top-down rows turned bottom-up.
bool writeBitmapFile(const Thumbnail& t, const wchar_t* path) {
  const uint64_t pixels = uint64_t(t.width) * t.height;
  const uint64_t fileSize = bmpV5FileSize(t.width, t.height);
  uint32_t* bottomUp = static_cast<uint32_t*>(processAllocate(pixels * 4));
  uint8_t* file = static_cast<uint8_t*>(processAllocate(fileSize));
  bool written = false;
  if (bottomUp && file) {
    for (uint32_t y = 0; y < t.height; ++y)
      byteCopy(bottomUp + uint64_t(t.height - 1 - y) * t.width, t.topDown + uint64_t(y) * t.width,
               uint64_t(t.width) * 4);
    writeBmpV5(bottomUp, t.width, t.height, file);
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      written = fileSize <= 0xFFFFFFFFu && WriteFile(h, file, DWORD(fileSize), &done, nullptr) && done == fileSize;
      written = CloseHandle(h) && written;
    }
  }
  if (bottomUp) processFree(bottomUp);
  if (file) processFree(file);
  return written;
}

// One file to one bitmap file; reports its own failure.
bool thumbnailToFile(const HandlerModule& handler, const wchar_t* model, uint32_t size, const wchar_t* out) {
  Thumbnail thumbnail;
  const HRESULT result = makeThumbnail(handler, model, size, &thumbnail);
  if (FAILED(result)) {
    printFailure(model, result);
    return false;
  }
  const bool written = writeBitmapFile(thumbnail, out);
  freeThumbnail(&thumbnail);
  if (!written) printFailure(out, HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT));
  return written;
}

// OUTDIR\NAME.bmp, NAME being the model's file name with its extension.
void batchOutputPath(const wchar_t* folder, const wchar_t* model, wchar_t* out) {
  const wchar_t* name = model;
  for (const wchar_t* c = model; *c; ++c)
    if (*c == L'\\' || *c == L'/' || *c == L':') name = c + 1;
  const size_t n = std::wcslen(folder);
  const bool separated = n && (folder[n - 1] == L'\\' || folder[n - 1] == L'/');
  std::swprintf(out, pathUnits, L"%ls%ls%ls.bmp", folder, separated ? L"" : L"\\", name);
}

int thumbnails(int count, wchar_t** arguments, bool batch) {
  uint32_t size = 0;
  if (!readSize(batch ? arguments[0] : arguments[1], &size)) return usage(), 2;
  static wchar_t dllPath[pathUnits], outPath[pathUnits];
  besideThisProgram(thumbnailDllName, dllPath);
  HandlerModule handler;
  DWORD error = 0;
  if (!loadHandler(dllPath, &handler, &error)) {
    printFailure(dllPath, HRESULT_FROM_WIN32(error));
    return 1;
  }
  // The shell calls the handler from its apartment threads.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool ok = true;
  if (!batch) {
    ok = thumbnailToFile(handler, arguments[0], size, arguments[2]);
  } else {
    for (int i = 2; i < count; ++i) {
      batchOutputPath(arguments[1], arguments[i], outPath);
      ok = thumbnailToFile(handler, arguments[i], size, outPath) && ok;
    }
  }
  unloadHandler(&handler);
  if (SUCCEEDED(com)) CoUninitialize();
  return ok ? 0 : 1;
}

int registration(bool add, bool machine) {
  const HKEY root = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  static wchar_t dllPath[pathUnits];
  besideThisProgram(thumbnailDllName, dllPath);
  if (add && GetFileAttributesW(dllPath) == INVALID_FILE_ATTRIBUTES) {
    printFailure(dllPath, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    return 1;
  }
  const LONG status = add ? registerThumbnailHandler(root, dllPath) : unregisterThumbnailHandler(root);
  if (status != ERROR_SUCCESS) {
    printFailure(machine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER", HRESULT_FROM_WIN32(DWORD(status)));
    return 1;
  }
  wchar_t line[pathUnits + 128];
  std::swprintf(line, pathUnits + 128, L"%ls %ls %ls\n", add ? L"registered" : L"unregistered", dllPath,
                machine ? L"for every user" : L"for this user");
  print(stdout, line);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int count = argc - 1;
  wchar_t** arguments = argv + 1;
  const bool adding = count >= 1 && std::wcscmp(arguments[0], L"--register") == 0;
  const bool removing = count >= 1 && std::wcscmp(arguments[0], L"--unregister") == 0;
  if (adding || removing) {
    const bool machine = count == 2 && std::wcscmp(arguments[1], L"--machine") == 0;
    if (count > 2 || (count == 2 && !machine)) return usage(), 2;
    return registration(adding, machine);
  }
  if (count == 1 && (std::wcscmp(arguments[0], L"--help") == 0 || std::wcscmp(arguments[0], L"-h") == 0)) {
    usage();
    return 0;
  }
  uint32_t size;
  // FILE SIZE OUT.bmp is told from SIZE OUTDIR FILE by its size in the middle and the .bmp at the end.
  if (count == 3 && readSize(arguments[1], &size) && endsWithBmp(arguments[2])) return thumbnails(count, arguments, false);
  if (count >= 3 && readSize(arguments[0], &size)) return thumbnails(count, arguments, true);
  usage();
  return 2;
}
