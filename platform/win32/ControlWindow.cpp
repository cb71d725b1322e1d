#include "platform/win32/ControlWindow.h"
// After windows.h, whose types the common controls header uses.
#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace {

class ControlWindowPeer : public ControlPeer {
 public:
  explicit ControlWindowPeer(HWND window) : window_(window) {}

  std::string GetText() const override {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
  }

  void SetText(const std::string& text) override {
    SetWindowTextW(window_, WideFromUtf8(text).c_str());
  }

 private:
  HWND window_;
};

struct NativeKind {
  const wchar_t* windowClass;
  DWORD style;
  DWORD extendedStyle;
};

NativeKind NativeKindOf(const TControl& control) {
  const DWORD tabStop = control.TabOrder() == TControl::kNoTabStop ? 0 : WS_TABSTOP;
  if (const auto* button = dynamic_cast<const TButton*>(&control)) {
    // BS_NOTIFY reports focus changes, so that the default border can follow the focus.
    const DWORD kind = button->Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    return {L"BUTTON", tabStop | kind | BS_NOTIFY, 0};
  }
  if (const auto* edit = dynamic_cast<const TEdit*>(&control)) {
    const DWORD readOnly = edit->ReadOnly() ? ES_READONLY : 0;
    return {L"EDIT", tabStop | ES_AUTOHSCROLL | readOnly, WS_EX_CLIENTEDGE};
  }
  if (dynamic_cast<const TLabel*>(&control)) return {L"STATIC", SS_LEFT, 0};
  throw std::logic_error("no native window for control " + control.Name());
}

// BS_NOTIFY, which lets the default border follow the focus, also makes a button take a second
// click within the double-click time for a double click: it reports BN_DOUBLECLICKED and is not
// pressed. Handed on as a press, every click clicks.
LRESULT CALLBACK EveryClickPresses(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR) {
  if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, EveryClickPresses, id);
  return DefSubclassProc(window, message, wParam, lParam);
}

// A label takes the size of its text in the window's font.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  HDC context = GetDC(window);
  const HGDIOBJ previous = SelectObject(context, font);
  RECT bounds{};
  DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
            DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  SelectObject(context, previous);
  ReleaseDC(window, context);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace

HWND CreateControlWindow(TControl& control, HWND parent, int id, HFONT font,
                         const DesignScale& scale) {
  const NativeKind kind = NativeKindOf(control);
  const TBounds& bounds = control.Bounds();
  const std::wstring text = WideFromUtf8(control.Text());
  HWND window = CreateWindowExW(
      kind.extendedStyle, kind.windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | kind.style,
      scale.Apply(bounds.Left), scale.Apply(bounds.Top), scale.Apply(bounds.Width),
      scale.Apply(bounds.Height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      GetModuleHandleW(nullptr), nullptr);
  if (!window) throw SystemError("cannot create the window of " + control.Name());
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // The common controls give no reason for a failure.
  if (dynamic_cast<const TButton*>(&control) &&
      !SetWindowSubclass(window, EveryClickPresses, 0, 0)) {
    throw std::runtime_error("cannot take every click on " + control.Name());
  }
  // An edit takes 30,000 characters by default; 0 lifts the limit to what the control can hold.
  if (dynamic_cast<const TEdit*>(&control)) SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
  if (dynamic_cast<const TLabel*>(&control)) {
    const SIZE size = TextSize(window, font, text);
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  }
  control.AttachPeer(std::make_unique<ControlWindowPeer>(window));
  return window;
}
