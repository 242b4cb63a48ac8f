/*
 * Turns an image page or the rendered 3D view into a PNG file. The dialog variants first let the
 * user choose a path, then call the variants that take one, and those end in writePngFile. Both
 * sources deliver the bottom row first while PNG is written from the top, so each passes the
 * address of its last row in memory and a negative stride instead of reordering the pixels.
 */
#include "viewer/export.h"

#include <commdlg.h>
#include <wincodec.h>

#include "foundation/memory.h"
#include "foundation/numeric.h"
#include "render/mesh_view.h"
#include "viewer/image_view_page.h"
#include "viewer/export_codes.h"

namespace {

template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Appends units while keeping one place free for the terminator. With capacity 10 the 9 units of
// "image.png" fit; with 9 the last one sets `overflow`. The length then stays put, so later units
// are refused too and the flag remains set.
struct PathWriter {
  char16_t* out;
  uint32_t capacity;
  uint32_t length = 0;
  bool overflow = false;
  void unit(char16_t c) {
    if (length + 1 < capacity) out[length++] = c;
    else overflow = true;
  }
  void units(const char16_t* from, const char16_t* to) {
    for (; from < to; ++from) unit(*from);
  }
};

// The PNG encoder's part, once the file's stream exists.
bool encodePng(IWICImagingFactory* factory, IWICStream* stream, uint32_t width, uint32_t height,
               const uint8_t* topRow, int64_t stride) {
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  // The chain stops at the first failure, leaving later pointers null, which release accepts.
  bool ok = SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(width, height));
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // SetPixelFormat may replace the format with one the encoder prefers. The rows are passed on
  // unconverted, so a different format has to count as a failure.
  ok = ok && SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA);
  const UINT rowBytes = width * 4;
  const uint8_t* row = topRow;
  for (uint32_t y = 0; ok && y < height; ++y) {
    ok = SUCCEEDED(frame->WritePixels(1, rowBytes, rowBytes, const_cast<BYTE*>(row)));
    if (y + 1 < height) row += stride;
  }
  // The frame must be committed before the encoder, which then completes the file.
  ok = ok && SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  release(frame);
  release(encoder);
  return ok;
}

// Context for the render callback. `received` tells a render that never delivered rows from a file
// that could not be written.
struct MeshExport {
  const char16_t* path;
  DiagnosticSink* sink;
  bool received, written;
};

void receiveRows(void* context, const uint8_t* firstRow, int64_t rowStep, uint32_t width, uint32_t height) {
  MeshExport* e = static_cast<MeshExport*>(context);
  e->received = true;
  // The rows arrive bottom row first, each next one rowStep past the end of the previous.
  const int64_t up = int64_t(width) * 4 + rowStep;
  // With width 100, height 3 and rowStep 112, rows lie 512 bytes apart: the top row is at firstRow
  // + 1024 and the stride is -512.
  const uint8_t* top = height ? firstRow + int64_t(height - 1) * up : firstRow;
  e->written = writePngFile(e->path, width, height, top, -up, e->sink);
}

}  // namespace

// "C:\a\scene.wrl" gives "C:\a\scene.png" for page 0 and "C:\a\scene-2.png" for page 2. An empty
// path is treated like a null one.
uint32_t exportDefaultPath(const char16_t* documentPath, uint32_t page, char16_t* out, uint32_t capacity) {
  if (!capacity) return 0;
  const char16_t* path = documentPath && *documentPath ? documentPath : u"image";
  const char16_t* end = path;
  while (*end) ++end;
  const char16_t* name = path;
  for (const char16_t* p = path; p < end; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') name = p + 1;
  // Without a dot the stem is the whole path. The search goes backwards and stays within the file
  // name, so a dot in a folder name is not taken for an extension.
  const char16_t* stem = end;
  for (const char16_t* p = end; p > name + 1;)  // a leading dot names the file, it is no extension
    if (*--p == u'.') {
      stem = p;
      break;
    }
  PathWriter w{out, capacity};
  w.units(path, stem);
  if (page > 0) {
    char16_t digits[12];
    const char16_t* last = formatDecimal(page, digits);
    w.unit(u'-');
    w.units(digits, last);
  }
  static constexpr char16_t extension[] = u".png";
  w.units(extension, extension + 4);
  // A name that does not fit becomes an empty string, not a shortened path.
  out[w.overflow ? 0 : w.length] = 0;
  return w.overflow ? 0 : w.length;
}

// Creates COM objects, so the calling thread must have COM initialized.
bool writePngFile(const char16_t* path, uint32_t width, uint32_t height, const uint8_t* topRow, int64_t stride,
                  DiagnosticSink* sink) {
  // The width limit keeps a row's byte count within 32 bits: 0x3FFFFFFF · 4 = 0xFFFFFFFC.
  if (width == 0 || height == 0 || width > 0x3FFFFFFFu) return fail(sink, export_code::encoderFailed);
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateStream(&stream))) {
    release(factory);
    return fail(sink, export_code::encoderFailed);
  }
  const wchar_t* name = reinterpret_cast<const wchar_t*>(path);
  if (FAILED(stream->InitializeFromFilename(name, GENERIC_WRITE))) {
    release(stream);
    release(factory);
    return fail(sink, export_code::cannotCreateFile);
  }
  const bool ok = encodePng(factory, stream, width, height, topRow, stride);
  // The stream holds the file open, so it is released before a failed file is deleted.
  release(stream);
  release(factory);
  if (!ok) {
    DeleteFileW(name);
    return fail(sink, export_code::encoderFailed);
  }
  return true;
}

