// Why the interval field is ours: a long text pasted into QLineEdit (no length limit) and into the
// field, then a few keys, each timed to its repaint, with the resident memory the paste added.
//
//   QT_QPA_PLATFORM=offscreen build/linux/bench/paste-bench [MiB]
//
// Each widget is measured in a child process of its own, so that memory the other freed does not
// hide what it takes.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QWidget>
#include <cstdio>
#include <limits>

#include "platform/qt/QtTextField.h"

namespace {

// The long-text benchmark's text: size characters that read as the interval 100.
QString IntervalText(qsizetype size) { return QString(size - 3, u'0') + QStringLiteral("100"); }

double ResidentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  }
  return 0;
}

// Sends the key and waits for the widget to be drawn again; returns the time it took in seconds.
double TimedKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QElapsedTimer timer;
  timer.start();
  QTest::keyClick(&widget, key, modifiers);
  QCoreApplication::processEvents();
  widget.repaint();  // QLineEdit lays out again when it paints
  return timer.nsecsElapsed() / 1e9;
}

// One widget in this process: prints "paste_s key_s... rss_growth_mib".
int Measure(const QString& kind, qsizetype size) {
  QWidget window;
  window.setGeometry(0, 0, 200, 60);
  QWidget* widget = nullptr;
  if (kind == "lineedit") {
    auto* lineEdit = new QLineEdit(&window);
    lineEdit->setMaxLength(std::numeric_limits<int>::max());
    widget = lineEdit;
  } else {
    widget = new QtTextField(&window);
  }
  widget->setGeometry(10, 10, 180, 24);
  window.show();
  widget->setFocus();
  QGuiApplication::clipboard()->setText(IntervalText(size));
  QCoreApplication::processEvents();
  const double before = ResidentMiB();

  QTextStream out(stdout);
  out << TimedKey(*widget, Qt::Key_V, Qt::ControlModifier);
  for (const Qt::Key key : {Qt::Key_7, Qt::Key_Backspace, Qt::Key_Home, Qt::Key_End}) {
    out << ' ' << TimedKey(*widget, key);
  }
  out << ' ' << ResidentMiB() - before << '\n';
  // The figures count only if the whole text went in: the 7 typed was taken back by Backspace.
  if (widget->property("text").toString().size() != size) {
    std::fprintf(stderr, "The %s holds %lld characters, not the %lld pasted into it.\n",
                 qPrintable(kind),
                 static_cast<long long>(widget->property("text").toString().size()),
                 static_cast<long long>(size));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() == 4 && arguments[1] == "--measure") {
    return Measure(arguments[2], arguments[3].toLongLong());
  }
  const qsizetype size = (arguments.size() > 1 ? arguments[1].toLongLong() : 10) << 20;
  std::printf("%lld MiB pasted, then typed 7, Backspace, Home, End; seconds, and MiB resident\n",
              static_cast<long long>(size >> 20));
  std::printf("%-10s %8s %8s %8s %8s %8s %8s\n", "widget", "paste", "7", "Bksp", "Home", "End",
              "+RSS");
  struct Subject {
    const char* kind;
    const char* name;
  };
  for (const auto& [kind, name] : {Subject{"lineedit", "QLineEdit"}, Subject{"field", "field"}}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--measure", kind, QString::number(size)});
    if (!child.waitForFinished(-1)) {
      std::fprintf(stderr, "The measurement of the %s could not run: %s\n", name,
                   qPrintable(child.errorString()));
      return 1;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return 1;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    std::printf("%-10s", name);
    for (const QByteArray& figure : figures) std::printf(" %8.4f", figure.toDouble());
    std::printf("\n");
  }
  return 0;
}
