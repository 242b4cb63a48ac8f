#include "viewer/templates.h"

#include <commctrl.h>

#include "viewer/viewer_ids.h"

namespace {

// Appends words to a template, keeping count of the room.
struct TemplateWriter {
  uint16_t* words;
  uint32_t capacity;
  uint32_t used = 0;
  bool overflow = false;

  void word(uint16_t w) {
    if (used < capacity) words[used++] = w;
    else overflow = true;
  }
  void dword(uint32_t d) {
    word(uint16_t(d));
    word(uint16_t(d >> 16));
  }
  void text(const wchar_t* s) {
    while (*s) word(uint16_t(*s++));
    word(0);
  }
  void alignDword() {
    if (used & 1) word(0);
  }
};

// A predefined control class by its atom (button 0x80, edit 0x81, static 0x82, list box 0x83,
// combo box 0x85) or a class name.
struct ControlRow {
  int id;
  const wchar_t* className;
  uint16_t atom;
  DWORD style;
  DWORD exStyle;
  const wchar_t* text;
};

constexpr uint16_t defaultWidthUnits = 520, defaultHeightUnits = 360;
constexpr DWORD child = WS_CHILD;
constexpr DWORD shown = WS_CHILD | WS_VISIBLE;

const ControlRow controls[] = {
    {control_id::imageView, L"ImageView", 0, child | WS_TABSTOP | WS_BORDER, 0, L""},
    {control_id::meshView, L"MeshView", 0, child | WS_TABSTOP | WS_BORDER, 0, L""},
    {control_id::progress, PROGRESS_CLASSW, 0, shown | WS_BORDER, 0, L""},
    {control_id::pagesList, nullptr, 0x83,
     shown | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, 0, L""},
    {control_id::tree, WC_TREEVIEWW, 0, shown | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
     WS_EX_NOPARENTNOTIFY, L""},
    {control_id::paletteView, L"PaletteView", 0, shown | WS_BORDER | WS_TABSTOP, 0, L""},
    {control_id::texturesList, WC_LISTVIEWW, 0, shown | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOLABELWRAP, 0, L""},
    {control_id::materialsList, WC_LISTVIEWW, 0, shown | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOLABELWRAP, 0, L""},
    {control_id::diagnostics, nullptr, 0x81, shown | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE, 0,
     L""},
    {control_id::antiAliasing, nullptr, 0x85, shown | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 0, L""},
    {control_id::antiAliasingLabel, nullptr, 0x82, shown, 0, L"Anti-aliasing"},
    // Beneath its pages (last in the order): it must not paint over them.
    {control_id::tabs, WC_TABCONTROLW, 0, shown | WS_TABSTOP | WS_CLIPSIBLINGS, 0, L""},
};

}  // namespace

uint32_t buildMainDialogTemplate(uint16_t* words, uint32_t capacity) {
  TemplateWriter w{words, capacity};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                      WS_CLIPCHILDREN | DS_SHELLFONT;
  w.word(1);       // version
  w.word(0xFFFF);  // extended template
  w.dword(0);      // help id
  w.dword(WS_EX_ACCEPTFILES);
  w.dword(style);
  w.word(uint16_t(sizeof controls / sizeof controls[0]));
  // The system's default position (CW_USEDEFAULT in a template's 16 bits); a template has no
  // default size, so it asks for room for a view of about 640 × 480 pixels beside the column.
  constexpr uint16_t useDefault = 0x8000;
  w.word(useDefault);
  w.word(0);
  w.word(defaultWidthUnits);
  w.word(defaultHeightUnits);
  w.word(0);  // no menu: set when the dialog is initialised
  w.word(0);  // the standard dialog class
  w.text(L"Plimm Viewer");
  w.word(8);    // point size
  w.word(400);  // weight
  w.word(0);    // not italic, default character set
  w.text(L"MS Shell Dlg 2");
  for (const ControlRow& c : controls) {
    w.alignDword();
    w.dword(0);  // help id
    w.dword(c.exStyle);
    w.dword(c.style);
    w.word(4);  // x, y, cx, cy: the layout moves every control
    w.word(4);
    w.word(128);
    w.word(128);
    w.dword(uint32_t(c.id));
    if (c.className) {
      w.text(c.className);
    } else {
      w.word(0xFFFF);
      w.word(c.atom);
    }
    w.text(c.text);
    w.word(0);  // no creation data
  }
  return w.overflow ? 0 : w.used;
}

namespace {

struct MenuRow {
  uint16_t flags;  // MF_POPUP, MF_GRAYED, MF_CHECKED, MF_END; no flags, id and text: a separator
  uint16_t id;
  const wchar_t* text;
};

const MenuRow menuRows[] = {
    {MF_POPUP, 0, L"File"},
    {0, command_id::open, L"&Open \u2026\tCtrl+O"},
    {MF_GRAYED, command_id::previousFile, L"Previous file\tLeft"},
    {MF_GRAYED, command_id::nextFile, L"&Next file\tRight"},
    {0, 0, L""},  // a separator
    {MF_END, command_id::exit, L"&Exit\tEsc"},
    {MF_POPUP, 0, L"Image"},
    {MF_GRAYED, command_id::previousPage, L"&Previous\tUp"},
    {MF_GRAYED, command_id::nextPage, L"&Next\tDown"},
    {0, 0, L""},  // a separator
    {MF_GRAYED, command_id::copy, L"&Copy\tCtrl+C"},
    {MF_GRAYED | MF_END, command_id::exportShown, L"&Export \u2026\tCtrl+S"},
    {MF_POPUP | MF_END, 0, L"View"},
    {0, command_id::invertWheel, L"Invert mouse wheel &zoom\t"},
    {MF_GRAYED | MF_CHECKED, command_id::alpha, L"Alpha\t"},
    {0, 0, L""},  // a separator
    {MF_GRAYED | MF_CHECKED, command_id::textures, L"Textures\t"},
    {MF_GRAYED | MF_CHECKED | MF_END, command_id::lighting, L"Lighting\t"},
};

}  // namespace

HMENU buildMainMenu() {
  uint16_t words[512];
  TemplateWriter w{words, 512};
  w.word(0);  // version
  w.word(0);  // header size
  for (const MenuRow& row : menuRows) {
    w.word(row.flags);
    if (!(row.flags & MF_POPUP)) w.word(row.id);
    w.text(row.text);
  }
  if (w.overflow) return nullptr;
  return LoadMenuIndirectW(words);
}

HACCEL buildAccelerators() {
  ACCEL table[] = {
      {FVIRTKEY | FCONTROL, 'O', command_id::open},
      {FVIRTKEY, VK_ESCAPE, command_id::exit},
      {FVIRTKEY | FCONTROL, 'S', command_id::exportShown},
  };
  return CreateAcceleratorTableW(table, 3);
}
