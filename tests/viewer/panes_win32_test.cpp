// The panes of the running viewer: the tree with its labels, images and parameters, hiding and
// showing parts by double-click, the textures, materials and pages lists, the tabs and the
// anti-aliasing choice.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/viewer_ids.h"
#include "viewer_process.h"

namespace {

// A skip raised in SetUp keeps the test body from running, so the bodies can start the program
// without checking for it again. Each test starts its own ViewerProcess, and with it a fresh
// viewer, so no tab, selection or hidden part carries over from one test to the next.
class Panes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewerIsBuilt()) GTEST_SKIP() << "PlimmViewer.exe is not built";
  }
};

// ViewerProcess appends its arguments to the command line as they are, so a path with spaces needs
// these quotes to arrive as one argument.
std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Pictures of the tree's strip: a hidden and a visible group, shape and level of detail.
constexpr int groupHidden = 2, group = 3, shapeHidden = 4, shape = 5, levelsHidden = 6, levels = 7;

// One row of a wanted tree. The parameter has no field here because expectTree derives it from the
// row's position.
struct Expected {
  const wchar_t* label;
  int depth;
  int image;
};

// Compares row by row, which works because treeNodes() returns the items depth first. The size is
// asserted first so that expected[i] stays in range; a failed assertion leaves only this function,
// and the calling test goes on.
void expectTree(const std::vector<ViewerProcess::TreeNode>& nodes, const std::vector<Expected>& expected,
                const char* when) {
  ASSERT_EQ(nodes.size(), expected.size()) << when;
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].label, expected[i].label) << when << ", item " << i;
    EXPECT_EQ(nodes[i].depth, expected[i].depth) << when << ", item " << i;
    EXPECT_EQ(nodes[i].image, expected[i].image) << when << ", item " << i;
    EXPECT_EQ(nodes[i].parameter, LPARAM(i)) << "the parameter is the node's number, depth first";
  }
}

// parts.wrl: the scene root, Body (Left, Right with a shape each), Levels (Near shown, Far not).
std::vector<Expected> partsTree(int body, int left, int leftShape, int right, int rightShape, int level, int nearLevel,
                                int nearShape, int farLevel, int farShape) {
  // The position in this list is the item number the tests use: 2 is Left, 3 its shape, 4 Right
  // and 6 Levels. The ten arguments are the pictures of rows 1 to 10 in that order; the root in
  // row 0 is expected visible in every state.
  return {{L"(Unnamed)", 0, group},        {L"Body", 1, body},          {L"Left", 2, left},
          {L"(Unnamed)", 3, leftShape},    {L"Right", 2, right},        {L"(Unnamed)", 3, rightShape},
          {L"Levels", 1, level},           {L"Near", 2, nearLevel},     {L"(Unnamed)", 3, nearShape},
          {L"Far", 2, farLevel},           {L"(Unnamed)", 3, farShape}};
}

// The regions overlap: a pixel in the top left corner counts in both `left` and `top`.
struct Opaque {
  uint64_t left = 0, right = 0, top = 0;
};
// Opaque pixels of the copied 3D view in its left and right thirds and its top quarter.
Opaque opaqueParts(const ClipboardPicture& p) {
  Opaque o;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      // The top byte of 0xAARRGGBB is alpha; a pixel less than half opaque counts as background.
      if ((p.topDown[uint64_t(y) * p.width + x] >> 24) < 128) continue;
      // In a picture 300 wide and 200 high, left is x 0 to 99, right is x 200 to 299 and top is y
      // 0 to 49.
      if (x < p.width / 3) ++o.left;
      if (x >= p.width * 2 / 3) ++o.right;
      if (y < p.height / 4) ++o.top;
    }
  return o;
}

