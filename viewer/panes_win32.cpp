/*
 * Fills the tab pages from the current document and answers their notifications. For a model,
 * fillModelPanes builds the outline and two arena arrays, then the tree, textures and materials;
 * later double-clicks and custom drawing read the same outline. A tree item carries its node index
 * in lParam, and treeItems leads back from node to item. For an image, the list box's index is the
 * page number, and showImagePage displays the page. initPanes has to run first, since it makes the
 * tabs, the textures column and the tree's images.
 */
#include "viewer/panes.h"

#include <commctrl.h>

#include "formats/images/image_model.h"
#include "loading/outline.h"
#include "render/mesh_view.h"
#include "viewer/image_side.h"
#include "viewer/main_window.h"
#include "viewer/material_table.h"
#include "viewer/viewer_ids.h"
#include "viewer/visibility_walk.h"

namespace {

// The order must follow tab_index, because showTabPage compares the selected tab's position with
// those values.
const wchar_t* const tabTexts[tab_index::count] = {L"Tree", L"Palette", L"Textures", L"Materials", L"Options"};
const wchar_t* const antiAliasingTexts[] = {L"1\u00D7 MSAA", L"2\u00D7 MSAA", L"4\u00D7 MSAA", L"8\u00D7 MSAA"};
// Parallel to antiAliasingTexts: the combo box's position indexes this array. Another entry also
// means a new upper limit in onAntiAliasingChosen.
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
  // Turns dialog units into pixels, left as a horizontal and top as a vertical distance, so the
  // padding follows the dialog's font.
  MapDialogRect(state->mainWindow, &padding);
  TabCtrl_SetPadding(state->tabs, padding.left, padding.top);
  for (const wchar_t* text : antiAliasingTexts)
    SendMessageW(state->antiAliasing, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Starts at position 3, 8×. CB_SETCURSEL sends no CBN_SELCHANGE, so this alone does not reach
  // the mesh view.
  SendMessageW(state->antiAliasing, CB_SETCURSEL, 3, 0);
  insertListColumn(state->texturesList, 0, L"Path", 128);
  ListView_SetExtendedListViewStyle(state->texturesList, LVS_EX_DOUBLEBUFFER);
  // The strip is cut into images 16 pixels wide, with black as the mask colour. If loading fails,
  // the tree is left without images.
  state->treeImages = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(treeStripResource), 16, 0,
                                           RGB(0, 0, 0), IMAGE_BITMAP, LR_CREATEDIBSECTION);
  if (state->treeImages) TreeView_SetImageList(state->tree, state->treeImages, TVSIL_NORMAL);
}

