#include "platform/win32/FormWindow.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/Application.h"
#include "platform/win32/ControlWindow.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace {

constexpr wchar_t kWindowClass[] = L"QuenvarForm";
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send
constexpr int kDesignDpi = 96;
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

int SystemColorIndex(TColor color) {
  return color == TColor::clBtnFace ? COLOR_BTNFACE : COLOR_WINDOW;
}

// Only a launch asking for a minimised, not activated window or a maximised one changes how the
// main form first appears.
int LaunchShowCommand() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if (startup.dwFlags & STARTF_USESHOWWINDOW) {
    if (startup.wShowWindow == SW_SHOWMINNOACTIVE) return SW_SHOWMINNOACTIVE;
    if (startup.wShowWindow == SW_SHOWMAXIMIZED) return SW_SHOWMAXIMIZED;
  }
  return SW_SHOWNORMAL;
}

// The designed client area with the frame around it, except where equal minimum and maximum
// constraints pin the outer size; the client area then gets what the frame leaves. Applied here
// as well as in WM_GETMINMAXINFO, which comes before the window knows its form.
SIZE OuterSize(const FormDesign& design, const DesignScale& scale) {
  RECT outer{0, 0, scale.Apply(design.ClientWidth), scale.Apply(design.ClientHeight)};
  AdjustWindowRectEx(&outer, kFormStyle, FALSE, 0);
  return {design.ConstrainedWidth ? design.ConstrainedWidth : outer.right - outer.left,
          design.ConstrainedHeight ? design.ConstrainedHeight : outer.bottom - outer.top};
}

// Tab-stop controls in tab order first: the dialog manager moves the focus in creation order.
std::vector<TControl*> InTabOrder(const std::vector<TControl*>& controls) {
  std::vector<TControl*> ordered = controls;
  std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
    const auto key = [](const TControl* control) {
      return control->TabOrder() == TControl::kNoTabStop ? INT_MAX : control->TabOrder();
    };
    return key(a) < key(b);
  });
  return ordered;
}

// A window of a class with DLGWINDOWEXTRA whose unhandled messages go to DefDlgProc: the dialog
// manager then gives it Tab order, Enter, Esc, access letters and the default-button border.
class FormWindow : public FormPeer {
 public:
  explicit FormWindow(TForm& form) : form_(form) {
    const FormDesign& design = form.Design();
    const int dpi = ScreenDpi();
    font_ = CreateFormFont(design.Font, MulDiv(design.Font.CharHeight, dpi, kDesignDpi));
    // Scaled once, here, by the text height the font has at this dpi.
    const DesignScale scale = dpi == kDesignDpi
                                  ? DesignScale{}
                                  : DesignScale{TextHeightOf(font_), design.Font.CharHeight};

    const SIZE outer = OuterSize(design, scale);
    window_ = CreateWindowExW(0, WindowClass(), WideFromUtf8(design.Caption).c_str(), kFormStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) {
      const auto error = SystemError("cannot create the window " + design.Name);
      DeleteObject(font_);
      throw error;
    }

    try {
      CreateControls(scale);
    } catch (...) {
      Destroy();
      throw;
    }
    SetDefaultButton(defaultId_);
  }

  ~FormWindow() override { Destroy(); }

  void Show() override {
    ShowWindow(window_, shown_ ? SW_SHOW : LaunchShowCommand());
    shown_ = true;
  }

  void Close() override {
    if (&form_ == Application().MainForm()) {
      Application().Terminate();  // the window stays on screen until the forms are freed
    } else {
      ShowWindow(window_, SW_HIDE);
    }
  }

  HWND Handle() const { return window_; }

 private:
  struct ControlId {
    TControl* control;
    int id;
  };

  void CreateControls(const DesignScale& scale) {
    const std::vector<TControl*> ordered = InTabOrder(form_.Controls());
    for (std::size_t index = 0; index < ordered.size(); ++index) {
      TControl& control = *ordered[index];
      const int id = kFirstControlId + static_cast<int>(index);
      controlIds_.push_back({&control, id});
      CreateControlWindow(control, window_, id, font_, scale);
      const auto* button = dynamic_cast<const TButton*>(&control);
      if (button && button->Default()) defaultId_ = id;
    }
  }

