// The application frame on Qt: start-up, the key routing every key-down passes through, the
// message loop, the error box, and ending cleanly on the signals that would end the process.
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "ProgramIdentity.h"
#include "platform/Application.h"
#include "platform/TextRules.h"
#include "platform/qt/QtForm.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/TerminationSignals.h"
#include "platform/x11/XTestInput.h"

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

// A signal ends the program as its close box does; with no window yet, the start-up error box is
// what is open, and it ends as its OK button does.
void EndOnSignal() {
  if (TForm* form = Application().MainForm()) {
    form->Close();
  } else {
    QCoreApplication::exit(1);
  }
}

void ShowErrorBox(const std::string& caption, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

struct TApplication::Backend {
  std::unique_ptr<QApplication> toolkit;
  std::unique_ptr<KeyRouter> keyRouter;
  std::unique_ptr<TerminationSignals> terminationSignals;

  void Start(std::string& title) {
    if (toolkit) return;
    // The program takes no command line; Qt is given the program's name alone.
    static int argc = 1;
    static char name[] = "quenvar";
    static char* argv[] = {name, nullptr};
    toolkit = std::make_unique<QApplication>(argc, argv);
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
    terminationSignals.reset();
    keyRouter.reset();
    toolkit.reset();
  }
};

TApplication::TApplication() : backend_(std::make_unique<Backend>()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (!input_) {
    try {
      input_ = CreateSystemInput();
    } catch (const XDisplayUnavailable&) {
      throw;
    } catch (const std::exception&) {
      backend_->Start(title_);  // the display works, so the error box can say why
      throw;
    }
  }
  backend_->Start(title_);
}

void TApplication::Run() {
  if (TForm* form = MainForm()) form->Show();
  if (!terminated_) QApplication::exec();
  mainForm_.reset();
  backend_->Stop();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error) {
  ShowErrorBox(title_, error.what());
}

void TApplication::ShowFatalError(const std::exception& error) {
  std::fprintf(stderr, "quenvar: %s\n", error.what());
  if (backend_->toolkit) ShowErrorBox(title_, error.what());
}
