#include "platform/win32/FormWindow.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/FontChoice.h"
#include "platform/win32/ControlWindow.h"
#include "platform/win32/GlobalHotKeys.h"
#include "platform/win32/OwnedWindow.h"
#include "platform/win32/RunCommandMessage.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send
constexpr int kDesignDpi = 96;
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The settings item's command, in the context menu and the system menu: below the system's own
// commands (0xF000 and up), with the four low bits clear, which the system uses.
constexpr UINT kSettingsCommand = 0x0010;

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

// The dialog manager moves the focus in creation order, skipping the labels, which are no tab
// stops; Windows' accessibility names an edit after the static text just before it. So: the tab
// stops in tab order, each label just before the control it captions, any other label last.
std::vector<TControl*> CreationOrder(const std::vector<TControl*>& controls) {
  std::vector<TControl*> tabStops;
  std::copy_if(controls.begin(), controls.end(), std::back_inserter(tabStops),
               [](const TControl* control) { return control->TabOrder() != TControl::kNoTabStop; });
  std::stable_sort(tabStops.begin(), tabStops.end(), [](const TControl* a, const TControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  std::vector<TControl*> ordered;
  for (TControl* tabStop : tabStops) {
    for (TControl* control : controls) {
      const auto* label = dynamic_cast<const TLabel*>(control);
      if (label && label->FocusControl() == tabStop) ordered.push_back(control);
    }
    ordered.push_back(tabStop);
  }
  for (TControl* control : controls) {
    if (std::find(ordered.begin(), ordered.end(), control) == ordered.end()) {
      ordered.push_back(control);
    }
  }
  return ordered;
}

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM faces) {
  reinterpret_cast<std::vector<std::string>*>(faces)->push_back(Utf8FromWide(font->lfFaceName));
  return TRUE;
}

// The faces installed for a character set, by the names this system gives them.
std::vector<std::string> InstalledFaces(int charset) {
  LOGFONTW query{};
  query.lfCharSet = static_cast<BYTE>(charset);
  std::vector<std::string> faces;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &query, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
  ReleaseDC(nullptr, screen);
  return faces;
}

// The design's face at the design's character height for this dpi, or the nearest installed
// Japanese face. A face that is not installed would leave the choice to the font mapper, which
// matches the character set first and may take a face without Latin letters. With none of them,
// the system's message font: its own face and character set, the design's height.
HFONT CreateWindowFont(const TFontDesign& design, int charHeight) {
  LOGFONTW font{};
  if (const std::optional<std::string> face =
          WindowFaceFor(design.Name, InstalledFaces(design.Charset))) {
    font.lfCharSet = static_cast<BYTE>(design.Charset);
    const std::wstring name = WideFromUtf8(*face);
    name.copy(font.lfFaceName, LF_FACESIZE - 1);
  } else {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      throw SystemError("cannot read the system's message font");
    }
    font = metrics.lfMessageFont;
    font.lfWidth = 0;
  }
  // A negative height asks for the character height, leading excluded.
  font.lfHeight = -charHeight;
  font.lfWeight = FW_NORMAL;
  const HFONT created = CreateFontIndirectW(&font);
  // GDI gives no reason for a failure.
  if (!created) {
    throw std::runtime_error("cannot create the window font " + Utf8FromWide(font.lfFaceName));
  }
  return created;
}

// A window of a class with DLGWINDOWEXTRA whose unhandled messages go to DefDlgProc: the dialog
// manager then gives it Tab order, Enter, Esc, access letters and the default-button border.
class FormWindow : public FormPeer {
 public:
  explicit FormWindow(TForm& form) : form_(form) {
    const FormDesign& design = form.Design();
    const int dpi = ScreenDpi();
    font_ = CreateWindowFont(design.Font, MulDiv(design.Font.CharHeight, dpi, kDesignDpi));
    try {
      // Scaled once, here, by the text height the font has at this dpi.
      const DesignScale scale = dpi == kDesignDpi
                                    ? DesignScale{}
                                    : DesignScale{TextHeightOf(font_), design.Font.CharHeight};
      const SIZE outer = OuterSize(design, scale);
      window_ =
          WindowClass().Create(this, design.Name.c_str(), WideFromUtf8(design.Caption).c_str(),
                               kFormStyle, outer.cx, outer.cy, nullptr);
      CreateControls(scale);
    } catch (...) {
      Destroy();
      throw;
    }
    SetDefaultButton(defaultId_);
    HMENU systemMenu = GetSystemMenu(window_, FALSE);
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, kSettingsCommand, WideFromUtf8(kSettingsMenuItem).c_str());
  }

  ~FormWindow() override { Destroy(); }

  // Shown once, when the loop starts.
  void Show() override { ShowWindow(window_, LaunchShowCommand()); }

  // The one form is the main form: closing it ends the program. The window stays on screen until
  // the form is freed.
  void Close() override { Application().Terminate(); }

  void SetCaption(const std::string& caption) override {
    SetWindowTextW(window_, WideFromUtf8(caption).c_str());
  }

  HWND Handle() const { return window_; }
  HFONT Font() const { return font_; }

 private:
  struct ControlId {
    TControl* control;
    int id;
  };

  void CreateControls(const DesignScale& scale) {
    const std::vector<TControl*> ordered = CreationOrder(form_.Controls());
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
    if (window_) DestroyOwnedWindow(window_);
    DeleteObject(font_);
  }

  static int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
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

  static const OwnedWindowClass& WindowClass() {
    static const OwnedWindowClass windowClass = [] {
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
      description.lpszClassName = kFormWindowClass;
      return OwnedWindowClass(description);
    }();
    return windowClass;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* self = OwnerOf<FormWindow>(window, message, lParam)) {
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
      case WM_CONTEXTMENU:
        OnContextMenu(lParam);
        return true;
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != kSettingsCommand) return false;
        EditSettings();
        return true;
      case WM_HOTKEY:
        if (const auto command = GlobalHotKeys::CommandOf(wParam)) {
          Application().PerformRunCommand(*command);
        }
        return true;
      default:
        if (!IsRunCommandMessage(message)) return false;
        result = AnswerRunCommand(wParam);
        return true;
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

  // The pointer's right button on the window's free area or a button, or the menu key where no
  // field takes it; Shift+F10 never comes here: it starts a run, as F10 does.
  void OnContextMenu(LPARAM where) {
    POINT at{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    if (where == -1) {
      // From the keyboard: at the window's client area's top left corner.
      at = {0, 0};
      ClientToScreen(window_, &at);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kSettingsCommand, WideFromUtf8(kSettingsMenuItem).c_str());
    const BOOL chosen =
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, window_, nullptr);
    DestroyMenu(menu);
    if (static_cast<UINT>(chosen) == kSettingsCommand) EditSettings();
  }

  static void EditSettings() {
    Application().Guard([] { Application().EditSettings(); });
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
};

}  // namespace

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<FormWindow>(form); }

HWND NativeWindowOf(const TForm* form) {
  const auto* window = form ? dynamic_cast<const FormWindow*>(form->Peer()) : nullptr;
  return window ? window->Handle() : nullptr;
}

HFONT NativeFontOf(const TForm* form) {
  const auto* window = form ? dynamic_cast<const FormWindow*>(form->Peer()) : nullptr;
  return window ? window->Font() : nullptr;
}
