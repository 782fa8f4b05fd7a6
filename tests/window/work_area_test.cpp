// A resizable dialog opens inside the screen's work area (the part panels
// and docks leave free), no larger than it and centred in it.
#include <gtest/gtest.h>

#include "platform/window/backend.h"
#include "platform/window/dialog.h"
#include "platform/window/testing.h"
#include "platform/window/window.h"

namespace {

using namespace plat;

// A 1280 x 800 screen with a 40-pixel panel along its top.
class PanelledScreen final : public WindowBackend {
 public:
  RECT ScreenRect() override { return RECT{0, 0, 1280, 800}; }
  RECT WorkArea() override { return RECT{0, 40, 1280, 800}; }
  void WaitEvents(uint32_t) override {}
  void Wake() override {}
};

TEST(WorkArea, ATallResizableDialogOpensWithinItCentred) {
  PanelledScreen backend;
  SetWindowBackend(&backend);
  struct Case {
    int cx, cy;  // dialog units
    uint32_t style;
  } cases[] = {
      {300, 600, WS_POPUP | WS_CAPTION | WS_THICKFRAME},  // taller than the work area: made to fit
      {200, 100, WS_POPUP | WS_CAPTION | WS_THICKFRAME},  // smaller: kept, centred in the work area
  };
  for (const Case& c : cases) {
    DialogTemplate t;
    t.caption = u"高";
    t.cx = c.cx;
    t.cy = c.cy;
    t.style = c.style;
    RECT shown{};
    DialogBoxIndirectParamW(t, HWND{}, [&](HWND h, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      if (m == WM_SHOWWINDOW && w != 0) {
        GetWindowRect(h, &shown);
        EndDialog(h, 1);
      }
      return DefDlgProcW(h, m, w, l);
    }, 0);
    EXPECT_GE(shown.top, 40) << c.cy;
    EXPECT_LE(shown.bottom, 800) << c.cy;
    EXPECT_GT(shown.bottom - shown.top, 0) << c.cy;
    EXPECT_NEAR((shown.top + shown.bottom) / 2, 420, 1) << c.cy;
    EXPECT_NEAR((shown.left + shown.right) / 2, 640, 1) << c.cy;
  }
  SetWindowBackend(nullptr);
  ResetWindowState();
}

}  // namespace
