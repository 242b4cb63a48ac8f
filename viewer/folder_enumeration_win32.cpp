/*
 * Builds an ordered list of the items in an opened file's folder on a worker thread, then walks it
 * to find the next file the viewer can read. The thread asks the origin window first, if there is
 * one, and falls back to the folder named by the path. It looks the opened file up in that list
 * and hands view, folder and items to the record only when the file is found; from then on the
 * record owns them. No lock guards the record, so a caller must see the wait answer true before
 * stepping through the list.
 */
#include "viewer/folder_enumeration.h"

#include <exdisp.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <servprov.h>

#include "foundation/memory.h"
#include "foundation/platform.h"
#include "loading/detect.h"

namespace {

// Takes the pointer by reference and nulls it, so a cleanup path can release each interface it
// might hold, however far the calls before it got.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// ---- reading an enumeration ----

constexpr uint32_t itemBatch = 1024;
// Far beyond any real folder; keeps the array's byte count and the indices in range.
constexpr uint32_t itemLimit = 1u << 26;

struct ItemList {
  LPITEMIDLIST* items;
  uint32_t count;
};

// The id lists belong to the COM task allocator and the array to the process heap, so the two need
// different frees. The caller's list is left empty.
void freeItems(ItemList* list) {
  for (uint32_t i = 0; i < list->count; ++i) CoTaskMemFree(list->items[i]);
  processFree(list->items);
  *list = ItemList{};
}

// Takes the items in batches into an array grown by one batch at a time, until a batch returns
// none. A failure frees what was read.
bool readEnumeration(IEnumIDList* enumerator, ItemList* out) {
  ItemList list{};
  uint32_t capacity = 0;
  for (;;) {
    // Next may fill a whole batch, so room for 1024 more is made before each call. With 1500 items
    // delivered as 1024 and 476, the capacity goes 1024, 2048, then 3072 for the last call, which
    // returns none.
    if (list.count + itemBatch > capacity) {
      if (capacity + itemBatch > itemLimit) {
        freeItems(&list);
        return false;
      }
      const uint64_t bytes = uint64_t(capacity + itemBatch) * sizeof(LPITEMIDLIST);
      void* grown = list.items ? platformHeapRealloc(platformProcessHeap(), list.items, bytes) : processAllocate(bytes);
      // The result is kept apart from list.items until it is known not to be null; on failure the
      // list still points at the old block, and freeItems can release it with its items.
      if (!grown) {
        freeItems(&list);
        return false;
      }
      list.items = static_cast<LPITEMIDLIST*>(grown);
      capacity += itemBatch;
    }
    ULONG fetched = 0;
    const HRESULT hr = enumerator->Next(itemBatch, list.items + list.count, &fetched);
    if (FAILED(hr)) {
      freeItems(&list);
      return false;
    }
    list.count += fetched;
    // A short batch does not end the loop, since an enumerator may return fewer items than asked
    // for; only an empty one does. An empty folder therefore succeeds with a count of 0.
    if (fetched == 0) break;
  }
  *out = list;
  return true;
}

// ---- the Explorer window's view ----

struct FolderList {
  IFolderView* view;    // null for the folder's own enumeration
  // The items are relative to this folder, so their names have to be asked of it.
  IShellFolder* folder;
  ItemList list;
};

// Browser → top-level browser service → active shell view → folder view → its folder and its
// items in view order. Any failure releases what was taken.
bool folderListOfBrowser(IUnknown* browser, FolderList* out) {
  IServiceProvider* services = nullptr;
  IShellBrowser* shellBrowser = nullptr;
  IShellView* shellView = nullptr;
  IFolderView* view = nullptr;
  IShellFolder* folder = nullptr;
  IEnumIDList* enumerator = nullptr;
  ItemList list{};
  // Each step needs the interface the one before it produced, and && stops at the first failure.
  // Reading the items comes last and frees its own partial list, so a failure leaves only
  // interfaces to release.
  bool ok = SUCCEEDED(browser->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
            SUCCEEDED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                             reinterpret_cast<void**>(&shellBrowser))) &&
            SUCCEEDED(shellBrowser->QueryActiveShellView(&shellView)) && shellView &&
            SUCCEEDED(shellView->QueryInterface(IID_IFolderView, reinterpret_cast<void**>(&view))) &&
            SUCCEEDED(view->GetFolder(IID_IShellFolder, reinterpret_cast<void**>(&folder))) && folder &&
            SUCCEEDED(view->Items(SVGIO_ALLVIEW | SVGIO_FLAG_VIEWORDER, IID_IEnumIDList,
                                  reinterpret_cast<void**>(&enumerator))) &&
            enumerator && readEnumeration(enumerator, &list);
  release(enumerator);
  release(shellView);
  release(shellBrowser);
  release(services);
  // On success the view and the folder are not released here: their references pass to the caller
  // with the items.
  if (!ok) {
    release(folder);
    release(view);
    return false;
  }
  *out = FolderList{view, folder, list};
  return true;
}

