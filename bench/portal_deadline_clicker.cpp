// portal-deadline-clicker: deadline-clicker's loop through the desktop portal's RemoteDesktop
// session, the calls Quenvar clicks through where the compositor offers no Wayland protocol for it
// (GNOME). The benchmark runs it beside the real program to show what that path allows at best.
//
//   portal-deadline-clicker [--button left|right] INTERVAL_MS COUNT [HOLD_MS]
//
// Opens a session of its own and asks for the pointer as the program does (CreateSession,
// SelectDevices, Start: the desktop asks the user), prints "ready" once granted, and starts its
// schedule when a line comes on standard input, so that whoever answered the desktop's question
// can first put the pointer back in place; a CLOCK_MONOTONIC time (ns) on that line puts the first
// click there. Each press and release is a blocking
// NotifyPointerButton call, as the program makes it. Prints "sent press NS" (CLOCK_MONOTONIC) for
// each press as its call leaves, for the press-to-receipt latency. The schedule is
// deadline_loop.h's.

#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "deadline_loop.h"

namespace {

const char* const kTool = "portal-deadline-clicker";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr uint kPointerDevice = 2;  // the pointer's bit among the portal's device types
constexpr int kCallTime = 2000;     // ms, for a click, as the program allows
constexpr int kAnswerTime = 60000;  // ms, for the desktop's question to be answered

[[noreturn]] void Fail(const QString& message) { deadline::Fail(kTool, message.toStdString()); }

QDBusMessage Call(const QDBusConnection& bus, const char* method, const QVariantList& arguments,
                  int timeout = kCallTime) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, kPortalObject, kRemoteDesktop, method);
  call.setArguments(arguments);
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeout);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    Fail(QStringLiteral("%1 failed: %2").arg(method, reply.errorMessage()));
  }
  return reply;
}

// One portal request: its Response is subscribed on the path the portal gives the request (from
// the caller's name and the token) before the call is made, so that no answer is missed.
class Request : public QObject {
  Q_OBJECT

 public:
  Request(QDBusConnection bus, const QString& token) : bus_(std::move(bus)), token_(token) {
    const QString sender = bus_.baseService().mid(1).replace('.', '_');
    path_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token_);
    bus_.connect(kPortal, path_, kRequest, "Response", this, SLOT(OnResponse(uint, QVariantMap)));
  }

  // Calls a RemoteDesktop method whose last argument is its options; returns the results of a
  // granted request.
  QVariantMap Send(const char* method, QVariantList arguments, QVariantMap options) {
    options.insert(QStringLiteral("handle_token"), token_);
    arguments.append(options);
    const QDBusMessage reply = Call(bus_, method, arguments, kAnswerTime);
    if (reply.arguments().value(0).value<QDBusObjectPath>().path() != path_) {
      Fail(QStringLiteral("the portal put the request of %1 elsewhere than %2").arg(method, path_));
    }
    if (!answered_) {
      QEventLoop loop;
      connect(this, &Request::Answered, &loop, &QEventLoop::quit);
      QTimer::singleShot(kAnswerTime, &loop, &QEventLoop::quit);
      loop.exec();
    }
    if (!answered_) Fail(QStringLiteral("no answer to %1").arg(method));
    if (code_ != 0) Fail(QStringLiteral("%1 was refused (response %2)").arg(method).arg(code_));
    return results_;
  }

 signals:
  void Answered();

 private slots:
  void OnResponse(uint code, const QVariantMap& results) {
    answered_ = true;
    code_ = code;
    results_ = results;
    emit Answered();
  }

 private:
  QDBusConnection bus_;
  QString token_;
  QString path_;
  bool answered_ = false;
  uint code_ = 0;
  QVariantMap results_;
};

}  // namespace

int main(int argc, char** argv) {
  deadline::Options options = deadline::ParseArguments(kTool, argc, argv);
  QCoreApplication application(argc, argv);
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) Fail(QStringLiteral("no D-Bus session bus"));

  const QString session =
      Request(bus, QStringLiteral("create"))
          .Send("CreateSession", {}, {{QStringLiteral("session_handle_token"), "clicker"}})
          .value(QStringLiteral("session_handle"))
          .toString();
  const QVariant sessionPath = QVariant::fromValue(QDBusObjectPath(session));
  Request(bus, QStringLiteral("select"))
      .Send("SelectDevices", {sessionPath}, {{QStringLiteral("types"), kPointerDevice}});
  const QVariantMap started =
      Request(bus, QStringLiteral("start")).Send("Start", {sessionPath, QString()}, {});
  if ((started.value(QStringLiteral("devices")).toUInt() & kPointerDevice) == 0) {
    Fail(QStringLiteral("the session was granted without the pointer"));
  }
  // As the program does: a motion by nothing has GNOME make its virtual pointer now rather than at
  // the first click, whose button would often be lost.
  Call(bus, "NotifyPointerMotion", {sessionPath, QVariantMap(), 0.0, 0.0});
  std::printf("ready\n");
  std::fflush(stdout);
  std::string go;
  if (!std::getline(std::cin, go)) Fail(QStringLiteral("standard input ended before the start"));
  if (const long long firstAt = std::atoll(go.c_str()); firstAt > 0) options.firstAt = firstAt;
  const int button = options.rightButton ? BTN_RIGHT : BTN_LEFT;

  deadline::Run(options, [&](bool down) {
    const long long now = deadline::Now();
    Call(bus, "NotifyPointerButton", {sessionPath, QVariantMap(), button, down ? 1u : 0u});
    if (down) std::printf("sent press %lld\n", now);
  });
  std::fflush(stdout);
  return 0;
}

#include "portal_deadline_clicker.moc"
