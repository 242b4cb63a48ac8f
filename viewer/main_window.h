// The main window: one modeless dialog that holds the views and the panes, runs the loads
// and owns the document on screen.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "foundation/inflate.h"
#include "foundation/mapped_file.h"
#include "foundation/memory.h"
#include "formats/images/image.h"
#include "loading/document.h"
#include "loading/formatting_sink.h"
#include "loading/outline.h"

struct FolderEnumeration;

// The document on screen, taken over from its finished load job.
struct CurrentDocument {
  uint32_t documentClass;  // document_class: nothing, image, model
  MappedFile file;
  InflatedBytes inflated;  // a compressed file's content, which the model or image points into
  Arena arena;             // the document arena (models)
  union {
    ImageRecord image;
    ModelContent model;
  } content;
  // A model's panes, in the document arena: the node tree they were filled from, one tree item
  // per node, room for the hide-and-show walk.
  ModelOutline outline;
  HTREEITEM* treeItems;
  uint32_t* walkStack;
  char16_t* path;  // the file's full path, taken over from the load (Export proposes its name)
};

// One record for the life of the program, on the main function's stack; kept in the dialog's
// user data.
struct MainWindowState {
  HWND mainWindow;
  HMENU menu;
  HACCEL accelerators;
  HACCEL activeAccelerators;   // the table while the dialog is active, null while it is not
  FormattingSink ownSink;      // failures that belong to no load (Direct3D painting, registry)
  uint32_t currentPage, pageWidth, pageHeight;  // the image page shown
  Document* currentLoad;       // the job that runs now, or null
  FolderEnumeration* folderEnumeration;
  HIMAGELIST treeImages;
  CurrentDocument document;
  HKEY settingsKeys[2];        // the program key, then the maker key; null when not open
  uint8_t invertWheel;
  ModelHooks modelHooks;       // the 3D view's side of every model load
  // Views and panes, found once when the dialog is initialised.
  HWND imageView, meshView, paletteView, progressBar, pagesList, tree, texturesList, materialsList,
      diagnostics, antiAliasing, antiAliasingLabel, tabs;
};

// The dialog procedure of the main window; the creation parameter is the MainWindowState.
INT_PTR CALLBACK mainDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Cancels the running load, closes the document on screen and starts loading `path`.
void startLoad(MainWindowState* state, const wchar_t* path);
// The current job has posted its completion: take over what it loaded.
void loadFinished(MainWindowState* state);
// Frees what the document on screen holds and empties the panes.
void closeDocument(MainWindowState* state);

// Menu item states: enabling sets "enabled, unchecked", disabling "grayed, unchecked".
void enableMenuItem(MainWindowState* state, int command);
void disableMenuItem(MainWindowState* state, int command);
void checkMenuItem(MainWindowState* state, int command, bool checked);

// Appends one line (and a line break) to the diagnostics text and scrolls to it.
void appendDiagnosticsLine(MainWindowState* state, const wchar_t* text);

// The program: registers the classes, builds the window and runs the message loop.
int viewerMain(HINSTANCE instance);