  void Destroy() {
    // Messages sent while the window is destroyed must not reach this object or the controls,
    // which may be gone already.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    DeleteObject(font_);
  }

  static int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
  }

  static HFONT CreateFormFont(const TFontDesign& design, int charHeight) {
    // A negative height asks for the character height, leading excluded.
    return CreateFontW(-charHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       static_cast<DWORD>(design.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       WideFromUtf8(design.Name).c_str());
  }

  // The character height, so that a substitute face with more leading scales like the design.
  static int TextHeightOf(HFONT font) {
    HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight - metrics.tmInternalLeading;
  }

  static const wchar_t* WindowClass() {
    static const ATOM registered = [] {
      const HINSTANCE instance = GetModuleHandleW(nullptr);
      WNDCLASSEXW description{};
      description.cbSize = sizeof description;
      description.lpfnWndProc = WindowProc;
      description.cbWndExtra = DLGWINDOWEXTRA;
      description.hInstance = instance;
      description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      description.hIcon = static_cast<HICON>(
          LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                     GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
      description.hIconSm = static_cast<HICON>(
          LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                     GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
      description.lpszClassName = kWindowClass;
      return RegisterClassExW(&description);
    }();
    if (!registered) throw SystemError("cannot register the form window class");
    return kWindowClass;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      LRESULT result = 0;
      if (self->HandleMessage(message, wParam, lParam, result)) return result;
    }
    return DefDlgProcW(window, message, wParam, lParam);
  }

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
      case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
      case WM_CLOSE:
        // DefDlgProc would turn the close box into Esc.
        Application().Guard([this] { form_.Close(); });
        return true;
      case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return true;
      case WM_CTLCOLORDLG:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
        result = OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        return true;
      default:
        return false;
    }
  }

  void OnCommand(int id, int code) {
    TControl* control = ControlWithId(id);
    if (dynamic_cast<TEdit*>(control)) {
      if (code == EN_SETFOCUS) SetDefaultButton(defaultId_);
      return;
    }
    if (code == BN_SETFOCUS && dynamic_cast<TButton*>(control)) {
      SetDefaultButton(id);
      return;
    }
    if (code != BN_CLICKED) return;
    // The dialog keys send IDOK for Enter when no default is set, and IDCANCEL for Esc.
    TButton* button = id == IDOK       ? form_.DefaultButton()
                      : id == IDCANCEL ? form_.CancelButton()
                                       : dynamic_cast<TButton*>(control);
    if (button) Application().Guard([button] { button->Click(); });
  }

  // The button that Enter clicks wears the heavier border: the focused one, else the default.
  void SetDefaultButton(int id) {
    if (id) SendMessageW(window_, DM_SETDEFID, static_cast<WPARAM>(id), 0);
  }

  void OnGetMinMaxInfo(MINMAXINFO& limits) const {
    const FormDesign& design = form_.Design();
    // Maximised keeps the size too.
    for (POINT* limit : {&limits.ptMinTrackSize, &limits.ptMaxTrackSize, &limits.ptMaxSize}) {
      if (design.ConstrainedWidth) limit->x = design.ConstrainedWidth;
      if (design.ConstrainedHeight) limit->y = design.ConstrainedHeight;
    }
  }

  LRESULT OnControlColor(HDC context, HWND child) const {
    TColor color = form_.Design().Color;
    if (const auto* edit = dynamic_cast<const TEdit*>(ControlWithWindow(child))) {
      color = edit->Color();
    }
    const int index = SystemColorIndex(color);
    SetBkColor(context, GetSysColor(index));
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(index));
  }

  TControl* ControlWithId(int id) const {
    for (const ControlId& entry : controlIds_) {
      if (entry.id == id) return entry.control;
    }
    return nullptr;
  }

  TControl* ControlWithWindow(HWND child) const {
    return child == window_ ? nullptr : ControlWithId(GetDlgCtrlID(child));
  }

  TForm& form_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<ControlId> controlIds_;
  int defaultId_ = 0;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<FormWindow>(form); }

HWND NativeWindowOf(const TForm* form) {
  const auto* window = form ? dynamic_cast<const FormWindow*>(form->Peer()) : nullptr;
  return window ? window->Handle() : nullptr;
}
