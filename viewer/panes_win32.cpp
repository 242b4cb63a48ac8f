#include "viewer/panes.h"

#include <commctrl.h>

#include "formats/images/image_model.h"
#include "render/mesh_view.h"
#include "viewer/image_side.h"
#include "viewer/main_window.h"
#include "viewer/viewer_ids.h"

namespace {

const wchar_t* const tabTexts[tab_index::count] = {L"Tree", L"Palette", L"Textures", L"Materials", L"Options"};
const wchar_t* const antiAliasingTexts[] = {L"1\u00D7 MSAA", L"2\u00D7 MSAA", L"4\u00D7 MSAA", L"8\u00D7 MSAA"};
const uint32_t antiAliasingSamples[] = {1, 2, 4, 8};

void insertListColumn(HWND list, int index, const wchar_t* text, int width) {
  LVCOLUMNW column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<wchar_t*>(text);
  ListView_InsertColumn(list, index, &column);
}

}  // namespace

void initPanes(MainWindowState* state) {
  for (int i = 0; i < tab_index::count; ++i) {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(tabTexts[i]);
    TabCtrl_InsertItem(state->tabs, i, &item);
  }
  // Narrow tabs, so that all five fit the column's width.
  RECT padding = {3, 2, 0, 0};
  MapDialogRect(state->mainWindow, &padding);
  TabCtrl_SetPadding(state->tabs, padding.left, padding.top);
  for (const wchar_t* text : antiAliasingTexts)
    SendMessageW(state->antiAliasing, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageW(state->antiAliasing, CB_SETCURSEL, 3, 0);
  insertListColumn(state->texturesList, 0, L"Path", 128);
  ListView_SetExtendedListViewStyle(state->texturesList, LVS_EX_DOUBLEBUFFER);
  state->treeImages = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(treeStripResource), 16, 0,
                                           RGB(0, 0, 0), IMAGE_BITMAP, LR_CREATEDIBSECTION);
  if (state->treeImages) TreeView_SetImageList(state->tree, state->treeImages, TVSIL_NORMAL);
}

void showTabPage(MainWindowState* state) {
  HWND pages[] = {state->tree, state->pagesList, state->paletteView, state->texturesList, state->materialsList,
                  state->antiAliasingLabel, state->antiAliasing};
  for (HWND page : pages) ShowWindow(page, SW_HIDE);
  const uint32_t shownClass = state->document.documentClass;
  switch (TabCtrl_GetCurSel(state->tabs)) {
    case tab_index::tree:
      if (shownClass == document_class::model) ShowWindow(state->tree, SW_SHOW);
      else if (shownClass == document_class::image) ShowWindow(state->pagesList, SW_SHOW);
      break;
    case tab_index::palette: ShowWindow(state->paletteView, SW_SHOW); break;
    case tab_index::textures: ShowWindow(state->texturesList, SW_SHOW); break;
    case tab_index::materials: ShowWindow(state->materialsList, SW_SHOW); break;
    case tab_index::options:
      ShowWindow(state->antiAliasingLabel, SW_SHOW);
      ShowWindow(state->antiAliasing, SW_SHOW);
      break;
    default: break;
  }
}

void fillModelPanes(MainWindowState*) {}

void emptyModelPanes(MainWindowState* state) {
  TreeView_DeleteAllItems(state->tree);
  ListView_DeleteAllItems(state->texturesList);
  ListView_DeleteAllItems(state->materialsList);
}

void fillPagesList(MainWindowState* state) {
  SendMessageW(state->pagesList, LB_RESETCONTENT, 0, 0);
}

void emptyPagesList(MainWindowState* state) { SendMessageW(state->pagesList, LB_RESETCONTENT, 0, 0); }

void stepPage(MainWindowState* state, int direction) {
  if (state->document.documentClass != document_class::image) return;
  const uint32_t count = imagePageCount(&state->document.content.image);
  if (!count) return;
  const LRESULT selected = SendMessageW(state->pagesList, LB_GETCURSEL, 0, 0);
  uint32_t page;
  if (direction > 0) page = selected == LB_ERR ? 0 : (uint32_t(selected) + 1) % count;
  else page = selected == LB_ERR || selected == 0 ? count - 1 : uint32_t(selected) - 1;
  SendMessageW(state->pagesList, LB_SETCURSEL, page, 0);
  if (showImagePage(state, page, false)) {
    enableMenuItem(state, command_id::copy);
    enableMenuItem(state, command_id::exportShown);
  }
}

void onPageSelected(MainWindowState* state) {
  if (state->document.documentClass != document_class::image) return;
  const LRESULT selected = SendMessageW(state->pagesList, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR || uint32_t(selected) == state->currentPage) return;
  if (showImagePage(state, uint32_t(selected), false)) {
    enableMenuItem(state, command_id::copy);
    enableMenuItem(state, command_id::exportShown);
  }
}

void onAntiAliasingChosen(MainWindowState* state) {
  const LRESULT chosen = SendMessageW(state->antiAliasing, CB_GETCURSEL, 0, 0);
  if (chosen < 0 || chosen > 3) return;
  meshViewSetSampleCount(state->meshView, antiAliasingSamples[chosen]);
}

bool onPaneNotify(MainWindowState* state, NMHDR* header, LRESULT* result) {
  if (header->idFrom == UINT_PTR(control_id::tabs) && header->code == TCN_SELCHANGE) {
    showTabPage(state);
    *result = 0;
    return true;
  }
  return false;
}