ClipboardPicture copyOfView(const ViewerProcess& viewer) {
  // Read before the command goes out: command() only posts and returns at once, so a number taken
  // afterwards might already include the copy, and the wait would then see no change.
  const DWORD before = GetClipboardSequenceNumber();
  viewer.command(command_id::copy);
  waitUntil([&] { return GetClipboardSequenceNumber() != before; }, 5000);
  return readClipboardPicture();
}

TEST_F(Panes, TreeOfAVrmlSceneShowsLabelsKindsAndVisibility) {
  ViewerProcess viewer(quoted(viewerFixture(L"parts.wrl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  // Straight after the load only the first level shows, so Far and its shape carry the hidden
  // pictures 2 and 4.
  expectTree(viewer.treeNodes(), partsTree(group, group, shape, group, shape, levels, group, shape, groupHidden, shapeHidden),
             "after the load");
  EXPECT_TRUE(IsWindowVisible(viewer.control(control_id::tree)));
}

TEST_F(Panes, TreesOfStlAnd3dsFilesNameTheFileAndTheirParts) {
  struct Case {
    std::wstring path;
    std::vector<Expected> tree;
  };
  // The STL root carries the file's name, while the 3DS root is expected without one.
  const Case cases[] = {
      {viewerFixture(L"exported.stl"), {{L"exported.stl", 0, group}, {L"OpenSCAD_Model", 1, shape}}},
      {testDataPath(L"render/fixtures/pyramid.3ds"), {{L"(Unnamed)", 0, group}, {L"pyramid", 1, shape}}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so the destructor ends one viewer before the next one starts.
    ViewerProcess viewer(quoted(c.path));
    ASSERT_NE(viewer.window(), nullptr);
    ASSERT_TRUE(viewer.waitForLoaded());
    expectTree(viewer.treeNodes(), c.tree, "after the load");
  }
}

TEST_F(Panes, DoubleClicksHideAndShowPartsByTheRules) {
  ViewerProcess viewer(quoted(viewerFixture(L"parts.wrl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  // The handles are fetched once and used for every step, which relies on the tree keeping its
  // items while parts are hidden and shown. The count of 11 keeps each step's item number in
  // range.
  const std::vector<ViewerProcess::TreeNode> items = viewer.treeNodes();
  ASSERT_EQ(items.size(), 11u);
  const ClipboardPicture before = copyOfView(viewer);

  // The steps build on each other: `tree` is the state after this double-click and all those
  // before it, so they can't be reordered or run singly. The third step, for example, shows Left's
  // shape (item 3) only because the first two have hidden everything under Body.
  struct Step {
    size_t item;
    std::vector<Expected> tree;
    const char* rule;
  };
  const Step steps[] = {
      {2, partsTree(group, groupHidden, shapeHidden, group, shape, levels, group, shape, groupHidden, shapeHidden),
       "hiding one of two visible children leaves the group visible"},
      {4, partsTree(groupHidden, groupHidden, shapeHidden, groupHidden, shapeHidden, levels, group, shape, groupHidden, shapeHidden),
       "hiding the only visible child hides the group too"},
      {3, partsTree(group, group, shape, groupHidden, shapeHidden, levels, group, shape, groupHidden, shapeHidden),
       "a hidden shape under a hidden group shows with its ancestors, not the group's other children"},
      {6, partsTree(group, group, shape, groupHidden, shapeHidden, levelsHidden, groupHidden, shapeHidden, groupHidden, shapeHidden),
       "a visible level-of-detail node hides all its levels"},
      {6, partsTree(group, group, shape, groupHidden, shapeHidden, levels, group, shape, groupHidden, shapeHidden),
       "shown again, it shows only its first level"},
  };
  for (const Step& step : steps) {
    viewer.doubleClickTreeItem(items[step.item].item);
    std::vector<int> wanted;
    for (const Expected& e : step.tree) wanted.push_back(e.image);
    // The double-click is posted, so the tree may still show the old pictures when the call
    // returns. Only the pictures are polled, as they are what a step changes; the full comparison
    // afterwards also checks labels, depths and parameters and names the row that differs.
    const bool settled = waitUntil(
        [&] {
          std::vector<int> seen;
          for (const auto& n : viewer.treeNodes()) seen.push_back(n.image);
          return seen == wanted;
        },
        5000);
    EXPECT_TRUE(settled) << step.rule;
    expectTree(viewer.treeNodes(), step.tree, step.rule);
  }

  // What the 3D view draws follows: the right box is gone, the left one and the first level stay.
  const ClipboardPicture after = copyOfView(viewer);
  // The tree checks above have already run by now; only the comparison of the drawn pictures is
  // skipped.
  if (before.topDown.empty() || after.topDown.empty()) GTEST_SKIP() << "the 3D view could not be copied";
  // The thirds are cut by width, so the counts can be compared only between pictures of the same
  // width.
  ASSERT_EQ(before.width, after.width);
  const Opaque a = opaqueParts(before), b = opaqueParts(after);
  // Shows that the right third had something drawn in it at first; without this, the zero expected
  // next would prove nothing.
  EXPECT_GT(a.right, 0u);
  EXPECT_EQ(b.right, 0u) << "the hidden right box is not drawn";
  // An exact match also requires the camera to stay put: a view that fitted itself anew to the
  // remaining parts would change the count.
  EXPECT_EQ(b.left, a.left) << "the left box is drawn as before";
  EXPECT_GT(b.top, 0u) << "the first level is drawn";
}

// A Z-up STL (here a box 2 wide, 1 deep and 3 high along Z) stands upright in the 3D view.
TEST_F(Panes, ZUpStlStandsUprightInTheThreeDView) {
  ViewerProcess viewer(quoted(viewerFixture(L"exported.stl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  const ClipboardPicture p = copyOfView(viewer);
  ASSERT_FALSE(p.topDown.empty()) << "the 3D view is copied";
  // The bounds start inside out, left at the width and right at 0. If no pixel is opaque they stay
  // that way, and the ASSERT_LT below fails before the unsigned subtractions can wrap.
  uint32_t left = p.width, right = 0, top = p.height, bottom = 0;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      if ((p.topDown[uint64_t(y) * p.width + x] >> 24) >= 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_LT(left, right);
  // A front 2 wide and 3 high has a ratio of 1.5 seen straight on; asking for 1.25 leaves room for
  // perspective. With a span of 200 pixels across, the height must exceed 250. Lying down, 2 wide
  // and 1 high, the box would miss that by far.
  EXPECT_GT(bottom - top, (right - left) * 5 / 4) << "taller than wide";
}

TEST_F(Panes, TexturesAndMaterialsOfAVrmlScene) {
  ViewerProcess viewer(quoted(viewerFixture(L"parts.wrl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  const auto textures = viewer.listViewRows(control_id::texturesList, 1);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0][0], L"line\u240Afeed.png") << "a line feed shows as its control picture";
  EXPECT_EQ(viewer.listViewColumns(control_id::texturesList), std::vector<std::wstring>{L"Path"});

  EXPECT_EQ(viewer.listViewColumns(control_id::materialsList),
            (std::vector<std::wstring>{L"Material", L"Diffuse", L"Specular", L"Emissive", L"Transparency", L"Texture"}));
  // Six cells per row, matching the six titles checked above.
  const auto materials = viewer.listViewRows(control_id::materialsList, 6);
  const std::vector<std::wstring> red = {L"Material 1", L"0.80, 0.20, 0.20", L"0.50, 0.50, 0.50", L"0.00, 0.00, 0.00",
                                         L"0.00", L""};
  const std::vector<std::wstring> blue = {L"Material 2", L"0.20, 0.20, 0.80", L"0.00, 0.00, 0.00", L"0.10, 0.00, 0.00",
                                          L"0.25", L"line\u240Afeed.png"};
  // Further materials are allowed, but the two rows indexed next have to exist.
  ASSERT_GE(materials.size(), 2u);
  EXPECT_EQ(materials[0], red);
  EXPECT_EQ(materials[1], blue);
}

TEST_F(Panes, MaterialsOfStlAnd3dsFiles) {
  {
    ViewerProcess viewer(quoted(viewerFixture(L"exported.stl")));
    ASSERT_NE(viewer.window(), nullptr);
    ASSERT_TRUE(viewer.waitForLoaded());
    // For an STL file the same list control has two columns of properties, not the six of a
    // material table, so the rows below are read with two cells.
    EXPECT_EQ(viewer.listViewColumns(control_id::materialsList), (std::vector<std::wstring>{L"Property", L"Value"}));
    const auto rows = viewer.listViewRows(control_id::materialsList, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"Colour convention", L"no colours in the file"}));
    EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"Default colour", L"none"}));
    EXPECT_TRUE(viewer.listViewRows(control_id::texturesList, 1).empty());
  }
  {
    ViewerProcess viewer(quoted(testDataPath(L"fuzz-seeds/3ds/textured-quad.3ds")));
    ASSERT_NE(viewer.window(), nullptr);
    ASSERT_TRUE(viewer.waitForLoaded());
    const auto rows = viewer.listViewRows(control_id::materialsList, 6);
    // With no rows the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(rows.empty());
    const auto textures = viewer.listViewRows(control_id::texturesList, 1);
    ASSERT_EQ(textures.size(), rows.size()) << "one texture line per 3DS material";
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_FALSE(rows[i][0].empty());
      EXPECT_EQ(rows[i][3], L"") << "3D Studio materials have no emissive colour";
      // A material without a texture has an empty cell in the materials list but still gets its
      // line in the textures list, shown there as "(Unnamed)". The two lists are compared row by
      // row, so they must keep the same order.
      EXPECT_EQ(rows[i][5].empty() ? std::wstring(L"(Unnamed)") : rows[i][5], textures[i][0]);
    }
  }
}

// The page controls each tab shows; the others are hidden.
void expectPage(const ViewerProcess& viewer, const std::vector<int>& shown, const char* when) {
  // The views themselves, imageView and meshView, are not in this list because they do not belong
  // to a tab.
  const int pages[] = {control_id::tree,          control_id::pagesList,    control_id::paletteView, control_id::texturesList,
                       control_id::materialsList, control_id::antiAliasingLabel, control_id::antiAliasing};
  for (int id : pages) {
    const bool expected = std::find(shown.begin(), shown.end(), id) != shown.end();
    // IsWindowVisible returns a BOOL, so it is compared with 0 before it is matched against a
    // bool.
    EXPECT_EQ(IsWindowVisible(viewer.control(id)) != 0, expected) << when << ", control " << id;
  }
}

TEST_F(Panes, TabsShowTheirPages) {
  ViewerProcess viewer(quoted(viewerFixture(L"parts.wrl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  struct Case {
    int tab;
    std::vector<int> shown;
    const char* name;
  };
  // The tree page is already showing after the load, so its case comes last: by then Options is
  // open and the click has a page to leave.
  const Case cases[] = {
      {tab_index::palette, {control_id::paletteView}, "Palette"},
      {tab_index::textures, {control_id::texturesList}, "Textures"},
      {tab_index::materials, {control_id::materialsList}, "Materials"},
      {tab_index::options, {control_id::antiAliasingLabel, control_id::antiAliasing}, "Options"},
      {tab_index::tree, {control_id::tree}, "Tree of a model"},
  };
  for (const Case& c : cases) {
    viewer.clickTab(c.tab);
    waitUntil([&] { return SendMessageW(viewer.control(control_id::tabs), TCM_GETCURSEL, 0, 0) == c.tab; }, 5000);
    // The click is posted and the pages may switch after the tab is selected, so the page itself
    // is awaited too. It is recognised by its first control, so each case must list at least one.
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(viewer.control(c.shown[0])) != 0; }, 5000)) << c.name;
    expectPage(viewer, c.shown, c.name);
  }
}

TEST_F(Panes, PagesOfAnImageAreListedUnderTheTreeTab) {
  ViewerProcess viewer(quoted(testDataPath(L"fuzz-seeds/bmp/icon-two-entries.ico")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  EXPECT_EQ(viewer.listBoxLines(control_id::pagesList),
            (std::vector<std::wstring>{L"0:  (2x2), 256 colors (8-bit indexed)", L"1:  (2x2), 256 colors (8-bit indexed)"}));
  EXPECT_EQ(SendMessageW(viewer.control(control_id::pagesList), LB_GETCURSEL, 0, 0), 0);
  // The tree tab has two faces: the tree for a model, and the list of pages in its place for an
  // image.
  expectPage(viewer, {control_id::pagesList}, "Tree of an image");
  EXPECT_TRUE(IsWindowVisible(viewer.control(control_id::imageView)));
  EXPECT_FALSE(IsWindowVisible(viewer.control(control_id::meshView)));
  // Image › Next and Previous wrap around the pages.
  viewer.command(command_id::previousPage);
  // From page 0 of two, Previous wraps to page 1; Next then wraps from the last page back to 0.
  // Both commands are posted, hence the polling.
  EXPECT_TRUE(waitUntil([&] { return SendMessageW(viewer.control(control_id::pagesList), LB_GETCURSEL, 0, 0) == 1; }, 5000));
  viewer.command(command_id::nextPage);
  EXPECT_TRUE(waitUntil([&] { return SendMessageW(viewer.control(control_id::pagesList), LB_GETCURSEL, 0, 0) == 0; }, 5000));
}

TEST_F(Panes, AntiAliasingChoiceStartsOnEightSamplesAndIsApplied) {
  ViewerProcess viewer(quoted(viewerFixture(L"parts.wrl")));
  ASSERT_NE(viewer.window(), nullptr);
  ASSERT_TRUE(viewer.waitForLoaded());
  HWND combo = viewer.control(control_id::antiAliasing);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  const wchar_t* texts[] = {L"1\u00D7 MSAA", L"2\u00D7 MSAA", L"4\u00D7 MSAA", L"8\u00D7 MSAA"};
  for (int i = 0; i < 4; ++i) {
    wchar_t text[64] = {};
    // A buffer of this process is enough here: Windows itself carries the text of standard combo
    // box messages across processes, which it does not do for tree and list view messages.
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, texts[i]);
  }
  // Entry i stands for 2 to the power i samples, so entry 3 is the 8.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  // 1 and 4 samples work on every device: nothing is reported. A count the device cannot make
  // (2 and 8 on a software device) keeps the view as it was and says why in a Direct3D line.
  struct Choice {
    int entry;
    bool everywhere;
  };
  for (const Choice c : {Choice{0, true}, Choice{1, false}, Choice{2, true}, Choice{3, false}}) {
    const std::wstring before = viewer.diagnostics();
    // CB_SETCURSEL does not notify the parent window, so the CBN_SELCHANGE that a user's choice
    // would cause is sent by hand. It is sent, not posted, so the viewer's handler has returned
    // before the diagnostics are read again.
    SendMessageW(combo, CB_SETCURSEL, WPARAM(c.entry), 0);
    SendMessageW(viewer.window(), WM_COMMAND, MAKEWPARAM(control_id::antiAliasing, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    const std::wstring after = viewer.diagnostics();
    if (c.everywhere) EXPECT_EQ(after, before) << "entry " << c.entry;
    else if (after != before) EXPECT_EQ(after.find(L"Direct3D", before.size()), before.size()) << "entry " << c.entry;
  }
  EXPECT_TRUE(IsWindowVisible(viewer.control(control_id::meshView)));
}

}  // namespace
