// Clicks through the desktop portal's RemoteDesktop interface, over QtDBus. Every request is
// answered through the event loop: nothing here waits in a loop of its own.
#include "platform/portal/PortalInput.h"

#include <linux/input-event-codes.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Outcome = PortalAnswer::Outcome;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

constexpr uint kPointerDevice = 2;  // the pointer's bit among the portal's device types
// Version 2 of the interface can remember a grant, until the user withdraws it.
constexpr uint kFirstVersionThatRemembers = 2;
constexpr uint kPersistUntilRevoked = 2;
constexpr std::chrono::milliseconds kPortalAnswerTime = 25s;  // D-Bus's own default
// The user reads the question and decides; a portal that shows none must not hold the start
// forever.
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

std::string NotAnswered(const std::string& call, std::chrono::milliseconds time) {
  return "The desktop portal did not answer " + call + " within " + std::to_string(time / 1s) +
         " s.";
}

// A call that D-Bus gave up on: the portal did not answer, which is no refusal.
bool IsUnanswered(const QDBusError& error) {
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
         error.type() == QDBusError::TimedOut;
}

// How a request ended when it gave nothing to go on with.
struct Setback {
  Outcome outcome;
  std::string why;
};

// One portal request: the call, then the Response signal of the request object it makes. The
// signal is subscribed on the path the portal will give the request before the call is made, as
// the portal's documentation advises: an answer that came before a later subscription would be
// lost. Destroyed unanswered, it withdraws the request.
class PortalRequest : public QObject {
  Q_OBJECT

 public:
  using Answered = std::function<void(uint code, const QVariantMap& results)>;
  using Failed = std::function<void(const Setback& setback)>;

  // Calls a RemoteDesktop method whose last argument is its options; answerTime is how long the
  // Response may take once the call is accepted.
  PortalRequest(QDBusConnection bus, const char* method, QVariantList arguments,
                QVariantMap options, std::chrono::milliseconds answerTime, Answered answered,
                Failed failed)
      : bus_(std::move(bus)),
        method_(method),
        path_(RequestPath(bus_, options.value(QStringLiteral("handle_token")).toString())),
        answerTime_(answerTime),
        answered_(std::move(answered)),
        failed_(std::move(failed)),
        portalWatch_(kPortal, bus_, QDBusServiceWatcher::WatchForUnregistration) {
    Subscribe();
    connect(&portalWatch_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
      Fail({Outcome::Failed, "The desktop portal ended while Quenvar waited for " + method_ + "."});
    });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
      Fail({Outcome::NotGranted, NotAnswered(method_, answerTime_)});
    });
    arguments.append(options);
    auto* reply = new QDBusPendingCallWatcher(
        bus_.asyncCall(RemoteDesktopCall(method, arguments), Milliseconds(kPortalAnswerTime)),
        this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, &PortalRequest::OnReply);
  }

  ~PortalRequest() override {
    Unsubscribe();
    // Withdrawn, so that no question stays open for a request nobody waits for any more.
    if (!done_) {
      bus_.call(QDBusMessage::createMethodCall(kPortal, path_, kRequest, "Close"), QDBus::Block,
                Milliseconds(kClickCallTime));
    }
  }

  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

 private slots:
  void OnResponse(uint code, const QVariantMap& results) {
    if (done_) return;
    Finish();
    answered_(code, results);  // may retire this request: nothing of it is used afterwards
  }

 private:
  void OnReply(QDBusPendingCallWatcher* reply) {
    reply->deleteLater();
    if (done_) return;
    const QDBusMessage message = reply->reply();
    if (reply->isError()) {
      const QDBusError error = reply->error();
      if (IsUnanswered(error))
        return Fail({Outcome::NotGranted, NotAnswered(method_, kPortalAnswerTime)});
      return Fail({Outcome::Failed,
                   "The desktop portal failed " + method_ + ": " + Text(error.message()) + "."});
    }
    // Portals older than 0.9 choose the path themselves; their answer may then come too early.
    const QString given = message.arguments().value(0).value<QDBusObjectPath>().path();
    if (!given.isEmpty() && given != path_) {
      Unsubscribe();
      path_ = given;
      Subscribe();
    }
    deadline_.start(answerTime_);
  }

  void Fail(const Setback& setback) {
    if (done_) return;
    // The portal may still show the question: withdrawn, unless the portal itself has gone.
    if (setback.outcome == Outcome::NotGranted) {
      bus_.call(QDBusMessage::createMethodCall(kPortal, path_, kRequest, "Close"), QDBus::NoBlock);
    }
    Finish();
    failed_(setback);  // may retire this request: nothing of it is used afterwards
  }

  void Finish() {
    done_ = true;
    deadline_.stop();
    Unsubscribe();
  }

  void Subscribe() {
    bus_.connect(kPortal, path_, kRequest, "Response", this, SLOT(OnResponse(uint, QVariantMap)));
  }
  void Unsubscribe() {
    bus_.disconnect(kPortal, path_, kRequest, "Response", this,
                    SLOT(OnResponse(uint, QVariantMap)));
  }

  QDBusConnection bus_;
  std::string method_;
  QString path_;
  std::chrono::milliseconds answerTime_;
  Answered answered_;
  Failed failed_;
  QDBusServiceWatcher portalWatch_;
  QTimer deadline_;
  bool done_ = false;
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

  bool Open() const { return open_; }
  // From here on, the session's end is the user's to hear about.
  void Started() { started_ = true; }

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

