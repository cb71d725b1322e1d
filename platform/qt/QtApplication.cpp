// The application frame on Qt: start-up on Wayland or X11, the key routing every key-down passes
// through, the message loop, the error box, and ending cleanly on the signals that would end the
// process.
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramIdentity.h"
#include "platform/Application.h"
#include "platform/TextRules.h"
#include "platform/qt/CompositorWatch.h"
#include "platform/qt/InputChoice.h"
#include "platform/qt/QtForm.h"
#include "platform/qt/QtKeys.h"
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
    if (!window || QApplication::activeModalWidget()) return false;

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
  for (int size : {16, 32, 48, 64, 128, 256}) {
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
  QMessageBox box(icon, QString::fromStdString(caption),
                  QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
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
  std::string inputLost;  // why the input stopped clicking during the run, if it did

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
  if (session.wayland)
    backend_->compositorWatch = std::make_unique<CompositorWatch>(session.wayland);
  InputChoice choice = CreateSystemInput(session, [this](const std::string& why) {
    // The run ends with the loop and the window; Run then raises why, and the program ends as
    // after a failed start: the error box, exit code 1.
    backend_->inputLost = why;
    Terminate();
  });
  input_ = std::move(choice.input);
  if (!choice.notice.empty()) {
    std::fprintf(stderr, "quenvar: %s\n", choice.notice.c_str());
    ShowMessageBox(QMessageBox::Warning, title_, choice.notice);
  }
}

void TApplication::Run() {
  // A signal during start-up ends the program before its window shows.
  if (!terminated_) {
    if (TForm* form = MainForm()) form->Show();
    QApplication::exec();
  }
  mainForm_.reset();
  if (!backend_->inputLost.empty()) throw std::runtime_error(backend_->inputLost);
  backend_->Stop();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error) {
  ShowMessageBox(QMessageBox::Critical, title_, error.what());
}

void TApplication::ShowFatalError(const std::exception& error) {
  std::fprintf(stderr, "quenvar: %s\n", error.what());
  if (backend_->toolkit) ShowMessageBox(QMessageBox::Critical, title_, error.what());
}
