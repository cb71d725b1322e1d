// multiclick-probe: a Qt text field that says what the toolkit made of the clicks it got, so tests
// see double and triple clicks as a real Qt program sees them, whoever made them.
//
//   multiclick-probe X,Y,W,H
//
// The field fills a window at that place and holds "tick tick tick", centred, the pointer's usual
// place (the window's middle) on the middle word. Output, one line per event, flushed at once:
//   "ready <double-click interval ms>" once the window is on the screen;
//   "press <button> <x> <y>" for each press, with Qt's button number (1 left, 2 right, 4 middle)
//   and the pointer's place on the screen;
//   "double <button>" when Qt delivers a double click;
//   "selected <text>" after each release: a double click selects the word under the pointer, a
//   triple click (a press soon after a double click, at the same place) the whole line, as in every
//   Qt text field.
// The window never takes the keyboard focus. Ends on SIGTERM, SIGINT or the end of standard input.

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QStyleHints>
#include <csignal>

#include "probe_core.h"

namespace {

class ReportingField : public QLineEdit {
 public:
  ReportingField() : QLineEdit(QStringLiteral("tick tick tick")) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint place = event->globalPosition().toPoint();
    probe::Print("press %d %d %d\n", static_cast<int>(event->button()), place.x(), place.y());
    QLineEdit::mousePressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    probe::Print("double %d\n", static_cast<int>(event->button()));
    QLineEdit::mouseDoubleClickEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    probe::Print("selected %s\n", selectedText().toUtf8().constData());
  }
  // Painted once the window is mapped and exposed: clicks on it reach it from then on.
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    if (ready_) return;
    ready_ = true;
    probe::Print("ready %d\n", QGuiApplication::styleHints()->mouseDoubleClickInterval());
  }

 private:
  bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  probe::Start("multiclick-probe");
  QApplication application(argc, argv);
  probe::Rect rect;
  if (argc != 2 || !probe::ParseRect(argv[1], rect)) {
    probe::Fail("usage: multiclick-probe X,Y,W,H (a positive width and height)");
  }

  ReportingField field;
  // Its own window, out of the window manager's hands, that leaves the focus where it is.
  field.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                       Qt::WindowDoesNotAcceptFocus);
  field.setAttribute(Qt::WA_ShowWithoutActivating);
  field.setAlignment(Qt::AlignCenter);
  QFont font = field.font();
  font.setPixelSize(rect.height / 2);
  field.setFont(font);
  field.setGeometry(rect.x, rect.y, rect.width, rect.height);
  field.show();

  // The end of standard input is how the tests stop it; SIGTERM and SIGINT keep their default
  // action, since Qt does not watch the pipe probe::Start gives them.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&input] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      QApplication::quit();
    }
  });
  return QApplication::exec();
}