// Quenvar's conversation with the portal, one answer leading to the next request: what the
// interface offers, a session, its devices, its start (where the desktop asks the user), and a
// first event that makes the desktop's virtual pointer.
class PortalConversation : public QObject, public PortalQuestion {
  Q_OBJECT

 public:
  PortalConversation(RestoreTokenFile tokens, InputLostHandler onLost,
                     std::function<void(PortalAnswer)> answered)
      : bus_(QDBusConnection::sessionBus()),
        tokens_(std::move(tokens)),
        onLost_(std::move(onLost)),
        answered_(std::move(answered)) {
    // Deferred, so that the answer never comes before the caller has the question in hand.
    QTimer::singleShot(0, this, &PortalConversation::AskWhatIsOffered);
  }

 private:
  void AskWhatIsOffered() {
    if (!bus_.isConnected()) return Finish({Outcome::NotOffered, nullptr, ""});
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        kPortal, kPortalObject, QStringLiteral("org.freedesktop.DBus.Properties"), "GetAll");
    getAll.setArguments({QString(kRemoteDesktop)});
    // Starts the portal when it is not running yet, which can take the desktop seconds.
    auto* reply =
        new QDBusPendingCallWatcher(bus_.asyncCall(getAll, Milliseconds(kPortalAnswerTime)), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      if (call->isError()) {
        if (IsUnanswered(call->error())) {
          return Finish({Outcome::NotGranted, nullptr, NotAnswered("GetAll", kPortalAnswerTime)});
        }
        return Finish({Outcome::NotOffered, nullptr, ""});  // no portal, or no remote desktop
      }
      const QVariantMap properties = qdbus_cast<QVariantMap>(call->reply().arguments().value(0));
      if ((properties.value("AvailableDeviceTypes").toUInt() & kPointerDevice) == 0) {
        return Finish({Outcome::NotOffered, nullptr, ""});
      }
      remembers_ = properties.value("version").toUInt() >= kFirstVersionThatRemembers;
      CreateSession();
    });
  }

  void CreateSession() {
    Ask("CreateSession", {}, {{"session_handle_token", NextToken()}}, kPortalAnswerTime,
        [this](uint code, const QVariantMap& results) {
          const QString session = results.value("session_handle").toString();
          if (code != 0 || session.isEmpty()) {
            return Finish({Outcome::Failed, nullptr,
                           "The desktop portal could not open a remote desktop session."});
          }
          session_ = session;
          // Watching for the session's end from here on; a start that fails closes it again.
          button_ = std::make_unique<PortalButton>(bus_, session_, onLost_);
          SelectDevices();
        });
  }

  void SelectDevices() {
    QVariantMap options{{"types", kPointerDevice}};
    if (remembers_) {
      options.insert("persist_mode", kPersistUntilRevoked);
      const std::string token = tokens_.Read();
      // A token the desktop no longer honours only brings the question back.
      if (!token.empty()) options.insert("restore_token", QString::fromStdString(token));
    }
    Ask("SelectDevices", {SessionHandle()}, options, kPortalAnswerTime,
        [this](uint code, const QVariantMap&) {
          if (code != 0) {
            return Finish({Outcome::Failed, nullptr,
                           "The desktop portal would not offer Quenvar a pointer to ask for."});
          }
          StartSession();
        });
  }

  void StartSession() {
    Ask("Start", {SessionHandle(), QString()}, {}, kUserAnswerTime,
        [this](uint code, const QVariantMap& results) {
          if (code == 1) return NotGranted("was refused");
          if (code != 0 || !button_->Open()) return NotGranted("was closed without an answer");
          if ((results.value("devices").toUInt() & kPointerDevice) == 0) {
            return NotGranted("was granted without the pointer");
          }
          // Replaced at every start: the desktop hands out a new token each time, or none
          // when the user chose not to be remembered.
          if (remembers_) tokens_.Replace(results.value("restore_token").toString().toStdString());
          WakePointer();
        });
  }

  // GNOME makes its virtual pointer at the session's first event, and a button sent just after
  // that is often lost: a motion by nothing makes it now rather than at the first click.
  void WakePointer() {
    auto* reply = new QDBusPendingCallWatcher(
        bus_.asyncCall(
            RemoteDesktopCall("NotifyPointerMotion", {SessionHandle(), QVariantMap(), 0.0, 0.0}),
            Milliseconds(kClickCallTime)),
        this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      button_->Started();
      Finish({Outcome::Granted, std::make_unique<LinuxPointerInput>(std::move(button_)), ""});
    });
  }

  // One request; the one before it, answered, is let go once its own handler has returned.
  void Ask(const char* method, QVariantList arguments, QVariantMap options,
           std::chrono::milliseconds answerTime, PortalRequest::Answered answered) {
    options.insert("handle_token", NextToken());
    if (request_) request_.release()->deleteLater();
    request_ = std::make_unique<PortalRequest>(bus_, method, std::move(arguments),
                                               std::move(options), answerTime, std::move(answered),
                                               [this](const Setback& setback) {
                                                 Finish({setback.outcome, nullptr, setback.why});
                                               });
  }

  QVariant SessionHandle() const { return QVariant::fromValue(QDBusObjectPath(session_)); }

  void NotGranted(const char* what) {
    Finish({Outcome::NotGranted, nullptr, std::string(kAskedFor) + " " + what + "."});
  }

  void Finish(PortalAnswer answer) {
    if (request_) request_.release()->deleteLater();
    button_.reset();  // a session that was not granted is closed
    answered_(std::move(answer));
  }

  QDBusConnection bus_;
  RestoreTokenFile tokens_;
  InputLostHandler onLost_;
  std::function<void(PortalAnswer)> answered_;
  bool remembers_ = false;
  QString session_;
  std::unique_ptr<PortalButton> button_;
  std::unique_ptr<PortalRequest> request_;
};

}  // namespace

std::unique_ptr<PortalQuestion> AskPortalForInput(RestoreTokenFile tokens, InputLostHandler onLost,
                                                  std::function<void(PortalAnswer)> answered) {
  return std::make_unique<PortalConversation>(std::move(tokens), std::move(onLost),
                                              std::move(answered));
}

#include "PortalInput.moc"
