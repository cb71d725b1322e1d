// The main window as the Win32 backend builds it, in this process, under wine on an X display.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/Win32.h"
// After windows.h, whose types the accessibility header uses.
#include <oleacc.h>

#include "platform/Application.h"
#include "platform/RunControl.h"
#include "platform/win32/FormWindow.h"
#include "platform/win32/WideText.h"
#include "tests/win32/Win32TestSupport.h"
#include "ui/Main.h"

namespace {

// No test here lets a tick come, so nothing is ever clicked.
class NoInput : public SystemInput {
 public:
  void PressButton(MouseButton) override {}
  void ReleaseButton(MouseButton) override {}
  void Hold(std::uint32_t) override {}
};

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// A caption as it is drawn: each access-letter mark "&" left out.
std::wstring Shown(const std::wstring& text) {
  std::wstring shown;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == L'&') ++index;
    if (index < text.size()) shown += text[index];
  }
  return shown;
}

RECT RectInParent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

class Win32MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form.Show();
    window = NativeWindowOf(&form);
    ASSERT_NE(window, nullptr);
  }

  std::vector<HWND> ChildrenInZOrder() const {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      children.push_back(child);
    }
    return children;
  }

  // The control of a class showing a text; an edit keeps its text to itself, so FindWindowEx
  // would not find it.
  HWND Child(const wchar_t* windowClass, const wchar_t* text) const {
    for (HWND child : ChildrenInZOrder()) {
      if (ClassOf(child) == windowClass && TextOf(child) == text) return child;
    }
    ADD_FAILURE() << "no control shows " << Utf8FromWide(text);
    return nullptr;
  }

  NoInput input;
  TfrmMain form{input};
  HWND window = nullptr;
};

// Windows' accessibility names an edit after the static text just before it in z-order; the
// dialog manager moves the focus in that order too, past the labels.
TEST_F(Win32MainWindow, EachLabelComesJustBeforeItsFieldAndTabKeepsTheDesignOrder) {
  std::vector<std::pair<std::wstring, std::wstring>> zOrder;
  for (HWND child : ChildrenInZOrder()) zOrder.emplace_back(ClassOf(child), TextOf(child));
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"Button", L"開始(&S)"}, {L"Button", L"停止(&P)"},
      {L"Button", L"終了(&X)"}, {L"Static", L"クリック間隔"},
      {L"Edit", L"2000"},       {L"Static", L"カウント"},
      {L"Edit", L"0"}};
  EXPECT_EQ(zOrder, expected);

  std::vector<std::wstring> tabOrder;
  HWND start = Child(L"Button", L"開始(&S)");
  HWND focus = start;
  do {
    tabOrder.push_back(TextOf(focus));
    focus = GetNextDlgTabItem(window, focus, FALSE);
  } while (focus && focus != start && tabOrder.size() <= zOrder.size());
  EXPECT_EQ(tabOrder,
            (std::vector<std::wstring>{L"開始(&S)", L"停止(&P)", L"終了(&X)", L"2000", L"0"}));
}

TEST_F(Win32MainWindow, AccessibilityNamesTheFieldsAfterTheirLabelsAndTheButtonsByCaption) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const std::vector<std::pair<HWND, std::wstring>> names = {
      {Child(L"Edit", L"2000"), L"クリック間隔"},
      {Child(L"Edit", L"0"), L"カウント"},
      {Child(L"Button", L"開始(&S)"), L"開始(S)"},
  };
  for (const auto& [control, name] : names) {
    IAccessible* accessible = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&accessible)),
              S_OK);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR given = nullptr;
    accessible->get_accName(self, &given);
    EXPECT_EQ(std::wstring(given ? given : L"(none)"), name) << "control " << Utf8FromWide(name);
    SysFreeString(given);
    accessible->Release();
  }
  CoUninitialize();
}

