/*
 * Runs the main dialog: commands, keys and dropped files become loads, and a finished load becomes
 * the document on screen. startLoad cancels the running job, closes the shown document and queues
 * a new job; a timer then copies progress and text until the worker posts its completion.
 * onLoadFinishedMessage has loadFinished take over the contents and destroys the job's record.
 * Window and document state change on the UI thread; a worker reaches it through posted messages
 * and spin-locked text buffers. Menu items and panes follow the class of the document shown.
 */
#include "viewer/main_window.h"

#include <commdlg.h>
#include <shellapi.h>

#include "foundation/platform.h"
#include "foundation/spin_lock.h"
#include "formats/images/image_model.h"
#include "loading/load.h"
#include "render/mesh_view.h"
#include "viewer/folder_navigation.h"
#include "viewer/image_side.h"
#include "viewer/layout.h"
#include "viewer/panes.h"
#include "viewer/viewer_ids.h"
#include "viewer/window_title.h"

namespace {

MainWindowState* stateOf(HWND dialog) {
  return reinterpret_cast<MainWindowState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// ---- the diagnostics text ----

void appendDiagnosticsText(MainWindowState* state, const wchar_t* text) {
  // An empty selection at the very end turns the replacement into an insertion, so the text
  // already there stays.
  const LRESULT end = SendMessageW(state->diagnostics, WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(state->diagnostics, EM_SETSEL, WPARAM(end), LPARAM(end));
  SendMessageW(state->diagnostics, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageW(state->diagnostics, EM_SCROLLCARET, 0, 0);
}

void emptyDiagnosticsText(MainWindowState* state) { SetWindowTextW(state->diagnostics, L""); }

// Lines the own sink receives on another thread (the 3D view's device preparation) wait here
// until the UI thread appends them: the worker may hold the view's lock, which the UI thread
// takes while painting, so it must never wait for the UI thread.
struct PendingLines {
  volatile uint32_t lock;
  GrowArray text;  // zero-terminated UTF-16, lines end in CR LF
};
PendingLines pendingLines;
// This and the target window are set in onInitDialog before the own sink is given to the 3D view,
// whose threads depend on both.
DWORD uiThread;
HWND pendingTarget;
constexpr UINT pendingLinesMessage = WM_APP + 1;

// Appends what has gathered as one block and keeps the buffer for reuse. Several lines may be
// taken by the first of their messages; the later messages then find nothing to do.
void flushPendingLines(MainWindowState* state) {
  takeSpinLock(&pendingLines.lock);
  if (pendingLines.text.usedBytes) {
    appendDiagnosticsText(state, reinterpret_cast<const wchar_t*>(pendingLines.text.data));
    pendingLines.text.usedBytes = 0;
  }
  releaseSpinLock(&pendingLines.lock);
}

// Copies the line, so the caller's text need not outlive the call. If the buffer cannot grow, the
// line is dropped and the earlier ones stay as they were.
void queuePendingLine(const char16_t* text) {
  uint64_t length = 0;
  while (text[length]) ++length;
  takeSpinLock(&pendingLines.lock);
  GrowArray& a = pendingLines.text;
  // A new line starts on the old terminating zero, which usedBytes counts. "ab" in an empty buffer
  // takes (2 + 3) · 2 = 10 bytes; "c" then starts at byte 8 and brings the total to 16.
  const uint64_t start = a.usedBytes ? a.usedBytes - sizeof(char16_t) : 0;
  const uint64_t needed = start + (length + 3) * sizeof(char16_t);
  if (needed <= a.capacityBytes || growArrayReserve(&a, needed, platformProcessHeap(), nullptr)) {
    char16_t* at = reinterpret_cast<char16_t*>(a.data + start);
    for (uint64_t i = 0; i < length; ++i) at[i] = text[i];
    at[length] = u'\r';
    at[length + 1] = u'\n';
    at[length + 2] = 0;
    a.usedBytes = needed;
  }
  releaseSpinLock(&pendingLines.lock);
  // Posted rather than sent, and after the lock is released, so the worker does not wait for the
  // UI thread to handle it.
  PostMessageW(pendingTarget, pendingLinesMessage, 0, 0);
}

// Acts on finished text alone, whose address arrives in `argument`; other codes are accepted and
// ignored. On the UI thread the line goes straight to the edit control, on other threads through
// the queue.
uint64_t ownSinkLine(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  if (code != diag::finishedText || !argument) return 1;
  const char16_t* text = reinterpret_cast<const char16_t*>(uintptr_t(argument));
  if (GetCurrentThreadId() != uiThread) {
    queuePendingLine(text);
    return 1;
  }
  appendDiagnosticsLine(static_cast<MainWindowState*>(context), reinterpret_cast<const wchar_t*>(text));
  return 1;
}

// ---- menu items ----

void setMenuState(MainWindowState* state, int command, UINT flags) {
  // MIIM_STATE replaces the item's whole state, so a check mark vanishes unless `flags` holds
  // MFS_CHECKED. EnableMenuItem, used by the two helpers below, leaves the mark alone.
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = flags;
  SetMenuItemInfoW(state->menu, UINT(command), FALSE, &info);
}

// Enabled, with the check mark it has.
void enableKeepingCheck(MainWindowState* state, int command) {
  EnableMenuItem(state->menu, UINT(command), MF_BYCOMMAND | MF_ENABLED);
}

// Used when a document closes, so that the choice of textures, lighting or alpha still shows its
// mark when the item is enabled for the next one.
void grayKeepingCheck(MainWindowState* state, int command) {
  EnableMenuItem(state->menu, UINT(command), MF_BYCOMMAND | MF_GRAYED);
}

// ---- the load flow ----

// On the worker, once the job has ended: the owner is the main window.
void postCompletion(void* owner, Document* document) {
  // The message carries the record itself to the UI thread, which destroys it in
  // onLoadFinishedMessage; the worker must not touch it after this.
  PostMessageW(static_cast<HWND>(owner), loadFinishedMessage, reinterpret_cast<WPARAM>(document), 0);
}

void lockText(Document* document) { takeSpinLock(&document->textLock); }
void unlockText(Document* document) { releaseSpinLock(&document->textLock); }

// Moves what the job has collected into the diagnostics text.
void moveCollectedText(MainWindowState* state, Document* document) {
  // While the job runs the caller must hold its text lock, as the timer does; loadFinished needs
  // none because the job has ended. Resetting usedBytes keeps the same text from being appended
  // twice.
  if (document->diagnosticsText.usedBytes) {
    appendDiagnosticsText(state, reinterpret_cast<const wchar_t*>(document->diagnosticsText.data));
    document->diagnosticsText.usedBytes = 0;
  }
}

void onProgressTimer(MainWindowState* state) {
  Document* job = state->currentLoad;
  if (!job) return;
  lockText(job);
  // The job counts to 1000 and the bar to 100; adding 5 rounds to the nearest, so 344 shows as 34
  // and 345 as 35.
  SendMessageW(state->progressBar, PBM_SETPOS, (job->progress.load() + 5) / 10, 0);
  moveCollectedText(state, job);
  unlockText(job);
}

void onLoadFinishedMessage(MainWindowState* state, Document* document) {
  // startLoad has already replaced or cleared currentLoad when an older job reports, so comparing
  // the pointers is enough to tell a stale result from the awaited one.
  if (document != state->currentLoad) {
    // A replaced job: everything it built goes.
    documentDestroy(document);
    return;
  }
  KillTimer(state->mainWindow, progressTimer);
  loadFinished(state);
  // Frees what loadFinished left in the record: the remains after a successful load, the full
  // contents after a failed one.
  documentDestroy(document);
}

// ---- commands ----

const wchar_t openFilters[] =
    L"All Supported Files\0"
    L"*.acbm;*.bmp;*.dib;*.iff;*.iff8;*.iff16;*.iff24;*.iff32;*.ilbm;*.ilbm24;*.ilbm128;*.ilbm256;*.ham;*.ham8;"
    L"*.sham;*.lbm;*.pbm;*.rle*;*.spr;*.stl;*.tim;*.pcx;*.wad;*.wrl;*.wrz\0"
    L"Amiga Interlaced Bitmap (*.iff, *.ilbm, *.lbm, *.ham, *.sham)\0"
    L"*.iff;*.iff8;*.iff16;*.iff24;*.iff32;*.ilbm;*.ilbm24;*.ilbm128;*.ilbm256;*.ham;*.ham8;*.sham;*.lbm\0"
    L"Amiga Contiguous Bitmap (*.acbm)\0"
    L"*.iff;*.iff8;*.iff16;*.iff24;*.iff32;*.acbm;*.ham;*.ham8;*.sham\0"
    L"Amiga Planar Bitmap (*.pbm)\0"
    L"*.iff;*.iff8;*.iff16;*.iff24;*.iff32;*.pbm;*.ham;*.ham8;*.sham\0"
    L"Sony PlayStation Texture (*.tim)\0*.tim\0"
    L"Windows Bitmap (*.bmp, *.dib, *.rle)\0*.bmp;*.dib\0"
    L"ZSoft Paintbrush (*.pcx, *.pcc)\0*.pcx;*.pcc\0"
    L"Half-Life Textures (*.wad)\0*.wad\0"
    L"Half-Life Sprites (*.spr)\0*.spr\0"
    L"Stereolithography (*.stl)\0*.stl\0"
    L"Virtual Reality Modeling Language (*.wrl, *.wrz)\0*.wrl;*.wrz\0"
    L"All Files\0*.*\0";

constexpr DWORD openPathUnits = 32767;

void onOpen(MainWindowState* state) {
  // Zeroed because the file dialog reads the buffer on entry as the proposed file name.
  wchar_t* path = static_cast<wchar_t*>(processAllocateZeroed(openPathUnits * sizeof(wchar_t)));
  if (!path) return;
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = state->mainWindow;
  dialog.lpstrFilter = openFilters;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = openPathUnits;
  dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
  if (GetOpenFileNameW(&dialog)) {
    startFolderEnumeration(state, path, nullptr);
    startLoad(state, path);
  }
  // Both calls above must have finished with `path`, or copied it, by the time they return.
  processFree(path);
}

// The member pointer lets textures and lighting share one routine. Switching off goes through
// enableMenuItem, which drops the check mark because it sets the whole state.
void toggleViewFlag(MainWindowState* state, int command, uint8_t MeshViewState::*flag) {
  MeshViewState* view = meshViewStateOf(state->meshView);
  if (!view) return;
  view->*flag = view->*flag ? 0 : 1;
  InvalidateRect(state->meshView, nullptr, FALSE);
  if (view->*flag) setMenuState(state, command, MFS_ENABLED | MFS_CHECKED);
  else enableMenuItem(state, command);
}

void onCommand(MainWindowState* state, int id, int notification) {
  switch (id) {
    case IDCANCEL:
    case command_id::exit: PostMessageW(state->mainWindow, WM_CLOSE, 0, 0); return;
    case command_id::open: onOpen(state); return;
    case command_id::nextFile: stepFolder(state, +1); return;
    case command_id::previousFile: stepFolder(state, -1); return;
    case command_id::previousPage: stepPage(state, -1); return;
    case command_id::nextPage: stepPage(state, +1); return;
    case command_id::copy: copyShown(state); return;
    case command_id::exportShown: exportShown(state); return;
    case command_id::invertWheel: toggleInvertWheel(state); return;
    case command_id::alpha: toggleAlpha(state); return;
    case command_id::textures: toggleViewFlag(state, id, &MeshViewState::texturesOn); return;
    case command_id::lighting: toggleViewFlag(state, id, &MeshViewState::lightingOn); return;
    // Controls report through WM_COMMAND as well, with their notification code in the high word;
    // notifications other than a changed selection are ignored.
    case control_id::pagesList:
      if (notification == LBN_SELCHANGE) onPageSelected(state);
      return;
    case control_id::antiAliasing:
      if (notification == CBN_SELCHANGE) onAntiAliasingChosen(state);
      return;
    default: return;
  }
}

// Keys of the dialog and of the views, which send their key-down messages here.
bool onKeyDown(MainWindowState* state, WPARAM key) {
  // A mapped key calls onCommand directly, without looking at the menu, so the handlers are
  // reached even while their items are grayed and must cope with having no document.
  int command = 0;
  switch (key) {
    case VK_LEFT: command = command_id::previousFile; break;
    case VK_UP: command = command_id::previousPage; break;
    case VK_RIGHT: command = command_id::nextFile; break;
    case VK_DOWN: command = command_id::nextPage; break;
    case 'C':
      if (GetKeyState(VK_CONTROL) < 0) command = command_id::copy;
      break;
    default: break;
  }
  if (!command) return false;
  onCommand(state, command, 0);
  return true;
}

void onDropFiles(MainWindowState* state, HDROP drop) {
  // The first query returns the length without the terminating zero: a path of 10 characters needs
  // 11 units. Index 0 means that the first of several dropped files is taken and the rest are
  // ignored.
  const UINT units = DragQueryFileW(drop, 0, nullptr, 0);
  wchar_t* path = units ? static_cast<wchar_t*>(processAllocate((uint64_t(units) + 1) * sizeof(wchar_t))) : nullptr;
  if (path && DragQueryFileW(drop, 0, path, units + 1)) {
    startLoad(state, path);
    startFolderEnumeration(state, path, nullptr);
  }
  processFree(path);
  DragFinish(drop);
}

// ---- initialisation ----

void findControls(MainWindowState* state) {
  HWND d = state->mainWindow;
  state->imageView = GetDlgItem(d, control_id::imageView);
  state->meshView = GetDlgItem(d, control_id::meshView);
  state->progressBar = GetDlgItem(d, control_id::progress);
  state->pagesList = GetDlgItem(d, control_id::pagesList);
  state->tree = GetDlgItem(d, control_id::tree);
  state->paletteView = GetDlgItem(d, control_id::paletteView);
  state->texturesList = GetDlgItem(d, control_id::texturesList);
  state->materialsList = GetDlgItem(d, control_id::materialsList);
  state->diagnostics = GetDlgItem(d, control_id::diagnostics);
  state->antiAliasing = GetDlgItem(d, control_id::antiAliasing);
  state->antiAliasingLabel = GetDlgItem(d, control_id::antiAliasingLabel);
  state->tabs = GetDlgItem(d, control_id::tabs);
}

BOOL onInitDialog(MainWindowState* state) {
  // Comes first because the steps below send messages to these controls and hand their handles on.
  findControls(state);
  uiThread = GetCurrentThreadId();
  pendingTarget = state->mainWindow;
  formattingSinkInit(&state->ownSink, state, ownSinkLine);
  // The text holds every line of a load, far beyond the edit control's default limit.
  SendMessageW(state->diagnostics, EM_SETLIMITTEXT, 0, 0);
  SendMessageW(state->progressBar, PBM_SETRANGE32, 0, 100);
  openSettings(state);
  state->invertWheel = readSettings(state) ? 1 : 0;
  disableMenuItem(state, command_id::copy);
  disableMenuItem(state, command_id::exportShown);
  MeshViewState* view = meshViewStateOf(state->meshView);
  // From here on the view's own messages arrive in ownSinkLine, possibly on another thread, so the
  // thread id and the target window must already be set.
  if (view) view->sink = &state->ownSink.head;
  // Model textures in the program's own raster formats are read by its own decoders.
  meshViewSetTextureDecoder(state->meshView, loadImageQuietly);
  // Must be filled before the first load: startLoad passes the address of this member, not a copy,
  // so it also has to outlive the jobs.
  state->modelHooks = ModelHooks{state->meshView, meshViewPrepareDevice, meshViewDescribeParts,
                                 meshViewCreateModel, meshViewReleaseModel};
  initPanes(state);
  if (state->invertWheel) {
    // The setting is held by the state, by both views and by the menu's check mark; they have to
    // change together.
    if (view) view->invertWheel = 1;
    imageViewSetInvertWheel(state->imageView, true);
    checkMenuItem(state, command_id::invertWheel, true);
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  HANDLE big = LoadImageW(instance, MAKEINTRESOURCEW(programIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  HANDLE small = LoadImageW(instance, MAKEINTRESOURCEW(programIconResource), IMAGE_ICON,
                            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
  SendMessageW(state->mainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(state->mainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  showTabPage(state);
  RECT client;
  GetClientRect(state->mainWindow, &client);
  layOutMainWindow(state, client.right, client.bottom);
  return TRUE;
}

// Windows sends WM_SYSCOLORCHANGE to top-level windows, so the common controls learn of new
// colours through this loop. It reaches direct children, not their own children.
void forwardToChildren(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, message, wParam, lParam);
}

}  // namespace

void appendDiagnosticsLine(MainWindowState* state, const wchar_t* text) {
  appendDiagnosticsText(state, text);
  appendDiagnosticsText(state, L"\r\n");
}

void enableMenuItem(MainWindowState* state, int command) { setMenuState(state, command, MFS_ENABLED); }
void disableMenuItem(MainWindowState* state, int command) { setMenuState(state, command, MFS_GRAYED); }
void checkMenuItem(MainWindowState* state, int command, bool checked) {
  CheckMenuItem(state->menu, UINT(command), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void startLoad(MainWindowState* state, const wchar_t* path) {
  // The flag asks the old job to stop, and nothing here waits for it. Its record is still valid,
  // since records of queued jobs are destroyed on this same thread when their completion message
  // is handled.
  if (state->currentLoad) state->currentLoad->cancelled.store(1);
  state->currentLoad = nullptr;
  KillTimer(state->mainWindow, progressTimer);
  SendMessageW(state->progressBar, PBM_SETPOS, 0, 0);
  ShowWindow(state->progressBar, SW_SHOW);
  emptyDiagnosticsText(state);
  wchar_t title[windowTitleCapacity];
  formatWindowTitle(path, title);
  SetWindowTextW(state->mainWindow, title);
  closeDocument(state);
  Document* document =
      documentCreate(reinterpret_cast<const char16_t*>(path), &state->modelHooks, postCompletion, state->mainWindow);
  if (!document) return;
  // A job that was not queued posts no completion, so its record has to be destroyed here.
  // currentLoad stays null and no timer runs.
  if (!platformQueueWork(runLoadJobWorkItem, document, true)) {
    documentDestroy(document);
    return;
  }
  // The worker may already have finished, but its posted message is handled only after control
  // returns to the message loop, so onLoadFinishedMessage will find currentLoad set.
  state->currentLoad = document;
  SetTimer(state->mainWindow, progressTimer, progressPeriodMs, nullptr);
}

// Needs a current job that has ended and an empty state->document, which startLoad ensures by
// calling closeDocument first; what was still in there would be overwritten without being freed.
void loadFinished(MainWindowState* state) {
  Document* document = state->currentLoad;
  state->currentLoad = nullptr;
  if (document->outcome != load_outcome::loaded) {
    if (document->outcome != load_outcome::cancelled) moveCollectedText(state, document);
    SendMessageW(state->progressBar, PBM_SETPOS, 0, 0);
    SetFocus(state->imageView);
    return;
  }
  ShowWindow(state->progressBar, SW_HIDE);
  CurrentDocument& current = state->document;
  current.documentClass = document->documentClass;
  // The file, the inflated bytes and the arena move together with the content, because the content
  // points into them. These are plain copies, so for a moment two records name the same resources.
  current.file = document->file;
  current.inflated = document->inflated;
  current.arena = document->arena;
  byteCopy(&current.content, &document->content, sizeof current.content);
  current.path = document->path;
  // The document record keeps nothing of what moved.
  document->documentClass = document_class::nothing;
  // Clearing the old record completes the move; otherwise documentDestroy would free what the
  // window now shows.
  document->file = MappedFile{};
  document->inflated = InflatedBytes{};
  document->arena = nullptr;
  document->path = nullptr;
  moveCollectedText(state, document);
  appendDiagnosticsLine(state, L"file loaded successfully");
  if (current.documentClass == document_class::model) {
    fillModelPanes(state);
    // The view owns the scene from here on.
    RenderScene* scene = static_cast<RenderScene*>(current.content.model.rendererModel);
    current.content.model.rendererModel = nullptr;
    meshViewInstallScene(state->meshView, scene);
    ShowWindow(state->meshView, SW_SHOW);
    SetFocus(state->meshView);
    enableKeepingCheck(state, command_id::textures);
    enableKeepingCheck(state, command_id::lighting);
    enableMenuItem(state, command_id::copy);
    enableMenuItem(state, command_id::exportShown);  // Export writes the 3D view too
  } else {
    fillPagesList(state);
    ShowWindow(state->imageView, SW_SHOW);
    SetFocus(state->imageView);
    enableMenuItem(state, command_id::previousPage);
    enableMenuItem(state, command_id::nextPage);
    enableKeepingCheck(state, command_id::alpha);
  }
  showTabPage(state);
}

void closeDocument(MainWindowState* state) {
  CurrentDocument& current = state->document;
  // With nothing open this returns at once, so startLoad can call it without checking, also after
  // a load that failed.
  if (current.documentClass == document_class::nothing) return;
  if (current.documentClass == document_class::model) {
    // The installed scene reads the visibility bytes in the arena: it goes first.
    meshViewDetachScene(state->meshView);
    emptyModelPanes(state);
    // The arena's handle is stored in the content, so it must be read before the content is zeroed
    // below.
    arenaDestroy(current.content.model.model.modelArena);
    arenaDestroy(current.arena);
    current.arena = nullptr;
    current.outline = ModelOutline{};
    current.treeItems = nullptr;
    current.walkStack = nullptr;
    ShowWindow(state->meshView, SW_HIDE);
    grayKeepingCheck(state, command_id::textures);
    grayKeepingCheck(state, command_id::lighting);
    disableMenuItem(state, command_id::copy);
    disableMenuItem(state, command_id::exportShown);
  } else {
    imageFree(&current.content.image);
    ShowWindow(state->imageView, SW_HIDE);
    emptyPagesList(state);
    clearPaletteView(state);
    // Relies on the command ids from previousPage to exportShown being consecutive: an id placed
    // between them is grayed here too, and one moved outside the range is missed.
    for (int command = command_id::previousPage; command <= command_id::exportShown; ++command)
      disableMenuItem(state, command);
    grayKeepingCheck(state, command_id::alpha);
  }
  // Zeroed after both branches so that no pointer to freed memory stays in the union. The inflated
  // bytes and the mapped file go after the content that points into them.
  byteFill(&current.content, 0, sizeof current.content);
  inflatedFree(&current.inflated);
  mappedFileClose(&current.file);
  processFree(current.path);
  current.path = nullptr;
  current.documentClass = document_class::nothing;
  emptyDiagnosticsText(state);
  ShowWindow(state->progressBar, SW_SHOW);
}

INT_PTR CALLBACK mainDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    MainWindowState* state = reinterpret_cast<MainWindowState*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    state->mainWindow = dialog;
    SetMenu(dialog, state->menu);
    return onInitDialog(state);
  }
  MainWindowState* state = stateOf(dialog);
  // Messages that arrive before WM_INITDIALOG has stored the state are left to the dialog's
  // default handling.
  if (!state) return FALSE;
  switch (message) {
    case WM_COMMAND: onCommand(state, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_TIMER:
      if (wParam == progressTimer) onProgressTimer(state);
      return TRUE;
    case WM_SIZE:
      // A minimized window reports no useful client size, so the controls keep their places until
      // it is restored.
      if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) layOutMainWindow(state, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_ACTIVATE:
      state->activeAccelerators = LOWORD(wParam) == WA_INACTIVE ? nullptr : state->accelerators;
      return FALSE;
    // ExitProcess does not return, so control does not run into the next case.
    case WM_CLOSE: ExitProcess(0);
    case WM_SYSCOLORCHANGE: forwardToChildren(dialog, message, wParam, lParam); return TRUE;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        // A dialog procedure's own return value says whether it handled the message; the answer
        // for the sender goes into DWLP_MSGRESULT. TRUE here stops further cursor handling, also
        // for child windows that pass the message up.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (!onPaneNotify(state, reinterpret_cast<NMHDR*>(lParam), &result)) return FALSE;
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_KEYDOWN:
      // The image view's toParent tests for a result above 0, so 1 means that the key was used and
      // −1 that it was not.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, onKeyDown(state, wParam) ? 1 : -1);
      return TRUE;
    case WM_DROPFILES: onDropFiles(state, reinterpret_cast<HDROP>(wParam)); return TRUE;
    case loadFinishedMessage: onLoadFinishedMessage(state, reinterpret_cast<Document*>(wParam)); return TRUE;
    case pendingLinesMessage: flushPendingLines(state); return TRUE;
    default: return FALSE;
  }
}
