#include "platform/win32/RunCommandMessage.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Application.h"
#include "platform/RunControl.h"
#include "platform/win32/FormWindow.h"
#include "platform/win32/SystemError.h"

namespace {

// Not 0 or 1, which a window that merely passes unknown messages on to the system may answer.
constexpr LRESULT kTaken = 0x51564E52;
// The copy runs but will not start now: one of its boxes is open.
constexpr LRESULT kRefused = 0x51564E53;
// A copy that shows no sign of life within this time is taken for hung, as having not acted.
constexpr UINT kAnswerTimeoutMs = 5000;

// The message's codes are shared by copies of any version: fixed here, never the enum's order.
WPARAM CodeOf(RunCommand command) {
  switch (command) {
    case RunCommand::Start:
      return 1;
    case RunCommand::Stop:
      return 2;
    case RunCommand::Toggle:
      return 3;
  }
  return 0;
}

std::optional<RunCommand> CommandOf(WPARAM code) {
  for (const RunCommand command : {RunCommand::Start, RunCommand::Stop, RunCommand::Toggle}) {
    if (CodeOf(command) == code) return command;
  }
  return std::nullopt;
}

UINT RunCommandMessage() {
  static const UINT message = RegisterWindowMessageW(L"Quenvar.RunCommand");
  return message;
}

struct Delivery {
  UINT message;
  WPARAM code;
  int acted = 0;
  int silent = 0;  // hung, or no answer in time
  int refused = 0;
};

// Windows of other users' sessions are on other desktops, where EnumWindows does not look.
BOOL CALLBACK OfferToWindow(HWND window, LPARAM delivery) {
  wchar_t className[64]{};
  GetClassNameW(window, className, static_cast<int>(std::size(className)));
  if (std::wstring_view(className) != kFormWindowClass) return TRUE;
  auto& sending = *reinterpret_cast<Delivery*>(delivery);
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, sending.message, sending.code, 0, SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer)) {
    // A window destroyed meanwhile belonged to a copy that has ended: it does not run.
    if (IsWindow(window)) ++sending.silent;
  } else if (static_cast<LRESULT>(answer) == kTaken) {
    ++sending.acted;
  } else if (static_cast<LRESULT>(answer) == kRefused) {
    ++sending.refused;
  }
  return TRUE;
}

}  // namespace

bool IsRunCommandMessage(UINT message) { return message != 0 && message == RunCommandMessage(); }

LRESULT AnswerRunCommand(WPARAM code) {
  const std::optional<RunCommand> command = CommandOf(code);
  // A copy that is closing answers as one that has ended would.
  if (!command || !Application().OnRunCommand || Application().Terminated()) return 0;
  if (!Application().RunCommandRefusal(*command).empty()) return kRefused;
  // The sender is answered first: a box the command shows (an error) must not hold it until the
  // user closes the box, nor make it take this copy for hung.
  ReplyMessage(kTaken);
  Application().PerformRunCommand(*command);
  return kTaken;
}

int SendToRunningCopies(RunCommand command) {
  Delivery delivery{RunCommandMessage(), CodeOf(command)};
  if (!delivery.message) throw SystemError("cannot register the message to the running copies");
  EnumWindows(OfferToWindow, reinterpret_cast<LPARAM>(&delivery));
  if (delivery.silent > 0) {
    const std::string within = " within " + std::to_string(kAnswerTimeoutMs / 1000) + " seconds.";
    throw CopiesDidNotAct(delivery.silent == 1
                              ? "A running Quenvar did not answer" + within
                              : std::to_string(delivery.silent) +
                                    " running copies of Quenvar did not answer" + within);
  }
  // Copies that run but would not act say why, rather than seem not to run.
  if (delivery.refused > 0) throw CopiesDidNotAct(TApplication::kStartRefusedWhileBoxOpen);
  return delivery.acted;
}
