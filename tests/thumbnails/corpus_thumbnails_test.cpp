// Every file of the shared corpus through the DLL: a VRML file gets a thumbnail exactly when the
// viewer's loader reads it as VRML, every other file is refused in Initialize, and nothing
// fails in any other way. Skipped when the corpus is absent.
#include <string>
#include <vector>

#include "formats/common/kinds.h"
#include "handler_support.h"
#include "loading/load.h"

using namespace thumbnail_test;

namespace {

void filesUnder(const std::wstring& folder, std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) filesUnder(folder + L"\\" + name, out);
    else out->push_back(folder + L"\\" + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Whether the viewer's loader reads the file as a VRML model.
bool viewerReadsAsVrml(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> bytes(size_t(fileSize(path)));
  DWORD got = 0;
  const bool read = bytes.empty() || (ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
  CloseHandle(file);
  if (!read || bytes.empty()) return false;
  Arena arena = arenaCreate();
  ModelRecord model{};
  const bool loaded = loadModel(&model, model_kind::none, bytes.data(), bytes.data() + bytes.size(), arena, nullptr);
  if (model.modelArena) arenaDestroy(model.modelArena);
  arenaDestroy(arena);
  return loaded && (model.kind == model_kind::vrml1 || model.kind == model_kind::vrml2);
}

TEST_F(ThumbnailDll, CorpusFilesGetAThumbnailExactlyWhenTheViewerReadsThemAsVrml) {
  const std::string root = PLIMM_CORPUS "/models";
  std::vector<std::wstring> files;
  filesUnder(std::wstring(root.begin(), root.end()), &files);
  if (files.empty()) GTEST_SKIP() << "no corpus at " << root;
  int drawn = 0, nothingDrawn = 0, refused = 0;
  for (const std::wstring& path : files) {
    const std::string name(path.begin(), path.end());
    const Outcome outcome = thumbnailOf(handler, path, 32);
    const bool vrml = viewerReadsAsVrml(path);
    EXPECT_EQ(outcome.initialize, vrml ? S_OK : E_INVALIDARG) << name;
    if (outcome.initialize != S_OK) {
      ++refused;
      continue;
    }
    EXPECT_TRUE(outcome.thumbnail == S_OK || outcome.thumbnail == E_NOTIMPL) << name << ": " << std::hex << outcome.thumbnail;
    if (outcome.thumbnail == S_OK) {
      EXPECT_GE(outcome.picture.side, 2u) << name;
      EXPECT_LE(outcome.picture.side, 64u) << name;
      ++drawn;
    } else {
      ++nothingDrawn;
    }
  }
  EXPECT_GT(drawn, 10) << "most VRML files of the corpus draw something";
  std::printf("corpus thumbnails: %d drawn, %d with nothing to draw, %d refused\n", drawn, nothingDrawn, refused);
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

}  // namespace
