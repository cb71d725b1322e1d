#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/RunControl.h"
#include "platform/Settings.h"
#include "platform/SystemInput.h"

// A key-down as the shortcut hook sees it: its virtual-key code.
struct TWMKey {
  std::uint16_t CharCode = 0;
};

// The Windows virtual-key codes the shortcut hook reads, which every backend reports.
enum VirtualKey : std::uint16_t {
  vkF1 = 0x70,
  vkF10 = 0x79,
  vkF11 = 0x7A,
  vkF12 = 0x7B,
};

using TShortCutEvent = std::function<void(const TWMKey& Msg, bool& Handled)>;
using TRunCommandEvent = std::function<void(RunCommand command)>;
using TRunStateEvent = std::function<void(const RunState& state)>;
using TClickOptionsEvent = std::function<void(const ClickOptions& options)>;

// The one item of the main window's context menu (and, on Windows, of its system menu).
inline constexpr const char* kSettingsMenuItem = "クリックの設定(&O)...";

// The backend's settings dialog: shows `settings`, and on OK stores what the user chose in it and
// returns true.
bool RunSettingsDialog(Settings& settings);

// The program's frame: the platform's start-up, the forms, the message loop and the error box.
class TApplication : public TObject {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the platform and picks how to click in this session, unless an input was given with
  // UseInput. Throws std::runtime_error, saying why, when the program cannot work here.
  void Initialize();
  void UseInput(std::unique_ptr<SystemInput> input);
  // The input Initialize picked or UseInput gave.
  SystemInput& Input();

  // Builds the main form, the program's one window. Its creation handler runs before it is shown.
  template <class TFormClass>
  void CreateForm(TFormClass*& reference) {
    auto form = std::make_unique<TFormClass>(Input());
    reference = form.get();
    SetMainForm(std::move(form));
  }
  TForm* MainForm() const { return mainForm_.get(); }

  // Shows the main form and runs the message loop until it closes; then frees the form. Throws
  // std::runtime_error, saying why, when the loop ended because the input could no longer click
  // (the desktop ended the portal's session), so that it is reported as a failed start is.
  void Run();
  // Ends the message loop; no further tick or key is handled.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Offered every key-down taken from the queue, before any control sees it.
  TShortCutEvent OnShortCut;
  // True when the key was consumed.
  bool OfferShortCut(const TWMKey& key);

  // Set by the main form: a command from outside the window, run as its buttons would.
  TRunCommandEvent OnRunCommand;
  // RunCommandRefusal's sentence for a start while a box is open, which the Windows sender says
  // for the copy that refused.
  static constexpr const char* kStartRefusedWhileBoxOpen =
      "Quenvar starts no run while one of its boxes is open: close it first.";
  // Why a command from outside the window cannot run now, in one sentence, or "" when it can.
  // Stop is always heard, since a run goes on clicking under any box; Start, and Toggle where it
  // would start, wait until the program's boxes are closed.
  std::string RunCommandRefusal(RunCommand command) const;
  // Runs a command from outside the window, showing what it raises in the error box. False, doing
  // nothing, when RunCommandRefusal gives a reason.
  bool PerformRunCommand(RunCommand command);

  // Held while one of the program's boxes is open (a message, the settings dialog), by whatever
  // shows it.
  class BoxOpen {
   public:
    BoxOpen();
    ~BoxOpen();
    BoxOpen(const BoxOpen&) = delete;
    BoxOpen& operator=(const BoxOpen&) = delete;
  };
  // The main form tells of every start, stop and click; the backend shows it outside the window.
  void PublishRunState(const RunState& state);
  const RunState& CurrentRunState() const { return runState_; }
  TRunStateEvent OnRunStateChanged;

  // The click options of the next run: the saved settings', then the command line's; the
  // settings dialog and the session bus change them. OnOptionsChanged (the main form's) and
  // OnOptionsPublished (the backend's, for whatever shows them outside the window) hear of every
  // change.
  const ClickOptions& Options() const { return settings_.Click; }
  void SetOptions(const ClickOptions& options);
  TClickOptionsEvent OnOptionsChanged;
  TClickOptionsEvent OnOptionsPublished;
  // The settings start-up read: whether to take keys from any window as well as the options.
  void UseSettings(const Settings& settings);
  // The settings dialog, modal over the main form: OK saves what it shows and applies it; a save
  // that fails is said in the error box and changes nothing. Nothing opens once the loop has ended.
  void EditSettings();

  // Starts a run as soon as the window shows and the program can click (`--start --open`).
  void StartRunOnOpen() { startRunOnOpen_ = true; }
  // Called by the backend when either comes true; the run starts once both have.
  void StartRunIfAsked();

  // Asks, as the window opens, for keys that start and stop a run while another window has the
  // focus, the desktop's own way (--global-keys).
  void RequestGlobalKeys() { settings_.GlobalKeys = true; }
  bool GlobalKeysRequested() const { return settings_.GlobalKeys; }
  // The keys asked for: the settings' Start and Stop keys, or their one toggle.
  std::vector<GlobalKey> GlobalKeysInForce() const { return GlobalKeysFor(settings_.Keys); }

  // The program file's name: the taskbar entry and the error box's caption.
  const std::string& Title() const { return title_; }

  // A sentence the user must read that stops nothing (a damaged settings file): on stderr, and in
  // a warning box over the window once it shows.
  void Warn(const std::string& sentence);

  // The error box for an error raised in a handler; the loop goes on afterwards.
  void ShowException(const std::exception& error);
  // Runs a handler called by the platform, showing whatever it raises in the error box, so that
  // no exception crosses a native event boundary.
  void Guard(const std::function<void()>& handler);
  // For a start-up failure: says why on stderr, and in an error box where a window can be shown.
  void ShowFatalError(const std::exception& error);

 private:
  void SetMainForm(std::unique_ptr<TForm> form);
  // The backend's: gives back the keys from any window it holds, then, when they are asked for,
  // takes those now in force.
  void RetakeGlobalKeys();

  struct Backend;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<SystemInput> input_;
  std::unique_ptr<TForm> mainForm_;
  std::string title_;
  bool terminated_ = false;
  RunState runState_;
  Settings settings_;
  bool startRunOnOpen_ = false;
  int boxesOpen_ = 0;
};

TApplication& Application();
