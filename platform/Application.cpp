#include "platform/Application.h"

#include "platform/SettingsStore.h"

#include <stdexcept>
#include <utility>

void TApplication::UseInput(std::unique_ptr<SystemInput> input) { input_ = std::move(input); }

SystemInput& TApplication::Input() {
  if (!input_) throw std::logic_error("No input to click with: Initialize the application first.");
  return *input_;
}

void TApplication::SetMainForm(std::unique_ptr<TForm> form) {
  mainForm_ = std::move(form);
  mainForm_->DoCreate();
}

bool TApplication::OfferShortCut(const TWMKey& key) {
  bool handled = false;
  if (OnShortCut) OnShortCut(key, handled);
  return handled;
}

std::string TApplication::RunCommandRefusal(RunCommand command) const {
  if (!OnRunCommand || terminated_) return "Quenvar is closing.";
  const bool starts =
      command == RunCommand::Start || (command == RunCommand::Toggle && !runState_.Active);
  if (starts && boxesOpen_ > 0) {
    return kStartRefusedWhileBoxOpen;
  }
  return "";
}

TApplication::BoxOpen::BoxOpen() { ++Application().boxesOpen_; }

TApplication::BoxOpen::~BoxOpen() { --Application().boxesOpen_; }

bool TApplication::PerformRunCommand(RunCommand command) {
  if (!RunCommandRefusal(command).empty()) return false;
  Guard([&] { OnRunCommand(command); });
  return true;
}

void TApplication::StartRunIfAsked() {
  if (startRunOnOpen_ && PerformRunCommand(RunCommand::Start)) startRunOnOpen_ = false;
}

void TApplication::PublishRunState(const RunState& state) {
  if (state == runState_) return;
  runState_ = state;
  if (OnRunStateChanged) OnRunStateChanged(state);
}

void TApplication::SetOptions(const ClickOptions& options) {
  if (options == settings_.Click) return;
  settings_.Click = options;
  if (OnOptionsChanged) OnOptionsChanged(options);
  if (OnOptionsPublished) OnOptionsPublished(options);
}

void TApplication::UseSettings(const Settings& settings) {
  settings_.GlobalKeys = settings.GlobalKeys;
  settings_.Keys = settings.Keys;
  SetOptions(settings.Click);
}

void TApplication::EditSettings() {
  if (terminated_ || !mainForm_) return;
  Settings edited = settings_;
  {
    const BoxOpen open;
    if (!RunSettingsDialog(edited)) return;
  }
  Guard([&] {
    SaveSettings(edited);
    const bool keysChanged =
        edited.GlobalKeys != settings_.GlobalKeys || edited.Keys != settings_.Keys;
    UseSettings(edited);
    if (keysChanged) RetakeGlobalKeys();
  });
}

void TApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

TApplication& Application() {
  // Never destroyed: a toolkit torn down during static destruction outlives its own statics.
  // Run closes the toolkit when the loop ends.
  static auto* application = new TApplication;
  return *application;
}
