// Input of the native windows becomes window messages here, and only here:
// which window a pointer event belongs to (capture, transparent statics,
// disabled windows), activation by a click, double-clicks, leave tracking,
// the wheel, keys and drops.
#include <cstdlib>

#include "platform/core/drop.h"
#include "platform/window/backend.h"
#include "platform/window/internal/state.h"
#include "platform/window/internal/window_impl.h"

namespace plat {

using namespace internal;

namespace {

// Holds the three messages of one mouse button and its MK_ flag for the wParam key state.
struct ButtonMessages {
  uint32_t down, up, doubleClick;
  uintptr_t flag;
};

// Indexed by InputEvent::button: 0 left, 1 right, 2 middle.
constexpr ButtonMessages kButtons[3] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON},
    {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON},
};

bool WantsDoubleClicks(HWND window) {
  Window* w = Find(window);
  // Only windows whose class has CS_DBLCLKS receive double-click messages; other windows get a
  // second down message instead.
  return w != nullptr && (w->windowClass->style & CS_DBLCLKS) != 0;
}

// A top-level window that takes no input while a modal dialog it owns runs;
// a click on it brings that dialog forward instead.
HWND EnabledPopupOf(HWND root) {
  // The first match in topLevels order wins; tool windows and hidden or disabled windows are
  // passed over.
  for (HWND t : S().topLevels) {
    Window* w = Find(t);
    if (w != nullptr && w->owner == root && IsVisibleFlag(*w) && !(w->style & WS_DISABLED) &&
        !(w->exStyle & WS_EX_TOOLWINDOW)) {
      return t;
    }
  }
  return HWND{};
}

bool RootDisabled(HWND window) {
  Window* r = Find(GetAncestorRoot(window));
  // A window whose root cannot be found counts as disabled, so its input is dropped.
  return r == nullptr || (r->style & WS_DISABLED) != 0;
}

void EndLeaveTracking(HWND under) {
  State& s = S();
  // Posts one WM_MOUSELEAVE when the pointer is over a different window or no window. It then
  // stops tracking, so the leave is not repeated. A null argument ends any tracking.
  if (s.tracked && s.tracked != under) {
    PostMessageW(s.tracked, WM_MOUSELEAVE, 0, 0);
    s.tracked = HWND{};
  }
}

