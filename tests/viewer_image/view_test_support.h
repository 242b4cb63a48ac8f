// The image side's tests: a host window on the test display, captures of a window's client
// area, image records decoded from files built in code, and a sink that records reports.
#pragma once
#include <windows.h>
#include <wincodec.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/images/image_model.h"
#include "loading/load.h"
#include "tests/support/recording_sink.h"

namespace view_test {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void put16(Bytes& b, uint32_t v) { put8(b, v); put8(b, v >> 8); }
inline void put32(Bytes& b, uint32_t v) { put16(b, v); put16(b, v >> 16); }

inline void pumpMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// The client area of a window as 0x00RRGGBB values, top row first.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

inline Picture capture(HWND window) {
  UpdateWindow(window);
  GdiFlush();
  RECT r;
  GetClientRect(window, &r);
  Picture p;
  p.width = r.right;
  p.height = r.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, section);
  HDC screen = GetDC(window);
  BitBlt(memory, 0, 0, p.width, p.height, screen, 0, 0, SRCCOPY);
  ReleaseDC(window, screen);
  GdiFlush();
  p.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(p.width) * p.height);
  for (uint32_t& v : p.pixels) v &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  return p;
}

// A system colour as 0x00RRGGBB.
inline uint32_t systemRgb(int index) {
  const COLORREF c = GetSysColor(index);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// A 32-bit BMP (40-byte header, no compression) of display pixels given top row first; any
// alpha byte that is not zero makes the fourth byte the alpha channel.
inline Bytes bmp32(uint32_t width, uint32_t height, const std::vector<uint32_t>& topDown) {
  Bytes b = {'B', 'M'};
  put32(b, 54 + width * height * 4);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, width);
  put32(b, height);
  put16(b, 1);
  put16(b, 32);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (uint32_t y = height; y-- > 0;)
    for (uint32_t x = 0; x < width; ++x) put32(b, topDown[size_t(y) * width + x]);
  return b;
}

// An uncompressed 8-bit PCX of palette indices, top row first, with a 256-colour RGB palette.
inline Bytes pcx8(uint32_t width, uint32_t height, const std::vector<uint8_t>& topDown,
                  const std::vector<uint32_t>& palette) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 0;  // no run-length encoding
  b[3] = 8;
  b[8] = uint8_t(width - 1);
  b[9] = uint8_t((width - 1) >> 8);
  b[10] = uint8_t(height - 1);
  b[11] = uint8_t((height - 1) >> 8);
  b[65] = 1;
  const uint32_t line = (width + 1) & ~1u;
  b[66] = uint8_t(line);
  b[67] = uint8_t(line >> 8);
  b[68] = 1;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < line; ++x) b.push_back(x < width ? topDown[size_t(y) * width + x] : 0);
  b.push_back(12);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = i < palette.size() ? palette[i] : 0;
    put8(b, c >> 16);
    put8(b, c >> 8);
    put8(b, c);
  }
  return b;
}

using test_support::RecordingSink;
using test_support::Report;

// A decoded image that keeps its file bytes alive and frees itself.
struct LoadedImage {
  Bytes file;
  ImageRecord record{};
  bool loaded = false;
  explicit LoadedImage(Bytes bytes) : file(std::move(bytes)) {
    loaded = loadImage(&record, file.data(), file.data() + file.size(), nullptr);
  }
  ~LoadedImage() {
    if (loaded) imageFree(&record);
  }
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;
};

// A page's display pixels, bottom row first, as the model renders them.
inline std::vector<uint32_t> renderedPage(const ImageRecord* image, uint32_t page) {
  const ImagePageInfo info = imagePageInfo(image, page);
  std::vector<uint32_t> texels(size_t(info.width) * info.height);
  EXPECT_TRUE(imageRenderPage(image, page, texels.data(), texels.size(), nullptr));
  return texels;
}

// x / 255 as the composition rule computes it.
inline uint32_t divide255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// A popup window on the test display that hosts the controls: one for the whole program, since
// Wine without a window manager waits seconds for each top-level window to go away.
inline HWND hostWindow() {
  static HWND host = [] {
    HWND w = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"image side host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pumpMessages();
    return w;
  }();
  return host;
}

// A child control of the host, destroyed with the test.
class Child {
 public:
  Child(const wchar_t* className, DWORD style, int32_t width, int32_t height) {
    if (hostWindow())
      window_ = CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, hostWindow(),
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Child() {
    if (window_) DestroyWindow(window_);
    pumpMessages();
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

struct DecodedPng {
  bool ok = false;
  uint32_t width = 0, height = 0;
  GUID containerFormat = {};
  std::vector<uint32_t> topDown;  // 32-bit blue, green, red, alpha
};

inline DecodedPng decodePng(const std::u16string& path) {
  DecodedPng out;
  IWICImagingFactory* factory = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICBitmapSource* converted = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateDecoderFromFilename(reinterpret_cast<const wchar_t*>(path.c_str()), nullptr,
                                                   GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetContainerFormat(&out.containerFormat)) && SUCCEEDED(decoder->GetFrame(0, &frame)) &&
      SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted)) &&
      SUCCEEDED(converted->GetSize(&out.width, &out.height))) {
    out.topDown.resize(size_t(out.width) * out.height);
    out.ok = SUCCEEDED(converted->CopyPixels(nullptr, out.width * 4, UINT(out.topDown.size() * 4),
                                             reinterpret_cast<BYTE*>(out.topDown.data())));
  }
  if (converted) converted->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (factory) factory->Release();
  return out;
}

// A folder of this test program's own under the temporary folder, with a trailing separator.
inline std::u16string temporaryFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, buffer);
  std::u16string folder(reinterpret_cast<const char16_t*>(buffer), n);
  folder += u"plimm image side ";
  for (char c : std::to_string(GetCurrentProcessId())) folder += char16_t(c);
  CreateDirectoryW(reinterpret_cast<const wchar_t*>(folder.c_str()), nullptr);
  return folder + u"\\";
}

// While it lives, accepts the next file dialog of this thread as it stands (from a timer that
// runs inside the dialog's own message loop) and keeps the file name it proposed. Gives up
// after 20 s without a dialog, so that a test fails instead of waiting.
class SaveDialogDriver {
 public:
  SaveDialogDriver() {
    seen() = Seen{};
    timer_ = SetTimer(nullptr, 0, 200, tick);
  }
  ~SaveDialogDriver() {
    if (timer_) KillTimer(nullptr, timer_);
  }
  bool accepted() const { return seen().accepted; }
  const std::u16string& proposedName() const { return seen().name; }

 private:
  struct Seen {
    bool accepted = false;
    int ticks = 0;
    std::u16string name;
  };
  static Seen& seen() {
    static Seen s;
    return s;
  }
  static BOOL CALLBACK findDialog(HWND window, LPARAM found) {
    wchar_t name[16];
    if (GetClassNameW(window, name, 16) && std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(window) &&
        GetDlgItem(window, IDOK)) {
      *reinterpret_cast<HWND*>(found) = window;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD) {
    if (seen().accepted) return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) {
      if (++seen().ticks > 100) KillTimer(nullptr, timer);
      return;
    }
    wchar_t text[MAX_PATH] = {};
    for (int id : {0x480, 0x47C})  // the file name's edit control, or its combo box
      if (!text[0]) GetDlgItemTextW(dialog, id, text, MAX_PATH);
    seen().name = reinterpret_cast<const char16_t*>(text);
    seen().accepted = true;
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }
  UINT_PTR timer_ = 0;
};

}  // namespace view_test
