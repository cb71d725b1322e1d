// Start and Stop keys through the desktop portal's GlobalShortcuts interface, over QtDBus: every
// request is answered through the event loop.
#include "platform/linux/portal/PortalKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "GlobalShortcutsProxy.h"
#include "RequestProxy.h"

namespace {

using namespace std::chrono_literals;
using Outcome = PortalKeysAnswer::Outcome;
using Shortcuts = QList<QPair<QString, QVariantMap>>;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kConnectionName = "quenvar-global-keys";
constexpr std::chrono::milliseconds kPortalAnswerTime = 25s;  // D-Bus's own default
// The desktop may ask the user first, who answers in their time.
constexpr std::chrono::milliseconds kUserAnswerTime = 5min;
constexpr uint kDeclined = 1;

int Milliseconds(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }

bool IsUnanswered(const QDBusError& error) {
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
         error.type() == QDBusError::TimedOut;
}

QString NextToken() {
  static int issued = 0;
  return QStringLiteral("quenvarkeys%1").arg(++issued);
}

// One portal request: the call, then its Request object's Response, subscribed on the path the
// portal will give it before the call is made, so that no early answer is lost.
class PortalRequest : public QObject {
 public:
  using Answered = std::function<void(uint code, const QVariantMap& results)>;
  using Failed = std::function<void(const std::string& why)>;

  PortalRequest(const QDBusConnection& bus, const QString& token, const char* method,
                std::chrono::milliseconds answerTime, Answered answered, Failed failed)
      : request_(kPortal,
                 QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                     .arg(bus.baseService().mid(1).replace('.', '_'), token),
                 bus),
        method_(method),
        answered_(std::move(answered)),
        failed_(std::move(failed)) {
    connect(&request_, &RequestProxy::Response, this,
            [this](uint code, const QVariantMap& results) {
              if (Finish()) answered_(code, results);
            });
    deadline_.setSingleShot(true);
    deadline_.setInterval(answerTime);
    connect(&deadline_, &QTimer::timeout, this, [this] {
      request_.Close();  // no question stays open that nobody waits for
      if (Finish()) failed_("The desktop portal did not answer " + method_ + " in time.");
    });
  }

  ~PortalRequest() override {
    if (!done_) request_.Close();
  }

  // The call that makes the request; its reply only says the request was accepted.
  void Await(const QDBusPendingCall& call) {
    auto* reply = new QDBusPendingCallWatcher(call, this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* r) {
      r->deleteLater();
      if (!r->isError()) return deadline_.start();
      const QDBusError error = r->error();
      if (Finish()) {
        failed_("The desktop portal failed " + method_ + ": " + error.message().toStdString() +
                ".");
      }
    });
  }

 private:
  bool Finish() {
    if (done_) return false;
    done_ = true;
    deadline_.stop();
    return true;
  }

  RequestProxy request_;
  std::string method_;
  Answered answered_;
  Failed failed_;
  QTimer deadline_;
  bool done_ = false;
};

// Quenvar's conversation with the portal: whether it offers global shortcuts, the application
// id, a session, the keys bound, then the presses.
class PortalKeysConversation : public QObject, public PortalKeys {
 public:
  PortalKeysConversation(const std::string& appId, std::function<void(PortalKeysAnswer)> answered,
                         std::function<void(RunCommand)> activated)
      : appId_(QString::fromStdString(appId)),
        answered_(std::move(answered)),
        activated_(std::move(activated)) {
    qDBusRegisterMetaType<QPair<QString, QVariantMap>>();
    qDBusRegisterMetaType<Shortcuts>();
    // Deferred, so that the answer never comes before the caller has the request in hand.
    QTimer::singleShot(0, this, &PortalKeysConversation::AskWhatIsOffered);
  }

  ~PortalKeysConversation() override {
    request_.reset();
    shortcuts_.reset();
    // The portal closes the session of a connection that has gone, and with it the keys.
    if (bus_) {
      bus_.reset();
      QDBusConnection::disconnectFromBus(kConnectionName);
    }
  }