// With no "ＭＳ Ｐゴシック", the font mapper matched the Japanese character set to a face without
// Latin letters: the buttons read 開始□□□, and the wider labels ran into their fields.
TEST_F(Win32MainWindow, EveryTextHasItsGlyphsInTheWindowFontAndEachLabelEndsBeforeItsField) {
  for (HWND child : ChildrenInZOrder()) {
    const std::wstring text = Shown(TextOf(child));
    HDC context = GetDC(child);
    const HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(context, LF_FACESIZE, face);
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(context, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(context, previous);
    ReleaseDC(child, context);
    std::wstring missing;
    for (std::size_t index = 0; index < text.size(); ++index) {
      if (glyphs[index] == 0xFFFF) missing += text[index];
    }
    EXPECT_EQ(missing, L"") << Utf8FromWide(text) << " in " << Utf8FromWide(face);
  }
  const std::pair<const wchar_t*, const wchar_t*> labelled[] = {{L"クリック間隔", L"2000"},
                                                                {L"カウント", L"0"}};
  for (const auto& [label, field] : labelled) {
    EXPECT_LE(RectInParent(Child(L"Static", label)).right, RectInParent(Child(L"Edit", field)).left)
        << Utf8FromWide(label);
  }
}

// The button clicks on each release over it, as a single click does, however quickly one click
// follows another: a second click within the double-click time comes as WM_LBUTTONDBLCLK.
TEST_F(Win32MainWindow, EveryClickOnAButtonRunsItsCommandOnceOnReleaseOverIt) {
  const LPARAM inside = MAKELPARAM(4, 4);
  const LPARAM outside = MAKELPARAM(400, 4);
  struct Sequence {
    const char* name;
    std::vector<std::pair<UINT, LPARAM>> messages;
    int clicks;
  };
  const Sequence sequences[] = {
      {"single click", {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, inside}}, 1},
      {"double click",
       {{WM_LBUTTONDOWN, inside},
        {WM_LBUTTONUP, inside},
        {WM_LBUTTONDBLCLK, inside},
        {WM_LBUTTONUP, inside}},
       2},
      {"double click, second released off the button",
       {{WM_LBUTTONDOWN, inside},
        {WM_LBUTTONUP, inside},
        {WM_LBUTTONDBLCLK, inside},
        {WM_LBUTTONUP, outside}},
       1},
  };
  const std::pair<TButton*, const wchar_t*> buttons[] = {
      {&form.btnStart, L"開始(&S)"}, {&form.btnStop, L"停止(&P)"}, {&form.btnExit, L"終了(&X)"}};
  for (const auto& [button, caption] : buttons) {
    HWND control = Child(L"Button", caption);
    int clicks = 0;
    button->OnClick = [&clicks](TObject*) { ++clicks; };
    for (const Sequence& sequence : sequences) {
      clicks = 0;
      for (const auto& [message, point] : sequence.messages) {
        SendMessageW(control, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, point);
      }
      EXPECT_EQ(clicks, sequence.clicks) << button->Name() << ", " << sequence.name;
    }
  }
}

// A command from a second Quenvar.exe is answered before it runs: the error box it raises holds
// this window only, and the sender learns at once that a copy acted, rather than giving up on it.
TEST_F(Win32MainWindow, ARunCommandIsAnsweredBeforeTheErrorBoxItRaisesIsClosed) {
  bool ran = false;
  Application().OnRunCommand = [&ran](RunCommand) {
    ran = true;
    throw std::runtime_error("The run cannot start");
  };
  std::atomic<int> acted = -1;
  std::atomic<bool> boxClosed = false;
  std::atomic<bool> done = false;
  std::thread sender([&] {
    acted = SendToRunningCopies(RunCommand::Start);
    // Then the error box, closed as its OK button would.
    const std::wstring title = WideFromUtf8(Application().Title());
    for (int look = 0; look < 1000 && !boxClosed; ++look) {
      if (HWND box = FindWindowW(L"#32770", title.c_str())) {
        boxClosed = PostMessageW(box, WM_COMMAND, IDOK, 0) != FALSE;
      } else {
        Sleep(10);
      }
    }
    done = true;
  });
  // The program's loop, until the sender is done: the command comes in here.
  while (!done) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  sender.join();
  Application().OnRunCommand = nullptr;
  EXPECT_TRUE(ran);
  EXPECT_TRUE(boxClosed) << "no error box was shown";
  EXPECT_EQ(acted, 1) << "the sender was held until the box closed and took the copy for hung";
}

// A window the system refuses ends the start-up with the system's own reason, naming the window,
// and leaves nothing behind.
TEST(Win32MainWindowFailure, ARefusedWindowRaisesTheSystemsReasonAndLeavesNoWindow) {
  const std::pair<const wchar_t*, std::string> refusals[] = {
      {L"QuenvarForm", "cannot create the window of frmMain: "},
      {L"Edit", "cannot create the window of edtClick: "},
  };
  for (const auto& [windowClass, doing] : refusals) {
    NoInput input;
    TfrmMain form(input);
    const RefusedWindows refused(windowClass, ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_TRUE(refused.Hooked());
    try {
      form.Show();
      ADD_FAILURE() << "shown without its " << Utf8FromWide(windowClass) << " window";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), doing + Utf8FromWide(SystemReason(ERROR_NOT_ENOUGH_MEMORY)));
    }
    EXPECT_EQ(FindWindowW(L"QuenvarForm", nullptr), nullptr) << Utf8FromWide(windowClass);
  }
}

// The failure leaves the loop for the program's entry, which shows it; the form, and with it its
// timer, is gone before that box, so no tick comes while it is shown.
TEST(Win32MainWindowFailure, AFailureInRunReachesTheEntryWithTheFormFreed) {
  Application().UseInput(std::make_unique<NoInput>());
  Application().CreateForm(frmMain);
  const RefusedWindows refused(L"QuenvarForm", ERROR_NOT_ENOUGH_MEMORY);
  ASSERT_TRUE(refused.Hooked());
  EXPECT_THROW(Application().Run(), std::runtime_error);
  EXPECT_EQ(Application().MainForm(), nullptr);
}

}  // namespace
