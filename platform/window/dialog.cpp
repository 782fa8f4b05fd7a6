// Dialogs: templates in dialog units, creation, modal runs, the default dialog
// procedure and the dialog keyboard.
#include "platform/window/dialog.h"

#include <algorithm>

#include "platform/core/ascii_text.h"
#include "platform/window/internal/state.h"
#include "platform/window/internal/window_impl.h"
#include "platform/window/resources.h"

namespace plat {

using namespace internal;

namespace {

// Multiplies in 64 bits so that a*b cannot overflow before the division, and gives 0 for a zero
// divisor. Example: MulDiv(3, 6, 4) is (18 + 2) / 4 = 5 for 4.5, and MulDiv(-5, 1, 4) is (-5 - 2)
// / 4 = -1 for -1.25.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  long long v = static_cast<long long>(a) * b;
  // Rounds half away from zero.
  long long q = (v >= 0 ? v + c / 2 : v - c / 2) / c;
  return static_cast<int>(q);
}

// The font of a dialog: the point size at 96 pixels per inch.
LOGFONTW DialogFont(std::u16string_view face, int pointSize, int weight) {
  LOGFONTW lf;
  // The negative height asks for the character height, not the cell height, as a LOGFONT does; 9
  // points gives -12 pixels.
  lf.lfHeight = -MulDiv(pointSize, 96, 72);
  lf.lfWeight = weight;
  // At most 31 characters are copied, so the terminator written at index n stays inside the face
  // name.
  size_t n = std::min<size_t>(face.size(), 31);
  std::copy_n(face.data(), n, lf.lfFaceName);
  lf.lfFaceName[n] = 0;
  return lf;
}

DialogBaseUnits MeasureBaseUnits(HFONT font) {
  // These defaults are also what GetDialogBaseUnitsOf returns for a window without dialog data.
  DialogBaseUnits units{6, 13};  // the platform's usual units, if nothing can be measured
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return units;
  HGDIOBJ old = SelectObject(dc, font);
  // The average width over the Latin letters, rounded, and the cell height.
  SIZE extent = GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  TEXTMETRICW tm;
  // cx / 26 is twice the average width over the 52 letters, so adding 1 and halving rounds it.
  // Example: cx 338 gives (13 + 1) / 2 = 7 for an average of 6.5.
  if (extent.cx > 0) units.x = (extent.cx / 26 + 1) / 2;
  if (GetTextMetricsW(dc, tm) && tm.tmHeight > 0) units.y = tm.tmHeight;
  // The previous object is selected back before the DC is deleted; the caller still owns and
  // deletes the font.
  SelectObject(dc, old);
  DeleteDC(dc);
  return units;
}

// The templates were drawn on a system whose dialog face ("MS Shell Dlg",
// which stands for SimSun on a Chinese system) has a cell of one em and an
// average width of half an em: SimSun at 9 points is 6 x 12 pixels. The face
// installed to draw it here (DejaVu Sans) has a taller cell and wider
// letters, which would make every dialog a fifth larger than it was meant to
// be; for these faces the units come from the design metrics instead.
constexpr std::u16string_view kDesignedDialogFaces[] = {u"MS Shell Dlg", u"MS Shell Dlg 2", u"宋体", u"SimSun"};

// For the listed faces the units are half an em rounded up by one em, so 9 points (em 12) gives 6
// x 12. The ASCII-only comparison leaves the Chinese name to an exact match. The max(1, ...) keeps
// a zero or tiny point size from giving zero units, which would map every dialog size to 0.
DialogBaseUnits BaseUnits(std::u16string_view face, int pointSize, HFONT font) {
  for (std::u16string_view designed : kDesignedDialogFaces) {
    if (EqualsIgnoringAsciiCase(face, designed)) {
      const int em = MulDiv(pointSize, 96, 72);
      return DialogBaseUnits{std::max(1, (em + 1) / 2), std::max(1, em)};
    }
  }
  return MeasureBaseUnits(font);
}

// Only these fields are set; exStyle and imageResource keep their defaults.
DialogItem MakeItem(std::u16string className, std::u16string text, int id, int x, int y, int cx, int cy,
                    uint32_t style) {
  DialogItem item;
  item.className = std::move(className);
  item.text = std::move(text);
  item.id = id;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = style;
  return item;
}

// A control counts as a tab stop only while it has WS_TABSTOP and is both visible and enabled, so
// hidden or disabled controls are skipped by the dialog keyboard.
bool IsTabStop(HWND control) {
  return (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowVisible(control) &&
         IsWindowEnabled(control);
}

// Follows the order of GetChildWindows, which is the creation order of the template items; returns
// a null handle when no child qualifies.
HWND FirstTabStop(HWND dialog) {
  for (HWND c : GetChildWindows(dialog)) {
    if (IsTabStop(c)) return c;
  }
  return HWND{};
}

}  // namespace

// WS_TABSTOP and WS_VISIBLE are not added here or by the other item helpers; an item without
// WS_VISIBLE stays hidden when the dialog is built.
DialogItem LText(std::u16string text, int id, int x, int y, int cx, int cy, uint32_t style) {
  return MakeItem(std::u16string(WC_STATIC), std::move(text), id, x, y, cx, cy, style | SS_LEFT | WS_GROUP);
}

DialogItem CText(std::u16string text, int id, int x, int y, int cx, int cy, uint32_t style) {
  return MakeItem(std::u16string(WC_STATIC), std::move(text), id, x, y, cx, cy, style | SS_CENTER | WS_GROUP);
}

DialogItem PushButton(std::u16string text, int id, int x, int y, int cx, int cy, uint32_t style) {
  return MakeItem(std::u16string(WC_BUTTON), std::move(text), id, x, y, cx, cy, style | BS_PUSHBUTTON);
}

DialogItem DefPushButton(std::u16string text, int id, int x, int y, int cx, int cy, uint32_t style) {
  return MakeItem(std::u16string(WC_BUTTON), std::move(text), id, x, y, cx, cy, style | BS_DEFPUSHBUTTON);
}

// The argument order differs from the helpers above (class and style come before the position).
// This is the only helper that sets an extended style.
DialogItem Control(std::u16string text, int id, std::u16string className, uint32_t style, int x, int y, int cx,
                   int cy, uint32_t exStyle) {
  DialogItem item = MakeItem(std::move(className), std::move(text), id, x, y, cx, cy, style);
  item.exStyle = exStyle;
  return item;
}

// The font is created only to measure it and is deleted before returning.
DialogBaseUnits GetDialogBaseUnits(std::u16string_view face, int pointSize, int weight) {
  HFONT font = CreateFontIndirectW(DialogFont(face, pointSize, weight));
  DialogBaseUnits units = BaseUnits(face, pointSize, font);
  DeleteObject(font);
  return units;
}

DialogBaseUnits GetDialogBaseUnitsOf(HWND dialog) {
  DialogData* d = DialogOf(dialog);
  return d != nullptr ? d->units : DialogBaseUnits{6, 13};
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. With units 6 x 12, a left of 8 becomes 12 and a top of 8 becomes 12.
bool MapDialogRect(HWND dialog, RECT* rect) {
  DialogData* d = DialogOf(dialog);
  if (d == nullptr || rect == nullptr) return false;
  rect->left = MulDiv(rect->left, d->units.x, 4);
  rect->right = MulDiv(rect->right, d->units.x, 4);
  rect->top = MulDiv(rect->top, d->units.y, 8);
  rect->bottom = MulDiv(rect->bottom, d->units.y, 8);
  return true;
}

HWND CreateDialogIndirectParamW(const DialogTemplate& t, HWND owner, WindowProc proc, intptr_t initParam) {
  // The font is stored in the dialog's data and handed to every control through WM_SETFONT, so it
  // must outlive the controls.
  HFONT font = CreateFontIndirectW(DialogFont(t.fontFace, t.pointSize, t.weight));
  DialogBaseUnits units = BaseUnits(t.fontFace, t.pointSize, font);
  auto dx = [&](int v) { return MulDiv(v, units.x, 4); };
  auto dy = [&](int v) { return MulDiv(v, units.y, 8); };

  // The result is the template style without WS_VISIBLE. The dialog is created hidden and shown
  // only after WM_INITDIALOG, if the template asked for it.
  const uint32_t style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | (t.style & WS_CHILD);
  RECT in = NonClientInsets(style, t.exStyle);
  // Template sizes are client sizes; the frame insets are added to get the window size. With
  // units.x 6, a cx of 100 gives a client width of 150.
  int width = dx(t.cx) + in.left + in.right;
  int height = dy(t.cy) + in.top + in.bottom;
  if (!proc) proc = DefDlgProcW;
  // The dialog's data must exist before its first message (WM_GETMINMAXINFO
  // may already ask for the base units), so it is attached in WM_CREATE's
  // place: through a wrapper that runs once.
  auto data = std::make_shared<std::unique_ptr<DialogData>>(std::make_unique<DialogData>());
  (*data)->units = units;
  (*data)->font = font;
  // The wrapper moves the data into the window on the first message whose window can be found. A
  // moved-from unique_ptr is null, so later calls skip this. It also replaces the window's
  // procedure with proc, so later messages bypass the wrapper.
  WindowProc wrapped = [data, proc](HWND h, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
    if (*data) {
      if (Window* win = Find(h)) {
        win->dialog = std::move(*data);
        win->font = win->dialog->font;
        win->proc = proc;
      }
    }
    return proc(h, m, w, l);
  };
  HWND dialog = CreateWindowWithProc(t.exStyle, WC_DIALOG, t.caption, style, dx(t.x), dy(t.y), width, height,
                                     owner, 0, nullptr, wrapped);
  if (!dialog) {
    // If the wrapper already attached the data, the font belongs to the window and is not deleted
    // here.
    if (*data) DeleteObject(font);  // never attached
    return HWND{};
  }
  for (const DialogItem& item : t.items) {
    uint32_t itemStyle = item.style | WS_CHILD;
    // Each control is forced to be a child and is created hidden. It is placed in dialog units,
    // and the item id serves as the control id.
    HWND c = CreateWindowExW(item.exStyle, item.className, item.text, itemStyle & ~WS_VISIBLE, dx(item.x),
                             dy(item.y), dx(item.cx), dy(item.cy), dialog, item.id);
    // A control that fails to be created is skipped and the rest are still built.
    if (!c) continue;
    SendMessageW(c, WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    // Only static controls of bitmap or icon type load their image resource; other types ignore
    // imageResource.
    if (item.className == WC_STATIC && item.imageResource != 0) {
      uint32_t type = itemStyle & SS_TYPEMASK;
      if (type == SS_BITMAP) {
        SendMessageW(c, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<intptr_t>(LoadBitmapW(item.imageResource)));
      } else if (type == SS_ICON) {
        SendMessageW(c, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<intptr_t>(LoadIconW(item.imageResource)));
      }
    }
    // SW_SHOWNA shows the control without activating anything.
    if (itemStyle & WS_VISIBLE) ShowWindow(c, SW_SHOWNA);
  }
  // Creating the controls can destroy the dialog, so it is checked again before initialisation.
  if (!IsWindow(dialog)) return HWND{};
  HWND first = FirstTabStop(dialog);
  // WM_INITDIALOG receives the first tab stop's handle id as wParam and the caller's value as
  // lParam.
  intptr_t setFocus = SendMessageW(dialog, WM_INITDIALOG, first.id, initParam);
  if (!IsWindow(dialog)) return HWND{};
  // A nonzero result asks for the default focus. The first tab stop is looked up again because the
  // procedure may have hidden, disabled or added controls. It is recorded in lastFocus so that
  // WM_SETFOCUS restores it later.
  if (setFocus != 0) {
    HWND target = FirstTabStop(dialog);
    if (target) {
      SetFocus(target);
      if (DialogData* d = DialogOf(dialog)) d->lastFocus = target;
    }
  }
  // A dialog that called EndDialog during initialisation is not shown.
  if ((t.style & WS_VISIBLE) && IsWindow(dialog) && !DialogOf(dialog)->ended) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

intptr_t DialogBoxIndirectParamW(const DialogTemplate& t, HWND owner, WindowProc proc, intptr_t initParam) {
  // A missing owner falls back to the main window, and the owner is always its top-level ancestor.
  if (!owner) owner = GetMainWindow();
  owner = GetAncestorRoot(owner);
  // Only an owner that is enabled now is disabled, so the owner is re-enabled only if this call
  // disabled it. An owner already disabled by an outer modal dialog stays disabled.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, false);
  // The dialog is built hidden so that it can be sized and centred before it appears.
  DialogTemplate hidden = t;
  hidden.style &= ~WS_VISIBLE;
  HWND dialog = CreateDialogIndirectParamW(hidden, owner, std::move(proc), initParam);
  if (!dialog) {
    if (disableOwner && IsWindow(owner)) EnableWindow(owner, true);
    // Creation failure returns -1 with the owner enabled again.
    return -1;
  }
  DialogData* d = DialogOf(dialog);
  // A dialog that ended during WM_INITDIALOG skips the size limit, the showing and the modal loop,
  // and goes straight to cleanup.
  if (d != nullptr && !d->ended) {
    // A resizable dialog opens no taller and no wider than the work area.
    if (GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) {
      RECT area = Backend().WorkArea(), r;
      GetWindowRect(dialog, &r);
      const int width = std::min<int>(r.right - r.left, area.right - area.left);
      const int height = std::min<int>(r.bottom - r.top, area.bottom - area.top);
      if (width != r.right - r.left || height != r.bottom - r.top)
        SetWindowPos(dialog, HWND{}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CenterWindow(dialog, owner);
    ShowWindow(dialog, SW_SHOW);
    // The loop also stops when the dialog's data is gone, so a dialog destroyed without EndDialog
    // does not hang it.
    RunModalLoopUntil([dialog] {
      DialogData* data = DialogOf(dialog);
      return data == nullptr || data->ended;
    });
  }
  // The data is looked up again because the dialog may have been destroyed during the loop; in
  // that case the result is -1.
  d = DialogOf(dialog);
  intptr_t result = d != nullptr ? d->result : -1;
  // The owner takes input again before the dialog goes, so that activation
  // returns to it.
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, true);
  if (IsWindow(dialog)) {
    // The dialog is hidden before it is destroyed.
    ShowWindow(dialog, SW_HIDE);
    DestroyWindow(dialog);
  }
  // Activation is handed back only to an owner that still exists and is visible.
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return result;
}

// The dialog is only marked as ended, not destroyed. A modal run destroys it after its loop; a
// dialog made by CreateDialogIndirectParamW stays until it is destroyed. Returns false for a
// window without dialog data.
bool EndDialog(HWND dialog, intptr_t code) {
  DialogData* d = DialogOf(dialog);
  if (d == nullptr) return false;
  d->ended = true;
  d->result = code;
  // Wakes the loop that waits for the end.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return true;
}

intptr_t DefDlgProcW(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  DialogData* d = DialogOf(dialog);
  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // The dialog is asked for its own background brush. Any answer that is not a brush falls
      // back to the button face colour.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, dialog.id));
      if (brush == nullptr || GetObjectType(brush) != OBJ_BRUSH) brush = SysColorBrush(COLOR_BTNFACE);
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(dc, client, brush);
      // Returning 1 tells the caller that the background is erased.
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // IDOK and IDCANCEL end the dialog with the command id as the result. A command from a
      // disabled control is ignored. A command with no control handle, such as one from a menu,
      // still ends it.
      if (id == IDOK || id == IDCANCEL) {
        HWND control{static_cast<uint32_t>(lParam)};
        if (control && IsWindow(control) && !IsWindowEnabled(control)) return 0;
        EndDialog(dialog, id);
      }
      return 0;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      // Close is turned into an IDCANCEL click, so a procedure that handles IDCANCEL also sees the
      // close. Without a cancel button the handle id is 0, and default handling still ends the
      // dialog.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel.id);
      return 0;
    }
    case DM_GETDEFID:
      // The default id goes in the low word and DC_HASDEFID in the high word; 0 means no default
      // button.
      return d != nullptr && d->defId != 0 ? MAKELPARAM(d->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      // Only the id is stored; no button's style is changed.
      if (d != nullptr) d->defId = static_cast<int>(wParam);
      return 1;
    case WM_SETFOCUS: {
      // The focus goes back to the control that had it, or the first tab stop.
      HWND target = d != nullptr && IsChild(dialog, d->lastFocus) ? d->lastFocus : FirstTabStop(dialog);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      // A wParam of 0 means deactivation. The focused child is saved so that the next WM_SETFOCUS
      // can return to it.
      if (wParam == 0 && d != nullptr) {
        HWND focus = GetFocus();
        if (IsChild(dialog, focus)) d->lastFocus = focus;
      }
      return 0;
    case WM_INITDIALOG:
      // 1 asks for the default focus, as in CreateDialogIndirectParamW.
      return 1;
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// The given control is listed even when it is no longer a tab stop, so its position is still
// known. Stops are re-checked when chosen. An unknown control starts the search at the last stop
// going forward or the first going back, so the first step lands on the first or last stop.
// Example: with stops A, B and C, going forward from B gives C, and from C wraps to A.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
  std::vector<HWND> stops;
  for (HWND c : GetChildWindows(dialog)) {
    if (IsTabStop(c) || c == control) stops.push_back(c);
  }
  if (stops.empty()) return HWND{};
  auto it = std::find(stops.begin(), stops.end(), control);
  size_t n = stops.size();
  size_t index = it == stops.end() ? (previous ? 0 : n - 1) : size_t(it - stops.begin());
  for (size_t step = 1; step <= n; ++step) {
    size_t i = previous ? (index + n - step) % n : (index + step) % n;
    if (stops[i] != control && IsTabStop(stops[i])) return stops[i];
  }
  // There is no other enabled, visible tab stop.
  return HWND{};
}

bool IsDialogMessageW(HWND dialog, MSG* msg) {
  if (msg == nullptr || !IsWindow(dialog)) return false;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return false;
  if (msg->message == WM_CHAR) {
    // The characters of the keys the dialog used up are dropped too.
    return msg->wParam == u'\r' || msg->wParam == 0x1B || msg->wParam == u'\t';
  }
  if (msg->message != WM_KEYDOWN) return false;
  // The message itself is passed as lParam so the control can judge the exact key.
  const intptr_t code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<intptr_t>(msg));
  // A control that wants all keys handles Tab, Enter and Escape itself.
  if (code & DLGC_WANTALLKEYS) return false;
  switch (msg->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      // The high bit of GetKeyState is set while Shift is held, and Shift+Tab moves backwards.
      bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      HWND next = GetNextDlgTabItem(dialog, GetFocus(), back);
      if (next) SetFocus(next);
      return true;
    }
    case VK_RETURN: {
      HWND focus = GetFocus();
      // Enter on a focused push button clicks that button. A disabled button still swallows the
      // key.
      if (focus && IsChild(dialog, focus) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        if (IsWindowEnabled(focus)) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(uint32_t(GetDlgCtrlID(focus)), BN_CLICKED), focus.id);
        }
        return true;
      }
      intptr_t def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
      // The default button comes from DM_GETDEFID when its high word is DC_HASDEFID, otherwise
      // IDOK is used.
      int id = HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? int(LOWORD(static_cast<uintptr_t>(def))) : int(IDOK);
      HWND button = GetDlgItem(dialog, id);
      // A disabled default button swallows Enter. A missing one still sends the command, with a
      // control handle id of 0.
      if (button && !IsWindowEnabled(button)) return true;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(uint32_t(id), BN_CLICKED), button.id);
      return true;
    }
    case VK_ESCAPE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return true;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel.id);
      return true;
    }
    default:
      return false;
  }
}

