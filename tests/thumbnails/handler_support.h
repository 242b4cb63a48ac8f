// The thumbnail handler as the shell meets it: the DLL beside this program loaded with
// LoadLibrary, objects made through its class factory, bitmaps read back from the DIB sections
// it returns. Also the fixture files and the pixels of a thumbnail.
#pragma once
#include <windows.h>
#include <propsys.h>
#include <thumbcache.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "thumbnails/thumbnail_class.h"

// The handler's code is also linked into the test program, so that what the DLL keeps to itself
// (the memory guard's threshold, the device's source) can be changed; its exports are reached
// as any caller reaches them.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, void**);
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow();

namespace thumbnail_test {

inline std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t self[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

inline std::wstring fixture(const wchar_t* name) {
  const std::string dir = PLIMM_TEST_DATA "/thumbnails/fixtures/";
  return std::wstring(dir.begin(), dir.end()) + name;
}

inline std::wstring sample(const wchar_t* name) {
  const std::string dir = PLIMM_TEST_DATA "/samples/";
  return std::wstring(dir.begin(), dir.end()) + name;
}

// A folder of its own under the temporary folder, emptied first.
inline std::wstring scratchFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp, n) + L"plimm-thumbnails-" + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return folder;
}

inline std::wstring writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

inline uint64_t fileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Top-down B, G, R, A words of a thumbnail.
struct Picture {
  uint32_t side = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[uint64_t(y) * side + x]; }
  // The smallest and largest drawn (non-zero) column and row; an empty picture gives side, -1.
  void contentBox(int64_t* left, int64_t* top, int64_t* right, int64_t* bottom) const {
    *left = *top = side;
    *right = *bottom = -1;
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x)
        if (at(x, y)) {
          if (x < *left) *left = x;
          if (x > *right) *right = x;
          if (y < *top) *top = y;
          *bottom = y;
        }
  }
};

// The bitmap handed back must be a square 32-bit DIB section whose rows run top-down: its bits
// are what GetDIBits gives for a top-down request. (GetObject reports the height of a top-down
// section as positive, so the order is checked on the rows themselves.)
inline Picture pictureOf(HBITMAP bitmap) {
  Picture p;
  DIBSECTION dib = {};
  EXPECT_EQ(GetObjectW(bitmap, sizeof dib, &dib), int(sizeof dib)) << "a DIB section";
  EXPECT_EQ(dib.dsBmih.biBitCount, 32);
  EXPECT_EQ(dib.dsBmih.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(dib.dsBm.bmWidth, dib.dsBm.bmHeight) << "square";
  if (!dib.dsBm.bmBits || dib.dsBm.bmWidth <= 0 || dib.dsBm.bmWidth != dib.dsBm.bmHeight) return p;
  p.side = uint32_t(dib.dsBm.bmWidth);
  const uint32_t* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
  p.pixels.assign(bits, bits + uint64_t(p.side) * p.side);
  BITMAPINFO topDown = {};
  topDown.bmiHeader.biSize = sizeof topDown.bmiHeader;
  topDown.bmiHeader.biWidth = LONG(p.side);
  topDown.bmiHeader.biHeight = -LONG(p.side);
  topDown.bmiHeader.biPlanes = 1;
  topDown.bmiHeader.biBitCount = 32;
  topDown.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> rows(p.pixels.size());
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, p.side, rows.data(), &topDown, DIB_RGB_COLORS), int(p.side));
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(rows == p.pixels) << "rows top-down";
  return p;
}

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

// The exports of the DLL, or of the handler's code linked into this program.
struct Handler {
  GetClassObject getClassObject = nullptr;
  CanUnloadNow canUnloadNow = nullptr;

  IClassFactory* factory() const {
    IClassFactory* f = nullptr;
    EXPECT_EQ(getClassObject(thumbnailClassId, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    return f;
  }
  // A new object as IInitializeWithFile.
  IInitializeWithFile* object() const {
    IClassFactory* f = factory();
    if (!f) return nullptr;
    IInitializeWithFile* o = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, initializeWithFileIid, reinterpret_cast<void**>(&o)), S_OK);
    f->Release();
    return o;
  }
};

// The handler's code linked into this program.
inline Handler linkedHandler() { return Handler{DllGetClassObject, DllCanUnloadNow}; }

inline IThumbnailProvider* providerOf(IInitializeWithFile* object) {
  IThumbnailProvider* p = nullptr;
  EXPECT_EQ(object->QueryInterface(thumbnailProviderIid, reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

struct Outcome {
  HRESULT initialize = E_FAIL;
  HRESULT thumbnail = E_FAIL;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  Picture picture;
};

// One file through a new object: Initialize, then GetThumbnail when that succeeded.
inline Outcome thumbnailOf(const Handler& handler, const std::wstring& path, UINT cx) {
  Outcome outcome;
  IInitializeWithFile* object = handler.object();
  if (!object) return outcome;
  outcome.initialize = object->Initialize(path.c_str(), STGM_READ);
  if (SUCCEEDED(outcome.initialize)) {
    IThumbnailProvider* provider = providerOf(object);
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);  // must be cleared on failure
    outcome.thumbnail = provider->GetThumbnail(cx, &bitmap, &outcome.alpha);
    if (SUCCEEDED(outcome.thumbnail)) {
      outcome.picture = pictureOf(bitmap);
      DeleteObject(bitmap);
    } else {
      EXPECT_EQ(bitmap, nullptr) << "no bitmap on failure";
    }
    provider->Release();
  }
  object->Release();
  return outcome;
}

// The DLL, loaded once for every test of the suite, as the shell loads it.
class ThumbnailDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryW(besideThisProgram(thumbnailDllName).c_str());
    if (!module) return;
    handler.getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    handler.canUnloadNow = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  }
  static void TearDownTestSuite() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module, nullptr) << "the DLL beside this program";
    ASSERT_NE(handler.getClassObject, nullptr) << "DllGetClassObject is exported";
    ASSERT_NE(handler.canUnloadNow, nullptr) << "DllCanUnloadNow is exported";
  }
  static HMODULE module;
  static Handler handler;
};
inline HMODULE ThumbnailDll::module = nullptr;
inline Handler ThumbnailDll::handler;

}  // namespace thumbnail_test
