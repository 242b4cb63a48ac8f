// The probe's image fields: the pages list lines and one page written as PAM or BMP.
#include <cstdio>
#include <cstring>
#include "formats/images/image_model.h"
#include "formats/images/image_writer.h"
#include "foundation/memory.h"
#include "loading/outline.h"
#include "tools/probe/probe_summary.h"

void summarizeImage(const ImageRecord* image, JsonWriter& json) {
  json.key("pages");
  json.beginArray();
  uint32_t count = imagePageCount(image);
  for (uint32_t page = 0; page < count; ++page) {
    // Reused for each page. The text is passed on with its length and not as a terminated string.
    char16_t line[pageLineCapacity];
    uint32_t length = formatPageLine(page, imagePageInfo(image, page), line);
    json.string(line, length);
  }
  json.endArray();
}

namespace {
// Only text is folded to lower case, so suffix must be given in lower case: "OUT.BMP" matches
// ".bmp". The folding covers A to Z only.
bool endsWith(const char* text, const char* suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i) {
    char c = text[n - m + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}
}  // namespace

// The page number, the extension, the rendering and the memory are all dealt with before the
// output is opened, so a failure in one of them leaves an existing file untouched. No message is
// printed; the caller sees just the 1.
int writeImagePage(const ImageRecord* image, uint32_t page, const char* outputPath) {
  if (page >= imagePageCount(image)) return 1;
  bool asPam = endsWith(outputPath, ".pam");
  if (!asPam && !endsWith(outputPath, ".bmp")) return 1;
  ImagePageInfo info = imagePageInfo(image, page);
  uint64_t capacity = 0;
  DisplayPixel* texels = allocatePageTexels(info, nullptr, &capacity);
  if (!texels) return 1;
  int result = 1;
  if (imageRenderPage(image, page, texels, capacity, nullptr)) {
    uint64_t size = asPam ? pamFileSize(info.width, info.height) : bmpV5FileSize(info.width, info.height);
    uint8_t* bytes = static_cast<uint8_t*>(processAllocate(size));
    if (bytes) {
      if (asPam) writePam(texels, info.width, info.height, bytes);
      else writeBmpV5(texels, info.width, info.height, bytes);
      FILE* file = fopen(outputPath, "wb");
      if (file) {
        bool written = fwrite(bytes, 1, size, file) == size;
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts too, because buffered bytes may fail to reach the disk only then.
        result = fclose(file) == 0 && written ? 0 : 1;
      }
      processFree(bytes);
    }
  }
  processFree(texels);
  return result;
}
