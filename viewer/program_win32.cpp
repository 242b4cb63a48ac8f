// The program: COM and the common controls, the window classes, the main window built from its
// in-memory templates, the file of the command line, and the message loop.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "render/mesh_view.h"
#include "viewer/folder_navigation.h"
#include "viewer/image_side.h"
#include "viewer/main_window.h"
#include "viewer/templates.h"

namespace {

// The equality test is needed because IsChild is false for the window itself; a null handle also
// gives false.
bool isDialogOrDescendant(HWND dialog, HWND window) {
  return window == dialog || IsChild(dialog, window);
}

void runMessageLoop(MainWindowState* state) {
  MSG message;
  // Ends on WM_QUIT, where GetMessageW returns 0, and on its error result of -1.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (state->activeAccelerators) {
      // Messages for windows outside the main one skip both the accelerators and the dialog keys,
      // so those windows receive their own keystrokes.
      if (!isDialogOrDescendant(state->mainWindow, message.hwnd)) {
        DispatchMessageW(&message);
        continue;
      }
      // Must precede IsDialogMessageW, which would turn Escape into IDCANCEL before the table saw
      // it.
      if (TranslateAcceleratorW(state->mainWindow, state->activeAccelerators, &message)) continue;
    }
    if (IsDialogMessageW(state->mainWindow, &message)) continue;
    DispatchMessageW(&message);
  }
}

}  // namespace

int viewerMain(HINSTANCE instance) {
  // Taken first, because SetForegroundWindow below changes the answer.
  const HWND origin = GetForegroundWindow();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES |
                                                        ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The template names PaletteView, MeshView and ImageView controls; creating the dialog fails if
  // a control's class is unregistered.
  registerPaletteViewClass(instance);
  registerMeshViewClass(instance);
  registerImageViewClass(instance);

  // The dialog receives a pointer to this local, which stays valid because the message loop runs
  // inside this function.
  MainWindowState state{};
  state.menu = buildMainMenu();
  state.accelerators = buildAccelerators();
  uint16_t dialogTemplate[mainDialogTemplateCapacity];
  if (!buildMainDialogTemplate(dialogTemplate, mainDialogTemplateCapacity)) return 0;
  const HWND dialog = CreateDialogIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate),
                                                 nullptr, mainDialogProcedure, reinterpret_cast<LPARAM>(&state));
  if (!dialog) return 0;

  int argumentCount = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argumentCount);
  // Argument 0 is the program itself, so a file needs a count of at least 2.
  if (arguments && argumentCount >= 2) {
    startLoad(&state, arguments[1]);
    startFolderEnumeration(&state, arguments[1], origin);
  }
  if (arguments) LocalFree(arguments);

  // The template lacks WS_VISIBLE, so the window first appears here.
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  runMessageLoop(&state);
  return 0;
}