// The shell's windows: the desktop when the viewer was started from it, otherwise the Explorer
// window whose handle is the origin.
bool folderListOfOrigin(HWND origin, FolderList* out) {
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows))))
    return false;
  bool found = false;
  // The desktop is not reached by comparing handles as Explorer windows are; it is looked up by
  // its folder id and window class, and SWFO_NEEDDISPATCH asks for the object along with the
  // handle.
  if (origin == GetShellWindow()) {
    VARIANT location, root;
    VariantInit(&location);
    VariantInit(&root);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    long window = 0;
    IDispatch* desktop = nullptr;
    if (SUCCEEDED(windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &desktop)) &&
        desktop) {
      found = folderListOfBrowser(desktop, out);
      desktop->Release();
    }
  } else {
    // The loop ends at the first window that yields a list. If the window with the right handle
    // fails to give one, the search goes on through the rest and finally answers false, which
    // leaves the path's folder to be tried.
    for (LONG i = 0; !found; ++i) {
      VARIANT index;
      VariantInit(&index);
      index.vt = VT_I4;
      index.lVal = i;
      IDispatch* item = nullptr;
      // Past the last window the collection answers S_FALSE with no item.
      if (windows->Item(index, &item) != S_OK || !item) {
        release(item);
        break;
      }
      IWebBrowserApp* app = nullptr;
      if (SUCCEEDED(item->QueryInterface(IID_IWebBrowserApp, reinterpret_cast<void**>(&app)))) {
        SHANDLE_PTR handle = 0;
        if (SUCCEEDED(app->get_HWND(&handle)) && reinterpret_cast<HWND>(handle) == origin)
          found = folderListOfBrowser(app, out);
        app->Release();
      }
      item->Release();
    }
  }
  windows->Release();
  return found;
}

// ---- the folder's own enumeration ----

// The folder of `path` (cut after its last separator), bound from the desktop and enumerated
// with the storage flag. Wine's enumerators choose what they return by the folder and
// non-folder flags alone, so the non-folder flag is added (Windows' storage flag includes
// files already); subfolders are not wanted anyway.
bool folderListOfPath(const wchar_t* path, FolderList* out) {
  uint32_t cut = 0;
  // The separator stays in the folder's path: for C:\pics\a.png the cut is 8, giving C:\pics\. For
  // C:\a.png it is 3, giving C:\, the root, where C: alone would mean the drive's current
  // directory.
  for (uint32_t i = 0; path[i]; ++i)
    if (path[i] == L'\\' || path[i] == L'/') cut = i + 1;
  wchar_t* folderPath = static_cast<wchar_t*>(processAllocate((uint64_t(cut) + 1) * sizeof(wchar_t)));
  if (!folderPath) return false;
  byteCopy(folderPath, path, uint64_t(cut) * sizeof(wchar_t));
  folderPath[cut] = 0;
  PIDLIST_ABSOLUTE id = ILCreateFromPathW(folderPath);
  processFree(folderPath);
  if (!id) return false;
  IShellFolder* desktop = nullptr;
  IShellFolder* folder = nullptr;
  IEnumIDList* enumerator = nullptr;
  ItemList list{};
  bool ok = SUCCEEDED(SHGetDesktopFolder(&desktop)) &&
            SUCCEEDED(desktop->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))) &&
            folder;
  // The folder is bound relative to the desktop because the id made from the path is absolute. No
  // view exists on this route, so the order is whatever the folder's enumerator gives.
  if (ok) {
    const HRESULT hr = folder->EnumObjects(nullptr, SHCONTF_STORAGE | SHCONTF_NONFOLDERS, &enumerator);
    // S_FALSE with no enumerator: nothing to enumerate.
    ok = SUCCEEDED(hr) && (!enumerator || readEnumeration(enumerator, &list));
  }
  release(enumerator);
  release(desktop);
  ILFree(id);
  if (!ok) {
    release(folder);
    return false;
  }
  *out = FolderList{nullptr, folder, list};
  return true;
}

