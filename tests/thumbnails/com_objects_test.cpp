// The DLL's class factory and objects through the shell's interfaces: identities, reference
// counts feeding DllCanUnloadNow, and every failure the handler answers.
#include "handler_support.h"
#include "tests/support/deflate_writer.h"
#include "thumbnails/thumbnail_model.h"

using namespace thumbnail_test;

namespace {

// Two made-up ids: one is asked for where the class must not match, the other where no object has
// the interface.
constexpr CLSID otherClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID unknownInterface = {0x87654321, 0x4321, 0x4321, {8, 7, 6, 5, 4, 3, 2, 1}};

// Joins copies with nothing to close them, so repeated("Separator { ", 200) is 200 levels still
// open at the end of the file.
std::string repeated(const char* text, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += text;
  return s;
}

TEST_F(ThumbnailDll, ClassObjectServesOnlyItsClassAndTheFactoryInterfaces) {
  // The out pointer starts as 1, so finding null afterwards proves that the failing call wrote it.
  // The other tests that preset a pointer or bitmap to 1 do so for the same reason.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(handler.getClassObject(otherClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(handler.getClassObject(thumbnailClassId, unknownInterface, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(handler.canUnloadNow(), S_OK) << "a factory that was not handed out is gone";

  IUnknown* unknown = nullptr;
  ASSERT_EQ(handler.getClassObject(thumbnailClassId, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory's IUnknown and IClassFactory share one address, so both pointers count on the same
  // object.
  EXPECT_EQ(static_cast<void*>(factory), static_cast<void*>(unknown));
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->QueryInterface(initializeWithFileIid, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // Release returns the count that is left. getClassObject and QueryInterface each took a
  // reference, so the two releases give 1 and then 0.
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

TEST_F(ThumbnailDll, FactoryRefusesAggregationAndUnknownInterfaces) {
  IClassFactory* factory = handler.factory();
  ASSERT_NE(factory, nullptr);
  void* object = reinterpret_cast<void*>(1);
  // Any non-null outer object asks for aggregation; the factory serves because it is an IUnknown
  // already at hand.
  IUnknown* outer = factory;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  // IClassFactory belongs to the factory and not to the objects it makes. An object made on the
  // way to this refusal must be gone again, or canUnloadNow below would answer S_FALSE.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  factory->Release();
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

TEST_F(ThumbnailDll, ObjectHasOneIdentityBehindBothInterfaces) {
  IClassFactory* factory = handler.factory();
  ASSERT_NE(factory, nullptr);
  IThumbnailProvider* provider = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, thumbnailProviderIid, reinterpret_cast<void**>(&provider)), S_OK);
  IUnknown* unknownA = nullptr;
  IUnknown* unknownB = nullptr;
  IInitializeWithFile* initializer = nullptr;
  // The count stands at 1 after CreateInstance. The three queries here raise it to 2 for unknownA,
  // 3 for initializer and 4 for unknownB.
  ASSERT_EQ(provider->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownA)), S_OK);
  ASSERT_EQ(provider->QueryInterface(initializeWithFileIid, reinterpret_cast<void**>(&initializer)), S_OK);
  ASSERT_EQ(initializer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownB)), S_OK);
  EXPECT_EQ(unknownA, unknownB) << "IUnknown is the same pointer from either interface";
  EXPECT_EQ(static_cast<void*>(unknownA), static_cast<void*>(provider));
  // The two interfaces lie at different addresses in one object, so code must go from one to the
  // other with QueryInterface and not by casting the raw pointer.
  EXPECT_NE(static_cast<void*>(initializer), static_cast<void*>(provider));
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(initializer->QueryInterface(unknownInterface, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(initializer->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
  // Created as IUnknown, an object is the provider interface too.
  IUnknown* created = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&created)), S_OK);
  IThumbnailProvider* createdProvider = nullptr;
  ASSERT_EQ(created->QueryInterface(thumbnailProviderIid, reinterpret_cast<void**>(&createdProvider)), S_OK);
  EXPECT_EQ(static_cast<void*>(createdProvider), static_cast<void*>(created));
  // CreateInstance and the query each hold a reference to this second object, hence 1 and then 0.
  EXPECT_EQ(createdProvider->Release(), 1u);
  EXPECT_EQ(created->Release(), 0u);
  // Four references to the first object are left, and the releases count down 3, 2, 1, 0 whichever
  // interface they go through. This shows that both interfaces share one counter.
  EXPECT_EQ(unknownB->Release(), 3u);
  EXPECT_EQ(unknownA->Release(), 2u);
  EXPECT_EQ(initializer->Release(), 1u);
  EXPECT_EQ(provider->Release(), 0u);
  factory->Release();
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

TEST_F(ThumbnailDll, CanUnloadOnlyWhenNoReferenceOrLockIsHeld) {
  // The DLL is loaded once for the whole suite, so a reference leaked by an earlier test would
  // already show here.
  ASSERT_EQ(handler.canUnloadNow(), S_OK);
  IClassFactory* factory = handler.factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(handler.canUnloadNow(), S_FALSE) << "a factory reference";
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // The lock does not keep the factory itself alive: its only reference goes and the count reaches
  // 0, while the DLL has to stay loaded.
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(handler.canUnloadNow(), S_FALSE) << "a server lock outlives the factory";
  IClassFactory* second = handler.factory();
  ASSERT_NE(second, nullptr);
  // The lock is undone through a different factory than the one that took it, which works only if
  // locks are counted for the DLL and not for each factory.
  EXPECT_EQ(second->LockServer(FALSE), S_OK);
  IInitializeWithFile* object = nullptr;
  ASSERT_EQ(second->CreateInstance(nullptr, initializeWithFileIid, reinterpret_cast<void**>(&object)), S_OK);
  // The object is created before this release, so something holds the DLL at every moment from the
  // unlock on.
  second->Release();
  EXPECT_EQ(handler.canUnloadNow(), S_FALSE) << "an object reference";
  ASSERT_EQ(object->Initialize(fixture(L"sky-box.wrl").c_str(), STGM_READ), S_OK);
  IThumbnailProvider* provider = providerOf(object);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(handler.canUnloadNow(), S_FALSE) << "the provider interface still holds the object";
  EXPECT_EQ(provider->Release(), 0u);
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

// Each file that Initialize refuses, and what it answers.
TEST_F(ThumbnailDll, InitializeRefusesWhatItCannotLoadAndStaysUninitialized) {
  // scratchFolder deletes the files left in the folder by an earlier run, so missing.wrl below is
  // really missing.
  const std::wstring folder = scratchFolder(L"refused");
  struct Case {
    std::wstring path;
    HRESULT expected;
  };
  // writeFile returns the path it wrote, so the files come into being while this table is built.
  // Paths that cannot be opened as a file answer ERROR_FILE_NOT_FOUND; files that open but do not
  // load as VRML answer E_INVALIDARG.
  const Case cases[] = {
      {folder + L"\\missing.wrl", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {folder, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},  // a folder cannot be mapped
      {writeFile(folder + L"\\empty.wrl", ""), E_INVALIDARG},
      {fixture(L"short.wrl"), E_INVALIDARG},
      {fixture(L"tetrahedron.stl"), E_INVALIDARG},
      {fixture(L"checker.bmp"), E_INVALIDARG},
      {writeFile(folder + L"\\other-version.wrl", "#VRML V3.0 utf8\nShape { geometry Box { } }\n"), E_INVALIDARG},
      {writeFile(folder + L"\\lower-case.wrl", "#vrml V2.0 utf8\nShape { geometry Box { } }\n"), E_INVALIDARG},
      {fixture(L"truncated.wrl"), E_INVALIDARG},
      {fixture(L"truncated-v1.wrl"), E_INVALIDARG},
      {fixture(L"truncated-gzip.wrz"), E_INVALIDARG},
      {fixture(L"tetrahedron-stl.wrz"), E_INVALIDARG},  // gzip of something that is not VRML
      {writeFile(folder + L"\\deep.wrl", "#VRML V2.0 utf8\n" + repeated("Group { children [ ", 200)), E_INVALIDARG},
      {writeFile(folder + L"\\deep-v1.wrl", "#VRML V1.0 ascii\n" + repeated("Separator { ", 200)), E_INVALIDARG},
  };
  // Each case gets a new object, so the good file loaded at the end of one pass cannot affect the
  // next.
  for (const Case& c : cases) {
    IInitializeWithFile* object = handler.object();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Initialize(c.path.c_str(), STGM_READ), c.expected) << std::string(c.path.begin(), c.path.end());
    IThumbnailProvider* provider = providerOf(object);
    // Both outputs start with values that the failing call has to replace: 1 must become null and
    // WTSAT_RGB must become WTSAT_UNKNOWN.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    WTS_ALPHATYPE alpha = WTSAT_RGB;
    EXPECT_EQ(provider->GetThumbnail(64, &bitmap, &alpha), E_UNEXPECTED) << "still uninitialized";
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(alpha, WTSAT_UNKNOWN);
    // The object is as new: a good file can follow.
    EXPECT_EQ(object->Initialize(fixture(L"sky-box.wrl").c_str(), STGM_READ), S_OK);
    provider->Release();
    object->Release();
  }
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

// A valid scene padded to `size` bytes with comments between empty groups (a run of blanks and
// comments has its own limit).
std::string paddedSceneText(uint64_t size) {
  // These two lines take 43 bytes, and `size` must be at least that, because the padding is
  // computed by an unsigned subtraction.
  std::string bytes = "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
  std::string block;
  // Each comment line is 2 + 61 + 1 = 64 bytes, so 900 of them and the 10 bytes of the group make
  // a block of 57610 bytes.
  for (int i = 0; i < 900; ++i) block += "# " + std::string(61, '-') + "\n";
  block += "Group { }\n";
  while (bytes.size() + block.size() <= size) bytes += block;
  // Blanks fill what no whole block fits into, always less than one block. For a size of 100000,
  // one block brings the text to 57653 bytes and 42347 blanks follow.
  bytes += std::string(size - bytes.size(), ' ');
  return bytes;
}

std::wstring paddedScene(const std::wstring& path, uint64_t size) { return writeFile(path, paddedSceneText(size)); }

std::wstring gzipFile(const std::wstring& path, const std::string& text) {
  const std::vector<uint8_t> member = deflate_writer::gzip(text, deflate_writer::Block::fixed);
  // Building the string from a pair of iterators keeps zero bytes inside the compressed data.
  return writeFile(path, std::string(member.begin(), member.end()));
}

TEST_F(ThumbnailDll, FileLargerThanTheRendererDrawsInTimeIsRefused) {
  const std::wstring folder = scratchFolder(L"large");
  const std::wstring largest = paddedScene(folder + L"\largest.wrl", largestThumbnailFile);
  const Outcome drawn = thumbnailOf(handler, largest, 16);
  // writeFile reports no error, so this confirms that the file reached the full size and that the
  // limit itself was tested.
  EXPECT_EQ(fileSize(largest), largestThumbnailFile);
  EXPECT_EQ(drawn.initialize, S_OK);
  EXPECT_EQ(drawn.thumbnail, S_OK);
  DeleteFileW(largest.c_str());
  const std::wstring larger = paddedScene(folder + L"\larger.wrl", largestThumbnailFile + 1);
  // One byte more is refused: the limit is the largest size accepted.
  EXPECT_EQ(thumbnailOf(handler, larger, 16).initialize, E_INVALIDARG);
  DeleteFileW(larger.c_str());
}

TEST_F(ThumbnailDll, CompressedFileIsHeldToTheSameLimitOnWhatItInflatesTo) {
  const std::wstring folder = scratchFolder(L"large-gzip");
  const std::wstring largest = gzipFile(folder + L"\\largest.wrz", paddedSceneText(largestThumbnailFile));
  // On disk the file is less than a sixteenth of the limit, so a check of the file's own size
  // would let it pass. Only the inflated length can tell the two files of this test apart.
  ASSERT_LT(fileSize(largest), largestThumbnailFile / 16);
  const Outcome drawn = thumbnailOf(handler, largest, 16);
  EXPECT_EQ(drawn.initialize, S_OK);
  EXPECT_EQ(drawn.thumbnail, S_OK);
  const std::wstring larger = gzipFile(folder + L"\\larger.wrz", paddedSceneText(largestThumbnailFile + 1));
  EXPECT_EQ(thumbnailOf(handler, larger, 16).initialize, E_INVALIDARG);
  DeleteFileW(largest.c_str());
  DeleteFileW(larger.c_str());
}

TEST_F(ThumbnailDll, CompressedSceneDrawsAsItsPlainText) {
  const Outcome plain = thumbnailOf(handler, fixture(L"cone-on-cube.wrl"), 40);
  const Outcome compressed = thumbnailOf(handler, fixture(L"cone-on-cube.wrz"), 40);
  // Both results are asserted first, because two failed outcomes would hold empty pictures that
  // compare equal.
  ASSERT_EQ(plain.thumbnail, S_OK);
  ASSERT_EQ(compressed.thumbnail, S_OK);
  EXPECT_EQ(compressed.picture.pixels, plain.picture.pixels);
}

TEST_F(ThumbnailDll, SecondInitializeIsRefusedAndKeepsTheFirstFile) {
  IInitializeWithFile* object = handler.object();
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->Initialize(fixture(L"sky-box.wrl").c_str(), STGM_READ), S_OK);
  // The first file here is one that a new object accepts, the second one that it refuses with
  // E_INVALIDARG. Both get the same answer, so it depends on the object's state and not on the
  // file.
  EXPECT_EQ(object->Initialize(fixture(L"nothing-drawn.wrl").c_str(), STGM_READ), HRESULT(0x800704DF));
  EXPECT_EQ(object->Initialize(fixture(L"tetrahedron.stl").c_str(), STGM_READ), HRESULT(0x800704DF));
  IThumbnailProvider* provider = providerOf(object);
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  // Had nothing-drawn.wrl replaced the first file, this call would answer E_NOTIMPL.
  ASSERT_EQ(provider->GetThumbnail(32, &bitmap, &alpha), S_OK) << "the sky box is still the object's file";
  // The picture may be larger than the size asked for: a request for 32 gives 64 pixels a side
  // here.
  EXPECT_EQ(pictureOf(bitmap).side, 64u);
  // The caller owns the bitmap that GetThumbnail returns and has to delete it; pictureOf only
  // copies its pixels.
  DeleteObject(bitmap);
  provider->Release();
  object->Release();
}

TEST_F(ThumbnailDll, GetThumbnailFailsCleanlyBeforeDrawing) {
  IInitializeWithFile* object = handler.object();
  ASSERT_NE(object, nullptr);
  // The provider is taken before Initialize and used after it: both interfaces reach one object,
  // so loading through the first is seen through the second.
  IThumbnailProvider* provider = providerOf(object);
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  WTS_ALPHATYPE alpha = WTSAT_RGB;
  EXPECT_EQ(provider->GetThumbnail(64, &bitmap, &alpha), E_UNEXPECTED) << "never initialized";
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(alpha, WTSAT_UNKNOWN);
  ASSERT_EQ(object->Initialize(fixture(L"sky-box.wrl").c_str(), STGM_READ), S_OK);
  // The failure above left null here, so the pointer is set again for the next check to mean
  // something.
  bitmap = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(provider->GetThumbnail(0, &bitmap, &alpha), E_INVALIDARG) << "a size of 0";
  EXPECT_EQ(bitmap, nullptr);
  // The object is initialized and the size valid by now, which leaves the null pointer as the only
  // reason to refuse.
  EXPECT_EQ(provider->GetThumbnail(64, nullptr, &alpha), E_POINTER);
  EXPECT_EQ(provider->GetThumbnail(64, &bitmap, nullptr), E_POINTER);
  provider->Release();
  object->Release();
}

TEST_F(ThumbnailDll, NullPointersAreRefusedBeforeAnythingIsWritten) {
  // Class and interface are both right, so only the missing out pointer can cause the refusal.
  EXPECT_EQ(handler.getClassObject(thumbnailClassId, IID_IClassFactory, nullptr), E_POINTER);
  IClassFactory* factory = handler.factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(nullptr, initializeWithFileIid, nullptr), E_POINTER);
  factory->Release();
  IInitializeWithFile* object = handler.object();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // A null path must not use up the object's single Initialize, which the next call shows by
  // succeeding.
  EXPECT_EQ(object->Initialize(nullptr, STGM_READ), E_POINTER);
  EXPECT_EQ(object->Initialize(fixture(L"sky-box.wrl").c_str(), STGM_READ), S_OK) << "still uninitialized";
  object->Release();
  // The refused calls must not have left a reference behind, neither on the factory nor on the
  // object.
  EXPECT_EQ(handler.canUnloadNow(), S_OK);
}

TEST_F(ThumbnailDll, SceneThatDrawsNothingHasNoThumbnail) {
  const Outcome outcome = thumbnailOf(handler, fixture(L"nothing-drawn.wrl"), 64);
  // Loading and drawing fail separately: a valid scene with nothing visible passes Initialize, and
  // only GetThumbnail answers E_NOTIMPL. thumbnailOf checks on the way that the bitmap was set to
  // null.
  EXPECT_EQ(outcome.initialize, S_OK);
  EXPECT_EQ(outcome.thumbnail, E_NOTIMPL);
  EXPECT_EQ(outcome.alpha, WTSAT_UNKNOWN);
}

}  // namespace
