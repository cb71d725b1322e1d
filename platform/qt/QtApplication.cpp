// The application frame on Qt: start-up on Wayland or X11, the key routing every key-down passes
// through, the message loop, the error box, and ending cleanly on the signals that would end the
// process.
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramIdentity.h"
#include "platform/Application.h"
#include "platform/TextRules.h"
#include "platform/linux/choice/InputChoice.h"
#include "platform/qt/CompositorWatch.h"
#include "platform/qt/GlobalKeys.h"
#include "platform/qt/QtForm.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/SessionBusControl.h"
#include "platform/qt/TerminationSignals.h"

namespace {

// Offers each key-down to the shortcut hook, then to the form's dialog keys, before the focused
// control sees it.
class KeyRouter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    // A key ignored by a control travels on to its parents: route it once, at its first stop.
    if (!widget || widget != FirstReceiverIn(widget->window())) return false;
    auto* window = dynamic_cast<QtFormWindow*>(widget->window());
    if (!window || !window->isEnabled() || QApplication::activeModalWidget()) return false;

    const auto& key = static_cast<const QKeyEvent&>(*event);
    bool consumed = true;  // a key whose command raised goes no further, like one it handled
    Application().Guard([&] {
      consumed = Application().OfferShortCut(ToWMKey(key)) || window->HandleDialogKey(widget, key);
    });
    return consumed;
  }

 private:
  static QWidget* FirstReceiverIn(QWidget* window) {
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
  }
};

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {QUENVAR_ICON_SIZES}) {
    icon.addFile(QString(":/icon/quenvar-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// A signal ends the program as its close box does. With no window yet, a start-up box is what is
// open: it ends as its OK button does, and no window follows (after the error box the program
// ends with exit code 1 in any case).
void EndOnSignal() {
  if (TForm* form = Application().MainForm()) {
    form->Close();
  } else {
    Application().Terminate();
  }
}

void ShowMessageBox(QMessageBox::Icon icon, const std::string& caption,
                    const std::string& message) {
  const TApplication::BoxOpen open;
  QMessageBox box(icon, QString::fromStdString(caption),
                  QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

// Stands for the way to click until the session's has been chosen. Until then the window is
// inactive, so nothing clicks through it.
class ChosenInput final : public SystemInput {
 public:
  void Choose(std::unique_ptr<SystemInput> input) { input_ = std::move(input); }
  bool Chosen() const { return input_ != nullptr; }

  void PressButton(MouseButton button) override { Get().PressButton(button); }
  void ReleaseButton(MouseButton button) override { Get().ReleaseButton(button); }
  void Hold(std::uint32_t milliseconds) override { Get().Hold(milliseconds); }

 private:
  SystemInput& Get() {
    if (!input_) {
      throw std::logic_error("A click was asked for before the way to click was chosen.");
    }
    return *input_;
  }

  std::unique_ptr<SystemInput> input_;
};

// A sentence for the user: on stderr, and a warning in a box too.
void Tell(const std::string& title, const std::string& sentence, bool warning) {
  std::fprintf(stderr, "quenvar: %s\n", sentence.c_str());
  if (warning) ShowMessageBox(QMessageBox::Warning, title, sentence);
}

std::unique_ptr<GlobalKeys> AskForGlobalKeys(bool x11Session, const std::string& title) {
  return StartGlobalKeys(
      x11Session, Application().GlobalKeysInForce(),
      [&title](RunCommand command) {
        // A key pressed while a box is open is not lost without a word.
        const std::string refusal = Application().RunCommandRefusal(command);
        if (!refusal.empty()) return Tell(title, refusal, false);
        Application().PerformRunCommand(command);
      },
      [&title](const std::string& sentence, bool warning) { Tell(title, sentence, warning); });
}

QtFormWindow* WindowOf(TForm* form) {
  return form && form->Peer() ? &static_cast<QtFormPeer*>(form->Peer())->Window() : nullptr;
}

}  // namespace

struct TApplication::Backend {
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<QApplication> toolkit;
  std::unique_ptr<KeyRouter> keyRouter;
  std::unique_ptr<TerminationSignals> terminationSignals;
  std::unique_ptr<CompositorWatch> compositorWatch;
  ChosenInput* input = nullptr;
  bool x11Session = false;
  std::unique_ptr<InputChooser> inputChooser;
  std::unique_ptr<SessionBusControl> sessionBus;
  std::unique_ptr<GlobalKeys> globalKeys;
  // Why the program cannot go on clicking: nothing to click with, or the input stopped during
  // the run.
  std::string failure;

  // platform: Qt's platform for the session the clicks go to, so that the window is where they
  // land; null leaves it to Qt. The user's QT_QPA_PLATFORM wins over both.
  void Start(std::string& title, const char* platform) {
    if (toolkit) return;
    // The program takes no command line; Qt is given the program's name and the platform alone.
    arguments = {"quenvar"};
    if (platform && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      arguments.insert(arguments.end(), {"-platform", platform});
    }
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    toolkit = std::make_unique<QApplication>(argc, argv.data());
    QApplication::setQuitOnLastWindowClosed(false);  // the main form's closing ends the loop
    QApplication::setWindowIcon(ProgramIcon());
    // Names the installed desktop entry: Wayland compositors take the icon and their permissions
    // for the program (KWin's fake input) from it.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUENVAR_APP_ID));
    title = ApplicationTitleFor(QCoreApplication::applicationFilePath().toStdString());
    keyRouter = std::make_unique<KeyRouter>();
    toolkit->installEventFilter(keyRouter.get());
    terminationSignals = std::make_unique<TerminationSignals>(EndOnSignal);
  }

  void Stop() {
    sessionBus.reset();
    globalKeys.reset();
    inputChooser.reset();  // withdraws a question still open
    compositorWatch.reset();
    terminationSignals.reset();
    keyRouter.reset();
    toolkit.reset();
  }
};

TApplication::TApplication() : backend_(std::make_unique<Backend>()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (input_) {
    backend_->Start(title_, nullptr);
    return;
  }
  const DesktopSession session = OpenDesktopSession();
  // Up before the input: the portal talks through it, and the boxes need it.
  backend_->Start(title_, session.qtPlatform);
  if (session.wayland) {
    backend_->compositorWatch = std::make_unique<CompositorWatch>(session.wayland);
  }
  auto input = std::make_unique<ChosenInput>();
  backend_->input = input.get();
  input_ = std::move(input);
  // At once, or once the desktop has answered: the window waits, inactive, meanwhile.
  backend_->x11Session = !session.wayland;
  const auto chosen = [this](InputChoice choice) {
    backend_->input->Choose(std::move(choice.input));
    if (!choice.notice.empty()) Tell(title_, choice.notice, true);
    if (QtFormWindow* window = WindowOf(MainForm())) window->SetWaiting(false);
    // An input lost as it was granted ends the program: nothing more is asked of the desktop.
    if (!backend_->failure.empty()) return;
    // Commands from outside only now: until the way to click is chosen, nothing could click.
    backend_->sessionBus = SessionBusControl::Offer();
    if (GlobalKeysRequested() && !backend_->globalKeys) {
      backend_->globalKeys = AskForGlobalKeys(backend_->x11Session, title_);
    }
    StartRunIfAsked();
  };
  // Nothing to click with, or the input stopped during the run: the window and the loop end, and
  // the program then ends as after a failed start, with the error box and exit code 1.
  const auto failed = [this](const std::string& why) {
    if (backend_->compositorWatch) backend_->compositorWatch->EndIfGone();
    backend_->failure = why;
    // Given back as the error box shows: the bus name, and the keys or the desktop's question
    // for them, which would otherwise stand over the box. From the event loop, since this may
    // run inside one of their own handlers (a key or a command that started the run).
    std::shared_ptr<GlobalKeys> keys = std::move(backend_->globalKeys);
    std::shared_ptr<SessionBusControl> bus = std::move(backend_->sessionBus);
    QTimer::singleShot(0, [keys, bus] {});
    // Before the loop, Initialize raises it; ending a loop that does not run yet would end the
    // error box's before it showed.
    if (QThread::currentThread()->loopLevel() > 0) Terminate();
  };
  backend_->inputChooser = SystemInputChooser(session, failed, chosen, failed);
  backend_->inputChooser->Start();
  if (!backend_->failure.empty()) throw std::runtime_error(backend_->failure);
}

void TApplication::Run() {
  // A signal during start-up ends the program before its window shows.
  if (!terminated_) {
    if (TForm* form = MainForm()) {
      form->Show();
      if (backend_->input && !backend_->input->Chosen()) {
        WindowOf(form)->SetWaiting(true);
      } else {
        StartRunIfAsked();
      }
    }
    QApplication::exec();
  }
  mainForm_.reset();
  if (!backend_->failure.empty()) throw std::runtime_error(backend_->failure);
  backend_->Stop();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TApplication::RetakeGlobalKeys() {
  backend_->globalKeys.reset();
  // As at start-up: only once the way to click is chosen.
  if (GlobalKeysRequested() && backend_->input && backend_->input->Chosen()) {
    backend_->globalKeys = AskForGlobalKeys(backend_->x11Session, title_);
  }
}

void TApplication::Warn(const std::string& sentence) {
  std::fprintf(stderr, "quenvar: %s\n", sentence.c_str());
  // Once the loop runs, so that the box stands over the window.
  QTimer::singleShot(0, [this, sentence] { ShowMessageBox(QMessageBox::Warning, title_, sentence); });
}

void TApplication::ShowException(const std::exception& error) {
  ShowMessageBox(QMessageBox::Critical, title_, error.what());
}

void TApplication::ShowFatalError(const std::exception& error) {
  std::fprintf(stderr, "quenvar: %s\n", error.what());
  if (backend_->toolkit) ShowMessageBox(QMessageBox::Critical, title_, error.what());
}