// ---- finding the opened file ----

bool parsingName(IShellFolder* folder, LPCITEMIDLIST item, wchar_t* out) {
  STRRET name;
  if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name))) return false;
  // StrRetToBufW frees what the STRRET holds.
  return SUCCEEDED(StrRetToBufW(&name, item, out, parsingNameUnits));
}

// The loop stops at the first difference or at the end of a; the last comparison is true only when
// both texts end there, so a mere prefix does not match.
bool sameText(const wchar_t* a, const wchar_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Compares the ids byte by byte. The size check comes first so that the loop cannot read past the
// shorter one.
bool sameIdList(LPCITEMIDLIST a, LPCITEMIDLIST b) {
  const UINT size = ILGetSize(a);
  if (size != ILGetSize(b)) return false;
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
  for (UINT i = 0; i < size; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// The view's selection first (the file the user double-clicked), then every item in order; the
// parsing name must equal the path exactly, letter case included.
bool findOpenedFile(const FolderList& folder, const wchar_t* path, uint32_t* index) {
  wchar_t name[parsingNameUnits];
  // The selection is enumerated separately and holds id lists of its own, so a selected item that
  // matches the path is located in the full list by content, not by pointer. This saves asking for
  // the name of each item in a large folder. Without a match the full pass below still runs.
  if (folder.view && folder.list.count) {
    IEnumIDList* enumerator = nullptr;
    ItemList selection{};
    if (SUCCEEDED(folder.view->Items(SVGIO_SELECTION, IID_IEnumIDList, reinterpret_cast<void**>(&enumerator))) &&
        enumerator && readEnumeration(enumerator, &selection)) {
      bool found = false;
      for (uint32_t s = 0; s < selection.count && !found; ++s) {
        if (!parsingName(folder.folder, selection.items[s], name) || !sameText(name, path)) continue;
        for (uint32_t i = 0; i < folder.list.count && !found; ++i)
          if (sameIdList(folder.list.items[i], selection.items[s])) {
            *index = i;
            found = true;
          }
      }
      freeItems(&selection);
      if (found) {
        release(enumerator);
        return true;
      }
    }
    release(enumerator);
  }
  for (uint32_t i = 0; i < folder.list.count; ++i)
    if (parsingName(folder.folder, folder.list.items[i], name) && sameText(name, path)) {
      *index = i;
      return true;
    }
  return false;
}

// ---- the thread ----

DWORD WINAPI enumerationThread(void* parameter) {
  FolderEnumeration* record = static_cast<FolderEnumeration*>(parameter);
  // When COM cannot be started the result stays at running although the thread has ended. The
  // search accepts nothing but ready, and freeing then has no list to release.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 0;
  FolderList folder{};
  bool listed = record->origin && folderListOfOrigin(record->origin, &folder);
  if (!listed) listed = record->path && folderListOfPath(record->path, &folder);
  uint32_t index = 0;
  // The list counts only if the opened file is in it, because its index is where navigation
  // starts. A view that was listed but lacks the file ends as failed; the path's folder is not
  // tried after it.
  if (listed && findOpenedFile(folder, record->path, &index)) {
    record->folderView = folder.view;
    record->shellFolder = folder.folder;
    record->items = folder.list.items;
    record->itemCount = folder.list.count;
    record->currentIndex = index;
    record->shownIndex = index;
    record->result = folder_result::ready;
  } else {
    // The record never received this list, so it is freed here, before COM is shut down on this
    // thread.
    if (listed) {
      freeItems(&folder.list);
      release(folder.folder);
      release(folder.view);
    }
    record->result = folder_result::failed;
  }
  CoUninitialize();
  return 0;
}

}  // namespace

// The record starts zeroed, which makes the result running and the list empty. The path is copied
// because the thread reads it after this call has returned; path and origin are set before the
// thread starts for the same reason.
FolderEnumeration* folderEnumerationStart(const wchar_t* path, HWND origin) {
  FolderEnumeration* record = static_cast<FolderEnumeration*>(processAllocateZeroed(sizeof(FolderEnumeration)));
  if (!record) return nullptr;
  uint64_t length = 0;
  while (path && path[length]) ++length;
  if (path) {
    record->path = static_cast<wchar_t*>(processAllocate((length + 1) * sizeof(wchar_t)));
    if (!record->path) {
      processFree(record);
      return nullptr;
    }
    byteCopy(record->path, path, (length + 1) * sizeof(wchar_t));
  }
  record->origin = origin;
  record->thread = CreateThread(nullptr, 0, enumerationThread, record, 0, nullptr);
  if (!record->thread) {
    processFree(record->path);
    processFree(record);
    return nullptr;
  }
  return record;
}

// A timeout leaves the handle open, so a later call can wait again. Once the thread has ended the
// handle is nulled, and further calls answer true at once.
bool folderEnumerationWait(FolderEnumeration* record, DWORD timeoutMs) {
  if (!record->thread) return true;
  if (WaitForSingleObject(record->thread, timeoutMs) != WAIT_OBJECT_0) return false;
  CloseHandle(record->thread);
  record->thread = nullptr;
  return true;
}

// The wait comes first because the thread writes to the record until it ends. The list fields are
// filled only when the result is ready; on failure the thread has already released what it took.
void folderEnumerationFree(FolderEnumeration* record) {
  if (!record) return;
  folderEnumerationWait(record, INFINITE);
  if (record->result == folder_result::ready) {
    ItemList list{record->items, record->itemCount};
    freeItems(&list);
    release(record->shellFolder);
    release(record->folderView);
  }
  processFree(record->path);
  processFree(record);
}

// Steps one item at a time and tests each by content. With 4 items and number 2 on screen, going
// forward tries 3, 0 and 1, then stops at 2 with false. A list of one item stops at once.
bool folderEnumerationFindSupported(FolderEnumeration* record, int direction, wchar_t* path) {
  const uint32_t count = record->itemCount;
  if (record->result != folder_result::ready || !count) return false;
  uint32_t index = record->currentIndex;
  for (;;) {
    if (direction < 0) index = index == 0 ? count - 1 : index - 1;
    else index = index + 1 >= count ? 0 : index + 1;
    // Stored before the tests, so after an item whose name cannot be read the next call goes on
    // from there instead of meeting it again first.
    record->currentIndex = index;
    if (index == record->shownIndex) return false;  // a full circle without another readable file
    if (!parsingName(record->shellFolder, record->items[index], path)) return false;
    if (isSupportedFile(path)) return true;
  }
}

// Goes by the content alone; the file name's extension plays no part. A file that cannot be mapped
// counts as unsupported, and its error code is dropped, so the search simply passes over it.
bool isSupportedFile(const wchar_t* path) {
  const uint8_t* view = nullptr;
  uint64_t size = 0;
  uint32_t error = 0;
  if (!platformMapFile(reinterpret_cast<const char16_t*>(path), &view, &size, &error)) return false;
  const bool supported = detectImageKind(view, size, size) != image_kind::none ||
                         detectModelKind(view, size, size) != model_kind::none;
  platformUnmapFile(view, size);
  return supported;
}