void showTabPage(MainWindowState* state) {
  HWND pages[] = {state->tree, state->pagesList, state->paletteView, state->texturesList, state->materialsList,
                  state->antiAliasingLabel, state->antiAliasing};
  // All are hidden first, so each case only has to show its own. The Tree tab serves two controls,
  // chosen by the document's class, so this has to run again when either the tab or the class
  // changes.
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

namespace {

DiagnosticSink* ownSinkOf(MainWindowState* state) { return &state->ownSink.head; }

bool nodeVisible(const CurrentDocument& current, uint32_t node) {
  const ModelContent& model = current.content.model;
  // Nodes from partCount on have no flag and count as visible.
  return node >= model.partCount || model.partFlags[node] != 0;
}

void setItemImage(MainWindowState* state, uint32_t node) {
  const CurrentDocument& current = state->document;
  // An item is null until fillTree has inserted it. The nodeCount test comes first because
  // treeItems is null while the outline is empty.
  if (node >= current.outline.nodeCount || !current.treeItems[node]) return;
  TVITEMW item = {};
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = current.treeItems[node];
  // Both images are set, or the icon would change when the item is selected.
  item.iImage = item.iSelectedImage =
      int(outlineImageIndex(current.outline.nodes[node].kind, nodeVisible(current, node)));
  TreeView_SetItem(state->tree, &item);
}

// Depth first from node 0; each item goes in as the first child of its parent's item, the
// children from the last to the first, so that they appear in their own order.
void fillTree(MainWindowState* state) {
  CurrentDocument& current = state->document;
  const ModelOutline& outline = current.outline;
  // Redrawing is off while the items go in; it must be turned on again at the end, followed by a
  // repaint of the whole tree.
  SendMessageW(state->tree, WM_SETREDRAW, FALSE, 0);
  TreeView_DeleteAllItems(state->tree);
  uint32_t depth = 0;
  // Has room for nodeCount entries. Children that are out of range or would not fit are left out
  // below.
  uint32_t* stack = current.walkStack;
  if (outline.nodeCount) stack[depth++] = 0;
  while (depth) {
    // For a root 0 with children 1, 2, 3 the stack becomes 1, 2, 3. Node 3 is popped and inserted
    // first, then 2 and 1 each go in before it, so the tree shows 1, 2, 3.
    const uint32_t node = stack[--depth];
    const OutlineNode& record = outline.nodes[node];
    TVINSERTSTRUCTW insert = {};
    // A parent is popped before its children are pushed, so its item is already known here. A
    // parent index out of range puts the node at the top level.
    insert.hParent = record.parent < outline.nodeCount ? current.treeItems[record.parent] : TVI_ROOT;
    insert.hInsertAfter = TVI_FIRST;
    insert.itemex.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.itemex.pszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(record.label.text));
    insert.itemex.iImage = insert.itemex.iSelectedImage = int(outlineImageIndex(record.kind, nodeVisible(current, node)));
    // Read back by onTreeDoubleClick and onTreeCustomDraw to find the node.
    insert.itemex.lParam = LPARAM(node);
    current.treeItems[node] = TreeView_InsertItem(state->tree, &insert);
    // Pushed first to last, so the last is inserted first.
    for (uint32_t i = 0; i < record.childCount; ++i)
      if (record.children[i] < outline.nodeCount && depth < outline.nodeCount) stack[depth++] = record.children[i];
  }
  if (outline.nodeCount && current.treeItems[0]) TreeView_Expand(state->tree, current.treeItems[0], TVE_EXPAND);
  SendMessageW(state->tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(state->tree, nullptr, TRUE);
}

void fillTexturesList(MainWindowState* state) {
  const ModelOutline& outline = state->document.outline;
  ListView_DeleteAllItems(state->texturesList);
  for (uint32_t i = 0; i < outline.textureCount; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = int(i);
    item.pszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(outline.textures[i].text));
    ListView_InsertItem(state->texturesList, &item);
  }
}

void fillMaterialsList(MainWindowState* state) {
  HWND list = state->materialsList;
  ListView_DeleteAllItems(list);
  // The columns differ by model kind, six for materials or two for STL properties, so they are
  // rebuilt too. Column 0 is deleted until none is left.
  while (ListView_DeleteColumn(list, 0)) {
  }
  CurrentDocument& current = state->document;
  MaterialTable table;
  // When the arena is exhausted the list stays without columns and rows; a model of unknown kind
  // gets the columns but no rows.
  if (!buildMaterialTable(&current.content.model.model, current.arena, &table, ownSinkOf(state))) return;
  RECT unit = {48, 0, 0, 0};
  MapDialogRect(state->mainWindow, &unit);
  for (uint32_t c = 0; c < table.columnCount; ++c)
    insertListColumn(list, int(c), reinterpret_cast<const wchar_t*>(table.columns[c]), int(unit.left));
  for (uint32_t r = 0; r < table.rowCount; ++r) {
    // With six columns, row 2 starts at cell 12.
    const char16_t* const* row = table.cells + uint64_t(r) * table.columnCount;
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = int(r);
    item.pszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(row[0]));
    // The item brings the text of column 0; the other columns are subitems and can be set only
    // once it exists.
    const int at = ListView_InsertItem(list, &item);
    for (uint32_t c = 1; c < table.columnCount; ++c)
      ListView_SetItemText(list, at, int(c), const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(row[c])));
  }
}

// Called by toggleNodeVisibility with the state as context, so that the node's icon follows its
// new visibility.
void onVisibilityChanged(void* context, uint32_t node) { setItemImage(static_cast<MainWindowState*>(context), node); }

// A double-click on a tree item: the selected node is hidden or shown with its subtree and
// ancestors, and the 3D view draws again.
void onTreeDoubleClick(MainWindowState* state) {
  CurrentDocument& current = state->document;
  // walkStack is null when fillModelPanes could not finish.
  if (current.documentClass != document_class::model || !current.walkStack) return;
  const HTREEITEM selected = TreeView_GetSelection(state->tree);
  if (!selected) return;
  TVITEMW item = {};
  item.mask = TVIF_PARAM;
  item.hItem = selected;
  if (!TreeView_GetItem(state->tree, &item)) return;
  const uint32_t node = uint32_t(item.lParam);
  // toggleNodeVisibility gets the flags without their count, so nothing is toggled unless each
  // outline node has one.
  if (current.content.model.partCount < current.outline.nodeCount) return;
  // fillTree is done with walkStack by now, so it serves again as scratch space.
  if (!toggleNodeVisibility(current.outline, current.content.model.partFlags, node, current.walkStack,
                            onVisibilityChanged, state))
    return;
  // The icons are already set by the callback; the repaint is for the text colour, which is chosen
  // while drawing.
  InvalidateRect(state->tree, nullptr, FALSE);
  InvalidateRect(state->meshView, nullptr, FALSE);
}

