// The panes beside the views: the five tabs and their pages (tree, pages list, palette,
// textures, materials, options) filled when a load finishes.
#pragma once
#include <windows.h>

#include <cstdint>

struct MainWindowState;

// The tabs, the anti-aliasing choices, the list columns and the tree's image list.
void initPanes(MainWindowState* state);
// Shows the page control of the selected tab and hides the others.
void showTabPage(MainWindowState* state);

// A model: the tree from the node tree, the textures and the materials lists.
void fillModelPanes(MainWindowState* state);
void emptyModelPanes(MainWindowState* state);
// An image: one line per page; then page 0 is selected and shown.
void fillPagesList(MainWindowState* state);
void emptyPagesList(MainWindowState* state);

// Image › Previous (-1) and Next (+1): the page before or after the current one, wrapping.
void stepPage(MainWindowState* state, int direction);
// The pages list's selection changed.
void onPageSelected(MainWindowState* state);
// The anti-aliasing combo box's selection changed.
void onAntiAliasingChosen(MainWindowState* state);

// WM_NOTIFY from the tree and the tab control; returns the dialog's answer (set in
// DWLP_MSGRESULT where the message needs one) and whether it was handled.
bool onPaneNotify(MainWindowState* state, NMHDR* header, LRESULT* result);