// --- DialogWindow -----------------------------------------------------------

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, HWND parent)
    : template_(dialogTemplate), parent_(parent) {}

DialogWindow::~DialogWindow() {
  // Only a window that still exists is destroyed; hwnd_ is cleared at WM_NCDESTROY.
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

::plat::WindowProc DialogWindow::MakeProc() {
  // The lambda captures this, so the object must outlive its window. The first message stores the
  // handle and installs the pre-translate filter.
  return [this](HWND h, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
    if (!hwnd_) {
      hwnd_ = h;
      SetPreTranslateFilter(h, [this](MSG& msg) { return PreTranslateMessage(msg); });
    }
    intptr_t r = WindowProc(m, w, l);
    // hwnd_ is cleared at the last message, so the destructor and EndDialog do not use a destroyed
    // handle.
    if (m == WM_NCDESTROY) hwnd_ = HWND{};
    return r;
  };
}

intptr_t DialogWindow::DoModal() {
  // hwnd_ is cleared so that the new dialog's first message records its handle.
  hwnd_ = HWND{};
  // Returns the EndDialog code, or -1 when creation fails or the dialog is destroyed without
  // EndDialog.
  return DialogBoxIndirectParamW(template_, parent_, MakeProc(), 0);
}

bool DialogWindow::Create() {
  hwnd_ = HWND{};
  return static_cast<bool>(CreateDialogIndirectParamW(template_, parent_, MakeProc(), 0));
}

void DialogWindow::EndDialog(intptr_t code) { plat::EndDialog(hwnd_, code); }

intptr_t DialogWindow::Default(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefDlgProcW(hwnd_, message, wParam, lParam);
}

intptr_t DialogWindow::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // 1 asks DefDlgProcW-style default focus on the first tab stop; 0 leaves the focus as
      // OnInitDialog set it.
      return OnInitDialog() ? 1 : 0;
    case WM_COMMAND:
      // IDOK and IDCANCEL go to OnOK and OnCancel and do not reach DefDlgProcW, whose handling
      // would end the dialog.
      if (LOWORD(wParam) == IDOK) {
        OnOK();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return 0;
      }
      return Default(message, wParam, lParam);
    default:
      return Default(message, wParam, lParam);
  }
}

}  // namespace plat