// Hidden nodes draw their text in the gray-text colour.
LRESULT onTreeCustomDraw(MainWindowState* state, NMTVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    // Without this answer the control would not send the item stage handled below.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const CurrentDocument& current = state->document;
      if (current.documentClass != document_class::model) return CDRF_DODEFAULT;
      const uint32_t node = uint32_t(draw->nmcd.lItemlParam);
      if (node < current.outline.nodeCount && !nodeVisible(current, node)) {
        draw->clrText = GetSysColor(COLOR_GRAYTEXT);
        return CDRF_NEWFONT;
      }
      return CDRF_DODEFAULT;
    }
    default: return CDRF_DODEFAULT;
  }
}

}  // namespace

void fillModelPanes(MainWindowState* state) {
  CurrentDocument& current = state->document;
  DiagnosticSink* sink = ownSinkOf(state);
  // Cleared before anything can fail, so an early return leaves an empty outline and null arrays,
  // which the handlers test for. The new values are stored together, only after both allocations
  // have succeeded.
  current.outline = ModelOutline{};
  current.treeItems = nullptr;
  current.walkStack = nullptr;
  ModelOutline outline;
  if (!buildModelOutline(&current.content.model.model, current.path, current.arena, &outline, sink)) return;
  const uint64_t room = outline.nodeCount ? outline.nodeCount : 1;
  HTREEITEM* items = allocateOf<HTREEITEM>(current.arena, room, sink);
  uint32_t* stack = allocateOf<uint32_t>(current.arena, room, sink);
  if (!items || !stack) return;
  // Zeroed so that a node without an item can be told apart in setItemImage.
  byteFill(items, 0, room * sizeof(HTREEITEM));
  current.outline = outline;
  current.treeItems = items;
  current.walkStack = stack;
  fillTree(state);
  fillTexturesList(state);
  fillMaterialsList(state);
}

// The materials list keeps its columns here; fillMaterialsList replaces them for the next model.
void emptyModelPanes(MainWindowState* state) {
  TreeView_DeleteAllItems(state->tree);
  ListView_DeleteAllItems(state->texturesList);
  ListView_DeleteAllItems(state->materialsList);
  ShowWindow(state->texturesList, SW_HIDE);
}

void fillPagesList(MainWindowState* state) {
  SendMessageW(state->pagesList, LB_RESETCONTENT, 0, 0);
  const ImageRecord* image = &state->document.content.image;
  const uint32_t count = imagePageCount(image);
  for (uint32_t page = 0; page < count; ++page) {
    char16_t line[pageLineCapacity];
    formatPageLine(page, imagePageInfo(image, page), line);
    SendMessageW(state->pagesList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the page has to be shown directly.
  SendMessageW(state->pagesList, LB_SETCURSEL, 0, 0);
  // Copy and export are enabled only once a page is really shown.
  if (count && showImagePage(state, 0, true)) {
    enableMenuItem(state, command_id::copy);
    enableMenuItem(state, command_id::exportShown);
  }
}

void emptyPagesList(MainWindowState* state) { SendMessageW(state->pagesList, LB_RESETCONTENT, 0, 0); }

void stepPage(MainWindowState* state, int direction) {
  if (state->document.documentClass != document_class::image) return;
  const uint32_t count = imagePageCount(&state->document.content.image);
  if (!count) return;
  const LRESULT selected = SendMessageW(state->pagesList, LB_GETCURSEL, 0, 0);
  uint32_t page;
  // With 5 pages, next from page 4 gives (4 + 1) % 5 = 0 and previous from page 0 gives 4. Without
  // a selection, next goes to the first page and previous to the last.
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
  // Choosing the page already shown does nothing, which saves showing it again.
  if (selected == LB_ERR || uint32_t(selected) == state->currentPage) return;
  if (showImagePage(state, uint32_t(selected), false)) {
    enableMenuItem(state, command_id::copy);
    enableMenuItem(state, command_id::exportShown);
  }
}

void onAntiAliasingChosen(MainWindowState* state) {
  const LRESULT chosen = SendMessageW(state->antiAliasing, CB_GETCURSEL, 0, 0);
  // Without a selection the combo box answers CB_ERR, which is negative.
  if (chosen < 0 || chosen > 3) return;
  meshViewSetSampleCount(state->meshView, antiAliasingSamples[chosen]);
}

bool onPaneNotify(MainWindowState* state, NMHDR* header, LRESULT* result) {
  // TCN_SELCHANGE comes after the tab has changed, so showTabPage already reads the new one. For
  // notifications not handled here, result is left untouched.
  if (header->idFrom == UINT_PTR(control_id::tabs) && header->code == TCN_SELCHANGE) {
    showTabPage(state);
    *result = 0;
    return true;
  }
  if (header->idFrom == UINT_PTR(control_id::tree)) {
    if (header->code == NM_CUSTOMDRAW) {
      *result = onTreeCustomDraw(state, reinterpret_cast<NMTVCUSTOMDRAW*>(header));
      return true;
    }
    if (header->code == NM_DBLCLK) {
      onTreeDoubleClick(state);
      *result = 1;  // handled: the item neither expands nor collapses
      return true;
    }
  }
  return false;
}
