// --render: the model drawn off-screen with the camera a newly shown model gets, on a
// transparent black background, written as a 32-bit BMP with alpha.
#include <cstdio>

#include "formats/images/image_writer.h"
#include "foundation/memory.h"
#include "loading/formatting_sink.h"
#include "loading/load.h"
#include "render/render_device.h"
#include "tools/probe/probe_summary.h"

namespace {

// Carries the output path into writeRows and the result back out. written starts false and stays
// so when the callback never runs, memory runs out or the file cannot be opened.
struct BmpOut {
  const char* path;
  bool written;
};

// Receives the finished picture from renderOffscreen. The rows are first copied into a block
// without gaps, because writeBmpV5 is given no row distance.
void writeRows(void* context, const uint8_t* firstRow, int64_t rowStep, uint32_t width, uint32_t height) {
  BmpOut* out = static_cast<BmpOut*>(context);
  const uint64_t pixels = uint64_t(width) * height;
  uint32_t* bottomUp = static_cast<uint32_t*>(processAllocate(pixels * 4));
  const uint64_t fileSize = bmpV5FileSize(width, height);
  uint8_t* file = static_cast<uint8_t*>(processAllocate(fileSize));
  if (bottomUp && file) {
    const uint8_t* row = firstRow;
    for (uint32_t y = 0; y < height; ++y) {
      byteCopy(bottomUp + uint64_t(y) * width, row, uint64_t(width) * 4);
      // rowStep is what lies between the end of one row and the start of the next, not the full
      // distance. With width 100 and rowStep 112 the step is 400 + 112 = 512 bytes; a negative
      // rowStep can walk the rows backwards through memory.
      row += int64_t(width) * 4 + rowStep;
    }
    writeBmpV5(bottomUp, width, height, file);
    if (std::FILE* f = std::fopen(out->path, "wb")) {
      out->written = std::fwrite(file, 1, fileSize, f) == fileSize;
      out->written = std::fclose(f) == 0 && out->written;
    }
  }
  if (bottomUp) processFree(bottomUp);
  if (file) processFree(file);
}

// The renderer's messages as the catalogue words them, one line each on stderr.
uint64_t printLine(void*, uint32_t code, uint64_t argument, const char16_t*) {
  // Other codes are passed over. For this one the argument is a pointer to zero-terminated UTF-16
  // text, and each unit outside ASCII is printed as '?'.
  if (code != diag::finishedText) return 1;
  for (const char16_t* c = reinterpret_cast<const char16_t*>(argument); *c; ++c)
    std::fputc(*c < 0x80 ? char(*c) : '?', stderr);
  std::fputc('\n', stderr);
  return 1;
}

}  // namespace

int renderModelToBmp(const char16_t* modelPath, const ModelRecord* model, const uint8_t*, const char* outputPath,
                     uint32_t width, uint32_t height) {
  // One zero side resets both to 512. Sizes from the command line never get here as zero, since
  // parseSize refuses them.
  if (width == 0 || height == 0) width = height = 512;
  FormattingSink formatting;
  formattingSinkInit(&formatting, nullptr, printLine);
  DiagnosticSink& sink = formatting.head;
  RenderDevice device;
  if (!createRenderDevice(&device, false, &sink)) {
    std::fputs("plimm-probe: no Direct3D 11 device\n", stderr);
    return 1;
  }
  // Parts hidden by a Switch choice or an LOD level stay hidden, as in a new view.
  const uint32_t nodes = sceneNodeCountOf(model);
  // Asks for at least one byte, so that a model without nodes does not request an empty block. If
  // the allocation fails, null is passed on to buildRenderScene.
  uint8_t* visibility = static_cast<uint8_t*>(processAllocate(nodes ? nodes : 1));
  if (visibility) initialNodeVisibility(model, visibility);
  int status = 1;
  RenderScene* scene = buildRenderScene(&device, modelPath, model, visibility, loadImageQuietly, nullptr, &sink);
  if (scene) {
    MeshCamera camera;
    cameraReset(&camera);
    cameraFrameBounds(&camera, scene->boundsMin, scene->boundsMax);
    const uint32_t samples = largestSampleCount(device.device, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
    BmpOut out = {outputPath, false};
    if (renderOffscreen(&device, scene, &camera, width, height, samples, true, true, writeRows, &out, &sink)) {
      // A successful render does not yet mean a file: writeRows reports that through out.written.
      // If the render itself fails, status keeps its 1.
      status = out.written ? 0 : 1;
      if (!out.written) std::fprintf(stderr, "plimm-probe: cannot write %s\n", outputPath);
    }
    // The scene is freed with the device as an argument, so this must come before
    // releaseRenderDevice.
    freeRenderScene(scene, &device);
  } else {
    std::fputs("plimm-probe: the GPU scene could not be built\n", stderr);
  }
  if (visibility) processFree(visibility);
  releaseRenderDevice(&device);
  return status;
}
