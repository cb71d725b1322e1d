// Clicks through the desktop portal's RemoteDesktop interface, over QtDBus.
#include "platform/portal/PortalInput.h"

#include <linux/input-event-codes.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <string>
#include <utility>

#include "platform/linux/PointerInput.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

constexpr uint kPointerDevice = 2;  // the pointer's bit among the portal's device types
constexpr std::chrono::milliseconds kPortalAnswerTime = 25s;  // D-Bus's own default
// The user reads the dialog and decides; a portal that shows none must not hold the start forever.
constexpr std::chrono::milliseconds kUserAnswerTime = 5min;
constexpr std::chrono::milliseconds kClickCallTime = 2s;

constexpr const char* kAskedFor = "The desktop's request to let Quenvar control the pointer";
constexpr const char* kSessionEnded =
    "The desktop has ended the remote desktop session Quenvar clicks through (GNOME does on "
    "\"stop sharing\"), so Quenvar can no longer click";

std::string Text(const QString& text) { return text.toStdString(); }

int Milliseconds(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }

QDBusMessage RemoteDesktopCall(const char* method, const QVariantList& arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, kPortalObject, kRemoteDesktop, method);
  call.setArguments(arguments);
  return call;
}

// Handle tokens need only be unique for the program's connection.
QString NextToken() {
  static int issued = 0;
  return QStringLiteral("quenvar%1").arg(++issued);
}

// Where the portal puts the request the program names by token; ":1.42" becomes "1_42".
QString RequestPath(const QDBusConnection& bus, const QString& token) {
  const QString sender = bus.baseService().mid(1).replace('.', '_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The portal's answer to a request: 0 granted, 1 refused by the user, 2 ended some other way.
struct Answer {
  uint code = 2;
  QVariantMap results;
};

// One portal request and the wait for its Response signal. The signal is subscribed on the path
// the portal will give the request before the call is made, as the portal's documentation advises:
// an answer that came before a later subscription would be lost.
class PortalRequest : public QObject {
  Q_OBJECT

 public:
  explicit PortalRequest(QDBusConnection bus)
      : bus_(std::move(bus)), token_(NextToken()), path_(RequestPath(bus_, token_)) {
    Subscribe();
  }
  ~PortalRequest() override { Unsubscribe(); }
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

  // Calls a RemoteDesktop method whose last argument is its options, and waits up to answerTime
  // for the answer.
  Answer Send(const char* method, QVariantList arguments, QVariantMap options,
              std::chrono::milliseconds answerTime) {
    options.insert(QStringLiteral("handle_token"), token_);
    arguments.append(options);
    const QDBusMessage reply = bus_.call(RemoteDesktopCall(method, arguments), QDBus::Block,
                                         Milliseconds(kPortalAnswerTime));
    if (reply.type() != QDBusMessage::ReplyMessage) {
      throw std::runtime_error("The desktop portal failed " + std::string(method) + ": " +
                               Text(reply.errorMessage()));
    }
    // Portals older than 0.9 choose the path themselves; their answer may then come too early.
    const QString given = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!given.isEmpty() && given != path_) {
      Unsubscribe();
      path_ = given;
      Subscribe();
    }
    if (!answered_) Wait(method, answerTime);
    return answer_;
  }

 signals:
  void Answered();

 private slots:
  void OnResponse(uint code, const QVariantMap& results) {
    answered_ = true;
    answer_ = {code, results};
    emit Answered();
  }

 private:
  void Subscribe() {
    bus_.connect(kPortal, path_, kRequest, "Response", this, SLOT(OnResponse(uint, QVariantMap)));
  }
  void Unsubscribe() {
    bus_.disconnect(kPortal, path_, kRequest, "Response", this,
                    SLOT(OnResponse(uint, QVariantMap)));
  }

  void Wait(const std::string& method, std::chrono::milliseconds answerTime) {
    enum Outcome { kAnswered = 100, kTimedOut, kPortalGone };  // apart from the application's
    QEventLoop loop;
    connect(this, &PortalRequest::Answered, &loop, [&loop] { loop.exit(kAnswered); });
    QTimer::singleShot(answerTime, &loop, [&loop] { loop.exit(kTimedOut); });
    QDBusServiceWatcher watcher(kPortal, bus_, QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop,
            [&loop] { loop.exit(kPortalGone); });
    const int outcome = loop.exec();
    if (outcome == kAnswered) return;
    if (outcome == kPortalGone) {
      throw std::runtime_error("The desktop portal ended while Quenvar waited for " + method);
    }
    // Withdrawn, so that no dialog stays open for a request nobody waits for any more.
    bus_.call(QDBusMessage::createMethodCall(kPortal, path_, kRequest, "Close"), QDBus::NoBlock);
    if (outcome == kTimedOut) {
      throw InputNotGranted("The desktop portal gave no answer to " + method + " within " +
                            std::to_string(answerTime / 1s) + " s");
    }
    // Only the application ends its loops so: a signal asked the program to end.
    throw std::runtime_error("Quenvar was ended while it waited for the desktop portal");
  }

  QDBusConnection bus_;
  QString token_;
  QString path_;
  bool answered_ = false;
  Answer answer_;
};

// The button of one RemoteDesktop session. Once started, when the desktop closes the session
// (GNOME's "stop sharing") or the portal refuses a click, onLost says why, from the event loop or
// the click, and the clicks after it go nowhere.
class PortalButton : public QObject, public ButtonInjector {
  Q_OBJECT

 public:
  PortalButton(QDBusConnection bus, const QString& session, InputLostHandler onLost)
      : bus_(std::move(bus)), session_(session), onLost_(std::move(onLost)) {
    bus_.connect(kPortal, session_, kSession, "Closed", this, SLOT(OnClosed()));
  }

  ~PortalButton() override {
    bus_.disconnect(kPortal, session_, kSession, "Closed", this, SLOT(OnClosed()));
    // Ends the desktop's "sharing" notice now rather than when the program's connection closes.
    if (open_) {
      bus_.call(QDBusMessage::createMethodCall(kPortal, session_, kSession, "Close"), QDBus::Block,
                Milliseconds(kClickCallTime));
    }
  }

  // Asks for the pointer; the desktop asks the user. Throws InputNotGranted without it.
  void Start() {
    const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));
    const Answer selected = PortalRequest(bus_).Send(
        "SelectDevices", {session}, {{"types", kPointerDevice}}, kPortalAnswerTime);
    if (selected.code != 0) {
      throw std::runtime_error("The desktop portal would not offer Quenvar a pointer to ask for");
    }
    const Answer started =
        PortalRequest(bus_).Send("Start", {session, QString()}, {}, kUserAnswerTime);
    if (started.code == 1) throw InputNotGranted(std::string(kAskedFor) + " was refused");
    if (started.code != 0 || !open_) {
      throw InputNotGranted(std::string(kAskedFor) + " was closed without an answer");
    }
    if ((started.results.value("devices").toUInt() & kPointerDevice) == 0) {
      throw InputNotGranted(std::string(kAskedFor) + " was granted without the pointer");
    }
    // GNOME makes its virtual pointer at the session's first event, and a button sent just after
    // that is often lost: a motion by nothing makes it now rather than at the first click.
    bus_.call(RemoteDesktopCall("NotifyPointerMotion", {session, QVariantMap(), 0.0, 0.0}),
              QDBus::Block, Milliseconds(kClickCallTime));
    started_ = true;
  }

  void SetLeftButton(bool down) override {
    if (!open_) return;  // the user has been told; nothing can be clicked any more
    // Blocking: the press has left before the hold begins, and a refusal is seen at once.
    const QDBusMessage reply = bus_.call(
        RemoteDesktopCall("NotifyPointerButton", {QVariant::fromValue(QDBusObjectPath(session_)),
                                                  QVariantMap(), int{BTN_LEFT}, down ? 1u : 0u}),
        QDBus::Block, Milliseconds(kClickCallTime));
    // Mostly the session's end, with its Closed signal still queued behind this click.
    if (reply.type() != QDBusMessage::ReplyMessage) {
      Lose(std::string(kSessionEnded) +
           " (the desktop portal refused a click: " + Text(reply.errorMessage()) + ")");
    }
  }

 private slots:
  void OnClosed() { Lose(kSessionEnded); }

 private:
  // Before the start is granted, a closed session only fails the start.
  void Lose(const std::string& why) {
    if (!open_) return;
    open_ = false;
    if (started_) onLost_(why + ". Start Quenvar again to allow it");
  }

  QDBusConnection bus_;
  QString session_;
  InputLostHandler onLost_;
  bool open_ = true;
  bool started_ = false;
};