 private:
  // On Qt's own connection: the application id is not yet asked for on the program's.
  void AskWhatIsOffered() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return Finish({Outcome::NotOffered, {}, ""});
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortal, kPortalObject, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
    get.setArguments({QString(kGlobalShortcuts), QStringLiteral("version")});
    // Starts the portal when it is not running yet.
    auto* reply =
        new QDBusPendingCallWatcher(session.asyncCall(get, Milliseconds(kPortalAnswerTime)), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* r) {
      r->deleteLater();
      if (!r->isError()) return Register();
      if (IsUnanswered(r->error())) {
        return Finish({Outcome::Failed, {}, "The desktop portal did not answer in time."});
      }
      Finish({Outcome::NotOffered, {}, ""});  // no portal, or none with global shortcuts
    });
  }

  // The portal takes the application id of a program outside a sandbox from its first call on
  // a connection, so the program's keys use a connection of their own. Portals before 1.19.3
  // have no registry, and take what id they find.
  void Register() {
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName));
    QDBusMessage registration = QDBusMessage::createMethodCall(
        kPortal, kPortalObject, QStringLiteral("org.freedesktop.host.portal.Registry"), "Register");
    registration.setArguments({appId_, QVariantMap()});
    auto* reply = new QDBusPendingCallWatcher(
        bus_->asyncCall(registration, Milliseconds(kPortalAnswerTime)), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* r) {
      r->deleteLater();
      CreateSession();
    });
  }

  void CreateSession() {
    shortcuts_ = std::make_unique<GlobalShortcutsProxy>(
        kPortal, kPortalObject, *bus_);
    connect(shortcuts_.get(), &GlobalShortcutsProxy::Activated, this,
            &PortalKeysConversation::OnActivated);
    // The user may change the keys in the desktop's settings while Quenvar runs.
    connect(shortcuts_.get(), &GlobalShortcutsProxy::ShortcutsChanged, this,
            [this](const QDBusObjectPath& session, const Shortcuts& shortcuts) {
              if (bound_ && session.path() == session_) {
                answered_({Outcome::Bound, Described(shortcuts), ""});
              }
            });
    const QString token = NextToken();
    Ask(token, "CreateSession", kPortalAnswerTime, [this](uint code, const QVariantMap& results) {
      // A string in the portal's answers, though documented as an object path.
      const QVariant handle = results.value("session_handle");
      session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                     ? handle.value<QDBusObjectPath>().path()
                     : handle.toString();
      if (code != 0 || session_.isEmpty()) {
        return Finish(
            {Outcome::Failed, {}, "The desktop portal could not open a session for the keys."});
      }
      BindShortcuts();
    });
    request_->Await(shortcuts_->CreateSession(
        {{"handle_token", token}, {"session_handle_token", NextToken()}}));
  }

  void BindShortcuts() {
    Shortcuts wanted;
    for (const GlobalKey& key : kGlobalKeys) {
      wanted.append({QString(key.Id),
                     {{"description", QString(key.Description)},
                      {"preferred_trigger", PreferredTrigger(key)}}});
    }
    const QString token = NextToken();
    Ask(token, "BindShortcuts", kUserAnswerTime, [this](uint code, const QVariantMap& results) {
      PortalKeysAnswer answer{Outcome::Bound,
                              Described(qdbus_cast<Shortcuts>(results.value("shortcuts"))), ""};
      // GNOME 48.0 answers 2 even where it bound the keys: the keys it lists are what counts.
      bound_ = !answer.bound.empty();
      if (!bound_) {
        answer.outcome = Outcome::Declined;
        answer.why = code == kDeclined ? "was declined" : "ended without keys";
      }
      Finish(std::move(answer));
    });
    request_->Await(shortcuts_->BindShortcuts(QDBusObjectPath(session_), wanted, QString(),
                                              {{"handle_token", token}}));
  }

  void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
    if (session.path() != session_) return;
    for (const GlobalKey& key : kGlobalKeys) {
      if (id == QLatin1String(key.Id)) activated_(key.Command);
    }
  }

  // Quenvar's own among the shortcuts, as the desktop describes them.
  static std::vector<std::pair<std::string, std::string>> Described(const Shortcuts& shortcuts) {
    std::vector<std::pair<std::string, std::string>> described;
    for (const auto& [id, properties] : shortcuts) {
      const bool ours = std::any_of(kGlobalKeys.begin(), kGlobalKeys.end(),
                                    [&id](const GlobalKey& key) { return id == key.Id; });
      if (!ours) continue;
      described.emplace_back(id.toStdString(),
                             properties.value("trigger_description").toString().toStdString());
    }
    return described;
  }

  // The XDG shortcut format's names: "CTRL+SHIFT+F10", "SHIFT+Escape".
  static QString PreferredTrigger(const GlobalKey& key) {
    return QString(key.Control ? "CTRL+" : "") + (key.Shift ? "SHIFT+" : "") +
           (key.Key == KeyName::F10 ? "F10" : "Escape");
  }

  void Ask(const QString& token, const char* method, std::chrono::milliseconds answerTime,
           PortalRequest::Answered answered) {
    if (request_) request_.release()->deleteLater();  // its own handler may still be running
    request_ = std::make_unique<PortalRequest>(*bus_, token, method, answerTime,
                                               std::move(answered), [this](const std::string& why) {
                                                 Finish({Outcome::Failed, {}, why});
                                               });
  }

  void Finish(PortalKeysAnswer answer) {
    if (request_) request_.release()->deleteLater();
    if (!finished_) {
      finished_ = true;
      answered_(std::move(answer));
    }
  }

  QString appId_;
  std::function<void(PortalKeysAnswer)> answered_;
  std::function<void(RunCommand)> activated_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<GlobalShortcutsProxy> shortcuts_;
  std::unique_ptr<PortalRequest> request_;
  QString session_;
  bool finished_ = false;
  bool bound_ = false;
};

}  // namespace

std::unique_ptr<PortalKeys> BindPortalKeys(const std::string& appId,
                                           std::function<void(PortalKeysAnswer)> answered,
                                           std::function<void(RunCommand)> activated) {
  return std::make_unique<PortalKeysConversation>(appId, std::move(answered), std::move(activated));
}
