// What the viewer sets up before its windows exist: COM on the thread (the Imaging Component),
// the common controls (the palette view's tooltip) and the three view classes.
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "render/mesh_view.h"
#include "viewer/image_view.h"
#include "viewer/palette_view.h"

namespace {
class ViewerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(registerImageViewClass(instance));
    ASSERT_TRUE(registerPaletteViewClass(instance));
    ASSERT_TRUE(registerMeshViewClass(instance));
  }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);
}  // namespace