bool OffersPointer(const QDBusConnection& bus) {
  QDBusMessage get = QDBusMessage::createMethodCall(kPortal, kPortalObject,
                                                    "org.freedesktop.DBus.Properties", "Get");
  get.setArguments({QString(kRemoteDesktop), QStringLiteral("AvailableDeviceTypes")});
  // Starts the portal when it is not running yet; a session bus without one answers at once.
  const QDBusMessage reply = bus.call(get, QDBus::Block, Milliseconds(kPortalAnswerTime));
  if (reply.type() != QDBusMessage::ReplyMessage) return false;
  const uint types = reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
  return (types & kPointerDevice) != 0;
}

}  // namespace

std::unique_ptr<SystemInput> CreatePortalInput(InputLostHandler onLost) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !OffersPointer(bus)) return nullptr;

  const Answer created = PortalRequest(bus).Send(
      "CreateSession", {}, {{"session_handle_token", NextToken()}}, kPortalAnswerTime);
  const QString session = created.results.value("session_handle").toString();
  if (created.code != 0 || session.isEmpty()) {
    throw std::runtime_error("The desktop portal could not open a remote desktop session");
  }
  // Watching for the session's end from here on; a start that fails closes it again.
  auto button = std::make_unique<PortalButton>(bus, session, std::move(onLost));
  button->Start();
  return std::make_unique<LinuxPointerInput>(std::move(button));
}

#include "PortalInput.moc"
