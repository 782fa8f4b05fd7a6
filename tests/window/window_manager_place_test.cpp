// Places the window manager chooses (a maximise, a restore, a move by the
// user) are taken as they are: the procedure hears WM_SIZE with the state
// and the new size, and the native window is not told to go back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/testing.h"
#include "platform/window/window.h"

namespace {

using namespace plat;

// A backend that records the places the window layer sends to it.
class PlaceRecorder final : public WindowBackend {
 public:
  void PlaceNative(HWND, const RECT& client) override { places.push_back(client); }
  RECT ScreenRect() override { return RECT{0, 0, 1920, 1080}; }
  void WaitEvents(uint32_t) override {}
  void Wake() override {}
  std::vector<RECT> places;
};

struct SizeMessage {
  uintptr_t kind;
  int width, height;
};

TEST(WindowManagerPlace, MaximiseAndRestoreReachTheProcedureAndAreNotSentBack) {
  PlaceRecorder backend;
  SetWindowBackend(&backend);
  std::vector<SizeMessage> sizes;
  WNDCLASSW c;
  c.name = u"ManagedTop";
  c.proc = [&](HWND h, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
    if (m == WM_SIZE) sizes.push_back({w, LOWORD(l), HIWORD(l)});
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassW(c);
  HWND top = CreateWindowExW(0, u"ManagedTop", u"顶层", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 100, 100, 800, 600,
                             HWND{}, 0);
  ASSERT_TRUE(top);
  RECT client;
  GetClientRect(top, &client);
  const SIZE restored{client.right, client.bottom};
  backend.places.clear();
  sizes.clear();

  // Maximised: the state first, then the new place, as X11 reports them.
  auto deliver = [&](InputEvent::Kind kind, POINT point, SIZE size) {
    InputEvent e;
    e.kind = kind;
    e.window = top;
    e.point = point;
    e.size = size;
    DeliverInput(e);
  };
  deliver(InputEvent::Maximized, {}, {});
  deliver(InputEvent::Moved, POINT{0, 19}, {});
  deliver(InputEvent::Resized, {}, SIZE{1920, 1061});
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front().kind, uintptr_t(SIZE_MAXIMIZED));
  EXPECT_EQ(sizes.back().kind, uintptr_t(SIZE_MAXIMIZED));
  EXPECT_EQ(sizes.back().width, 1920);
  EXPECT_EQ(sizes.back().height, 1061);
  GetClientRect(top, &client);
  EXPECT_EQ(client.right, 1920);
  EXPECT_EQ(client.bottom, 1061);
  EXPECT_TRUE(backend.places.empty()) << "the maximised window was sent a place of its own";

  // Restored: the state, then the old place back.
  sizes.clear();
  deliver(InputEvent::Restored, {}, {});
  deliver(InputEvent::Moved, POINT{104, 127}, {});
  deliver(InputEvent::Resized, {}, restored);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front().kind, uintptr_t(SIZE_RESTORED));
  EXPECT_EQ(sizes.back().kind, uintptr_t(SIZE_RESTORED));
  EXPECT_EQ(sizes.back().width, restored.cx);
  EXPECT_EQ(sizes.back().height, restored.cy);
  EXPECT_TRUE(backend.places.empty());

  // A size below the window's minimum is overruled, and only then told.
  deliver(InputEvent::Resized, {}, SIZE{20, 10});
  ASSERT_EQ(backend.places.size(), 1u);
  EXPECT_GT(backend.places[0].right - backend.places[0].left, 20);

  DestroyWindow(top);
  SetWindowBackend(nullptr);
  ResetWindowState();
}

}  // namespace