bool chooseExportPath(HWND owner, const char16_t* documentPath, uint32_t page, char16_t* out) {
  // If the proposed path does not fit, the dialog opens with an empty name. The same buffer takes
  // the proposal in and the chosen path out.
  if (!exportDefaultPath(documentPath, page, out, exportPathUnits)) out[0] = 0;
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // The list of filters ends with two zeros: the written one and the literal's own terminator.
  dialog.lpstrFilter = L"PNG image (*.png)\0*.png\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = reinterpret_cast<wchar_t*>(out);
  dialog.nMaxFile = exportPathUnits;
  dialog.lpstrDefExt = L"png";
  // The working directory stays: paths given relative to it keep their meaning.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR;
  return GetSaveFileNameW(&dialog) != 0;
}

bool exportImagePageTo(const char16_t* path, const ImageRecord* image, uint32_t page, DiagnosticSink* sink) {
  ImagePageInfo info;
  DisplayPixel* texels = renderPageTexels(image, page, &info, sink);
  if (!texels) return fail(sink, export_code::pageNotConverted);
  const uint8_t* bottom = reinterpret_cast<const uint8_t*>(texels);
  const int64_t rowBytes = int64_t(info.width) * 4;
  // For 2 × 3 pixels a row has 8 bytes, so the top row starts 16 bytes after the bottom one.
  const uint8_t* top = info.height ? bottom + (int64_t(info.height) - 1) * rowBytes : bottom;
  const bool ok = writePngFile(path, info.width, info.height, top, -rowBytes, sink);
  processFree(texels);
  return ok;
}

bool exportMeshViewTo(const char16_t* path, HWND meshView, DiagnosticSink* sink) {
  MeshExport e = {path, sink, false, false};
  // Once rows have arrived, writePngFile has already reported its own failure, so this message is
  // kept for a render that delivered none.
  if (!meshViewRenderOffscreen(meshView, receiveRows, &e) && !e.received)
    return fail(sink, export_code::viewNotRendered);
  return e.written;
}

bool exportImagePage(HWND owner, const char16_t* documentPath, const ImageRecord* image, uint32_t page,
                     DiagnosticSink* sink) {
  char16_t* path = static_cast<char16_t*>(processAllocate(uint64_t(exportPathUnits) * sizeof(char16_t)));
  if (!path) return fail(sink, diag::outOfMemory);
  // A cancelled dialog gives false with nothing sent to the sink, and the path buffer is freed on
  // that way out too.
  const bool ok = chooseExportPath(owner, documentPath, page, path) && exportImagePageTo(path, image, page, sink);
  processFree(path);
  return ok;
}

bool exportMeshView(HWND owner, const char16_t* documentPath, HWND meshView, DiagnosticSink* sink) {
  char16_t* path = static_cast<char16_t*>(processAllocate(uint64_t(exportPathUnits) * sizeof(char16_t)));
  if (!path) return fail(sink, diag::outOfMemory);
  // Page 0 keeps a page number out of the proposed name.
  const bool ok = chooseExportPath(owner, documentPath, 0, path) && exportMeshViewTo(path, meshView, sink);
  processFree(path);
  return ok;
}
