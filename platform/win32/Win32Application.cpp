#include "platform/win32/Win32.h"
// After windows.h, whose types the common controls header uses.
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/Application.h"
#include "platform/TextRules.h"
#include "platform/win32/FormWindow.h"
#include "platform/win32/GlobalHotKeys.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemInput.h"

namespace {

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

bool IsKeyDown(const MSG& message) {
  return message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
}

// The window takes Enter and Esc only alone. With Shift or Ctrl held they do nothing: the dialog
// manager would press a button, and an edit would hand Enter on to the default button.
bool IsModifiedEnterOrEscape(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE) return false;
  return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
}

// What the program writes on one of its standard streams, kept in a pipe of its own when it was
// started with nowhere to write, for a box to show.
class CapturedStream {
 public:
  // 64 KiB: far more than the usage, so that a write never waits for a reader.
  void Capture(FILE* stream) {
    HANDLE write = nullptr;
    if (!CreatePipe(&read_, &write, nullptr, 1 << 16)) return;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY);
    const int target = stream == stdout ? 1 : 2;
    const bool moved = fd >= 0 && _dup2(fd, target) == 0;
    if (fd >= 0) _close(fd);
    if (!moved) {
      if (fd < 0) CloseHandle(write);
      CloseHandle(read_);
      return;
    }
    // Started without the handle, the stream has no descriptor at all (-2), and freopen refuses
    // it: msvcrt's FILE is open to the program, so the stream is given the one just made.
    if (_fileno(stream) < 0) stream->_file = target;
    stream_ = stream;
  }

  // What was written so far.
  std::string Take() {
    if (!stream_) return {};
    std::fflush(stream_);
    DWORD available = 0;
    if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
      return {};
    }
    std::string text(available, '\0');
    DWORD read = 0;
    ReadFile(read_, text.data(), available, &read, nullptr);
    text.resize(read);
    return text;
  }

  // From now on the stream writes nowhere, as it did before.
  void Discard() {
    if (!stream_) return;
    std::freopen("NUL", "w", stream_);
    CloseHandle(read_);
    stream_ = nullptr;
  }

 private:
  FILE* stream_ = nullptr;
  HANDLE read_ = nullptr;
};

// Built for the windows subsystem, the program starts with no console: typed in a command
// prompt, `Quenvar.exe --help` would print nowhere. Until the window opens, output and errors go
// to the prompt's console where no handle was given; a pipe or a file, as a script gives, is kept.
// Started with no console at all (from Explorer or a shortcut), what the command line answers is
// shown in a box as the program ends. The window lets the console go: its Ctrl+C and its close
// box end every program attached to it.
class ParentConsole {
 public:
  ParentConsole() {
    const bool noOutput = Missing(STD_OUTPUT_HANDLE);
    const bool noError = Missing(STD_ERROR_HANDLE);
    if (!(noOutput || noError)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
      if (noOutput) output_.Capture(stdout);
      if (noError) errors_.Capture(stderr);
      return;
    }
    attached_ = true;
    if (noOutput) std::freopen("CONOUT$", "w", stdout);
    if (noError) std::freopen("CONOUT$", "w", stderr);
  }

  // Ending without a window: what it said, in a box (an error, when it wrote one).
  ~ParentConsole() {
    const std::string errors = errors_.Take();
    const std::string output = output_.Take();
    if (errors.empty() && output.empty()) return;
    const std::wstring title = WideFromUtf8(ApplicationTitleFor(ProgramPath()));
    MessageBoxW(nullptr, WideFromUtf8(errors.empty() ? output : errors).c_str(), title.c_str(),
                errors.empty() ? MB_ICONINFORMATION | MB_OK : MB_ICONERROR | MB_OK);
  }

  void Release() {
    if (attached_) FreeConsole();
    attached_ = false;
    output_.Discard();
    errors_.Discard();
  }

 private:
  static bool Missing(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  }

  bool attached_ = false;
  CapturedStream output_;
  CapturedStream errors_;
};

// Before main, which may print at once.
ParentConsole parentConsole;

// A box over the window: while it is open, a start from outside the window is refused and a stop
// still acts.
void ShowBox(HWND owner, const std::string& text, const std::string& title, UINT type) {
  const TApplication::BoxOpen open;
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), type | MB_OK);
}

}  // namespace

// The windows carry their own state; the application needs nothing native of its own.
struct TApplication::Backend {
  std::vector<std::string> warnings;  // shown once the window is
  HWND window = nullptr;
  // Registered to the window that shows, and given back before it goes.
  std::optional<GlobalHotKeys> globalKeys;

  void TakeGlobalKeys(const std::vector<GlobalKey>& keys, const std::string& title) {
    globalKeys.emplace(window, keys);
    if (!globalKeys->Refusals().empty()) {
      ShowBox(window, globalKeys->Refusals(), title, MB_ICONWARNING);
    }
  }
};

TApplication::TApplication()
    : backend_(std::make_unique<Backend>()), title_(ApplicationTitleFor(ProgramPath())) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  parentConsole.Release();
  // Themed controls from version 6, which the manifest asks for.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (!input_) input_ = CreateSystemInput();
}

void TApplication::Run() {
  // However the loop ends, the form goes first, and with it its timer: no tick may come after the
  // close, nor during the box that shows a failure.
  struct FreeMainForm {
    std::unique_ptr<TForm>& form;
    ~FreeMainForm() { form.reset(); }
  } freeMainForm{mainForm_};
  if (TForm* form = MainForm()) form->Show();
  HWND dialog = NativeWindowOf(MainForm());
  backend_->window = dialog;
  struct GiveBackKeys {
    std::optional<GlobalHotKeys>& keys;
    ~GiveBackKeys() { keys.reset(); }
  } giveBackKeys{backend_->globalKeys};
  if (GlobalKeysRequested() && dialog) backend_->TakeGlobalKeys(GlobalKeysInForce(), title_);
  for (const std::string& warning : backend_->warnings) {
    ShowBox(dialog, warning, title_, MB_ICONWARNING);
  }
  backend_->warnings.clear();
  StartRunIfAsked();
  MSG message;
  while (!terminated_) {
    const BOOL taken = GetMessageW(&message, nullptr, 0, 0);
    if (taken == -1) throw SystemError("cannot take the next message");
    if (!taken || terminated_) break;  // nothing is handled after the close, a tick least of all
    if (IsKeyDown(message)) {
      // A key whose handler raised goes no further, like one it handled.
      bool consumed = true;
      Guard([&] {
        consumed = OfferShortCut({.CharCode = static_cast<std::uint16_t>(message.wParam)});
      });
      if (consumed) continue;
    }
    if (IsModifiedEnterOrEscape(message)) continue;
    if (dialog && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::RetakeGlobalKeys() {
  backend_->globalKeys.reset();
  if (GlobalKeysRequested() && backend_->window) {
    backend_->TakeGlobalKeys(GlobalKeysInForce(), title_);
  }
}

void TApplication::Warn(const std::string& sentence) {
  std::fprintf(stderr, "%s: %s\n", title_.c_str(), sentence.c_str());
  backend_->warnings.push_back(sentence);
}

void TApplication::ShowException(const std::exception& error) {
  ShowBox(NativeWindowOf(MainForm()), ErrorBoxText(error.what()), title_, MB_ICONERROR);
}

void TApplication::ShowFatalError(const std::exception& error) {
  std::fprintf(stderr, "%s: %s\n", title_.c_str(), error.what());
  MessageBoxW(nullptr, WideFromUtf8(ErrorBoxText(error.what())).c_str(),
              WideFromUtf8(title_).c_str(), MB_ICONERROR | MB_OK);
}