void DeliverPointer(const InputEvent& e) {
  State& s = S();
  POINT screen = e.point;
  ClientToScreen(e.window, &screen);
  s.mouse.cursor = screen;
  s.mouse.modifiers = e.modifiers;
  s.mouse.alt = e.alt;
  // A button number outside 0 to 2 is treated as the left button.
  const int button = (e.button >= 0 && e.button < 3) ? e.button : 0;
  const ButtonMessages& bm = kButtons[button];
  // The button state changes before the message is built, so a down message includes its own
  // button flag and an up message does not.
  if (e.kind == InputEvent::ButtonDown) s.mouse.buttons |= bm.flag;
  if (e.kind == InputEvent::ButtonUp) s.mouse.buttons &= ~bm.flag;

  // The hit test ignores capture, so leave tracking follows the window actually under the pointer.
  HWND under = HitTest(e.window, screen);
  EndLeaveTracking(under);

  HWND capture = GetCapture();
  HWND target = capture ? capture : under;
  if (!target) return;
  // With no capture, input to a window whose root is disabled is dropped. A press there activates
  // the enabled popup the root owns.
  if (!capture && RootDisabled(target)) {
    if (e.kind == InputEvent::ButtonDown) {
      if (HWND popup = EnabledPopupOf(GetAncestorRoot(target))) SetActiveWindow(popup);
    }
    return;
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  const uintptr_t keys = s.mouse.buttons | s.mouse.modifiers;

  uint32_t message = WM_MOUSEMOVE;
  if (e.kind == InputEvent::ButtonDown) {
    HWND root = GetAncestorRoot(target);
    Window* rw = Find(root);
    // A press activates its top-level window unless that window is a tool window or is already
    // active.
    if (root != GetActiveWindow() && rw != nullptr && !(rw->exStyle & WS_EX_TOOLWINDOW)) SetActiveWindow(root);
    const State::Click& last = s.lastClick;
    // A double click needs the same window and button, a time gap within the double-click time,
    // and a distance within half the double-click rectangle on each axis. For example, a rectangle
    // 4 pixels wide allows 2 pixels either way.
    const bool isDouble = WantsDoubleClicks(target) && last.window == target && last.button == button &&
                          e.time - last.time <= GetDoubleClickTime() &&
                          std::abs(screen.x - last.point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                          std::abs(screen.y - last.point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (isDouble) {
      message = bm.doubleClick;
      // A third press starts a new pair.
      s.lastClick = State::Click{};
    } else {
      message = bm.down;
      // Every plain press becomes the first click of a possible pair.
      s.lastClick = State::Click{target, button, e.time, screen};
    }
  } else if (e.kind == InputEvent::ButtonUp) {
    message = bm.up;
  }
  PostMessageW(target, message, keys, MAKELPARAM(client.x, client.y));
}

// Keys go to the focus window, or to the active window when no window has
// the focus.
HWND KeyTarget() {
  HWND focus = GetFocus();
  if (focus) return focus;
  return GetActiveWindow();
}

// The set of held keys is updated before the target check, so key state stays right even when the
// key is dropped.
void DeliverKey(const InputEvent& e) {
  State& s = S();
  s.mouse.modifiers = e.modifiers;
  s.mouse.alt = e.alt;
  const bool down = e.kind == InputEvent::KeyDown;
  if (down) {
    s.keysDown.insert(e.key);
  } else {
    s.keysDown.erase(e.key);
  }
  HWND target = KeyTarget();
  if (!target || RootDisabled(target)) return;
  // Alt or F10 makes the message a system key message.
  const bool system = e.alt || e.key == VK_F10;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The lParam bits are: repeat count 1, bit 29 while Alt is held, bit 30 for a repeat or release,
  // and bit 31 for a release. A plain key up is 0xC0000001.
  uint32_t flags = 1;  // repeat count
  if (e.alt) flags |= 1u << 29;
  if (e.repeat || !down) flags |= 1u << 30;
  if (!down) flags |= 1u << 31;
  PostMessageW(target, message, e.key, static_cast<intptr_t>(flags));
}

// A drop goes to the window under the pointer that accepts files, or the
// nearest ancestor that does, else to the top-level window or the main
// window when they accept files.
HWND DropTarget(HWND root) {
  // The drop uses the last pointer position recorded by input, not a point from the drop event.
  HWND h = HitTest(root, S().mouse.cursor);
  // The walk stops after checking the top-level window.
  for (Window* w = Find(h); w != nullptr; w = IsTopLevel(*w) ? nullptr : Find(w->parent)) {
    if (w->exStyle & WS_EX_ACCEPTFILES) return w->handle;
  }
  if (Window* r = Find(root); r != nullptr && (r->exStyle & WS_EX_ACCEPTFILES)) return root;
  HWND main = GetMainWindow();
  if (Window* m = Find(main); m != nullptr && (m->exStyle & WS_EX_ACCEPTFILES)) return main;
  return HWND{};
}

void DeliverResize(const InputEvent& e) {
  Window* w = Find(e.window);
  if (w == nullptr) return;
  // The event gives the client size; the insets of the window's current style turn it into a
  // window size.
  RECT in = NonClientInsets(w->style, w->exStyle);
  POINT o;
  o.x = w->rect.left;
  o.y = w->rect.top;
  // SWP_NOMOVE makes the x and y arguments unused.
  SetWindowPos(e.window, HWND{}, o.x, o.y, e.size.cx + in.left + in.right, e.size.cy + in.top + in.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | kSwpFromWindowSystem);
}

}  // namespace

void DeliverInput(const InputEvent& e) {
  Window* root = Find(e.window);
  // Events for unknown or non-top-level windows are ignored.
  if (root == nullptr || !IsTopLevel(*root)) return;
  State& s = S();
  switch (e.kind) {
    case InputEvent::MouseMove:
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp:
      DeliverPointer(e);
      return;
    case InputEvent::Wheel: {
      POINT screen = e.point;
      ClientToScreen(e.window, &screen);
      s.mouse.cursor = screen;
      // The wheel goes to the focus or active window first, and only then to the window under the
      // pointer.
      HWND target = KeyTarget();
      if (!target) target = HitTest(e.window, screen);
      if (!target || RootDisabled(target)) return;
      uintptr_t keys = s.mouse.buttons | e.modifiers;
      // The delta is truncated to 16 bits in the high word, with the key state in the low word.
      // The lParam holds screen coordinates, not client coordinates.
      PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(uint32_t(keys), uint32_t(int16_t(e.wheelDelta))),
                   MAKELPARAM(screen.x, screen.y));
      return;
    }
    case InputEvent::PointerLeft:
      EndLeaveTracking(HWND{});
      return;
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
      DeliverKey(e);
      return;
    case InputEvent::Text: {
      HWND target = KeyTarget();
      // Text is dropped while Alt is held, so Alt shortcuts do not also type.
      if (!target || RootDisabled(target) || e.alt) return;
      // Each UTF-16 unit becomes its own WM_CHAR with a repeat count of 1.
      for (char16_t c : e.text) PostMessageW(target, WM_CHAR, c, 1);
      return;
    }
    case InputEvent::Drop: {
      HWND target = DropTarget(e.window);
      if (!target || e.paths.empty()) return;
      HDROP drop = CreateDrop(e.paths);
      // If the message cannot be posted, the drop handle is freed here; otherwise the receiver
      // owns it.
      if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<uintptr_t>(drop), 0)) DragFinish(drop);
      return;
    }
    case InputEvent::Close:
      if (root->style & WS_DISABLED) {
        if (HWND popup = EnabledPopupOf(e.window)) SetActiveWindow(popup);
        return;
      }
      // Closing goes through WM_SYSCOMMAND so that the window's procedure decides what happens.
      PostMessageW(e.window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    case InputEvent::Moved: {
      RECT in = NonClientInsets(root->style, root->exStyle);
      // The event point is the new client origin; subtracting the insets gives the window origin.
      // With insets of 8 on the left and 31 on top, a client origin of (108, 131) puts the window
      // at (100, 100).
      int x = e.point.x - in.left, y = e.point.y - in.top;
      // Nothing is moved when the window is already there.
      if (x != root->rect.left || y != root->rect.top) {
        SetWindowPos(e.window, HWND{}, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | kSwpFromWindowSystem);
      }
      return;
    }
    case InputEvent::Resized:
      DeliverResize(e);
      return;
    case InputEvent::Minimized:
      // Only the first minimize event sends WM_SIZE; repeats are ignored.
      if (!root->minimized) {
        root->minimized = true;
        SendMessageW(e.window, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      return;
    case InputEvent::Maximized:
    case InputEvent::Restored: {
      // The window manager maximised or restored the window; its new place
      // comes as moves and resizes of their own, in either order. The
      // procedure hears the new state now, with the size as it stands.
      const bool maximized = e.kind == InputEvent::Maximized;
      // The restore rectangle is saved only on the change into the maximised state, so repeated
      // events keep the original.
      if (maximized && !root->maximized) root->restoreRect = root->rect;
      const bool changed = root->minimized || root->maximized != maximized;
      root->minimized = false;
      root->maximized = maximized;
      // An event that does not change the state sends nothing.
      if (!changed) return;
      InvalidateRect(e.window, nullptr, true);
      SIZE cs = ClientSize(*root);
      SendMessageW(e.window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cs.cx, cs.cy));
      return;
    }
    case InputEvent::FocusGained:
      // Tool windows are never activated by focus from the window system.
      if (root->exStyle & WS_EX_TOOLWINDOW) return;
      if (root->style & WS_DISABLED) {
        if (HWND popup = EnabledPopupOf(e.window)) SetActiveWindow(popup);
        return;
      }
      SetActiveWindow(e.window);
      return;
    case InputEvent::Exposed:
      // Only the dirty flag is set; no message is posted.
      root->dirty = true;
      return;
  }
}

}  // namespace plat
