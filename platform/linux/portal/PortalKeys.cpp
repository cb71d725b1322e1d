// Start and Stop keys through the desktop portal's GlobalShortcuts interface, over QtDBus: every
// request is answered through the event loop.
#include "platform/linux/portal/PortalKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "GlobalShortcutsProxy.h"
#include "SessionProxy.h"
#include "platform/linux/portal/PortalRequest.h"

namespace {

using namespace std::chrono_literals;
using Outcome = PortalKeysAnswer::Outcome;

using Shortcuts = QList<QPair<QString, QVariantMap>>;

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kConnectionName = "quenvar-global-keys";
constexpr uint kDeclined = 1;
// GlobalShortcuts' version from which the desktop shows its own dialog for an application's keys.
constexpr uint kDesktopDialogVersion = 2;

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
    portalWatch_.reset();
    backendWatch_.reset();
    sessionProxy_.reset();
    shortcuts_.reset();
    // The portal closes the session of a connection that has gone, and with it the keys.
    if (bus_) {
      bus_.reset();
      QDBusConnection::disconnectFromBus(kConnectionName);
    }
  }

  bool HoldsKeys() const override { return bound_ && !lost_; }

  bool OffersDesktopDialog() const override {
    return HoldsKeys() && version_ >= kDesktopDialogVersion;
  }

  // Qt has no public way to an activation token or to an exported handle of its window, so the
  // desktop is given neither and places its dialog itself.
  void ShowDesktopDialog(std::function<void(const std::string& why)> failed) override {
    auto* reply = new QDBusPendingCallWatcher(
        shortcuts_->ConfigureShortcuts(QDBusObjectPath(session_), QString(), QVariantMap()), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this,
            [failed = std::move(failed)](QDBusPendingCallWatcher* r) {
              r->deleteLater();
              if (r->isError()) failed(CallFailure("ConfigureShortcuts", r->error()));
            });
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
      if (!r->isError()) {
        version_ = r->reply().arguments().value(0).value<QDBusVariant>().variant().toUInt();
        return Register();
      }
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
    Ask(
        "CreateSession", {{"session_handle_token", NextHandleToken()}},
        [this](const QVariantMap& options) { return shortcuts_->CreateSession(options); },
        kPortalAnswerTime, [this](uint code, const QVariantMap& results) {
      // A string in the portal's answers, though documented as an object path.
      const QVariant handle = results.value("session_handle");
      session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                     ? handle.value<QDBusObjectPath>().path()
                     : handle.toString();
      if (code != 0 || session_.isEmpty()) {
        return Finish(
            {Outcome::Failed, {}, "The desktop portal could not open a session for the keys."});
      }
      WatchSession();
      BindShortcuts();
    });
  }

  // The keys go with the session: when the desktop closes it, or the portal or its backend that
  // holds it ends, during the question or after, the user is told at once.
  void WatchSession() {
    sessionProxy_ = std::make_unique<SessionProxy>(kPortal, session_, *bus_);
    connect(sessionProxy_.get(), &SessionProxy::Closed, this,
            [this] { Lose("The desktop closed the session that held Quenvar's Start and Stop keys"); });
    backendWatch_ = std::make_unique<PortalBackendWatch>(*bus_, session_, [this](const QString& backend) {
      Lose("The desktop portal's service that held Quenvar's Start and Stop keys (" +
           backend.toStdString() + ") has ended");
    });
    portalWatch_ = std::make_unique<QDBusServiceWatcher>(
        kPortal, *bus_, QDBusServiceWatcher::WatchForUnregistration);
    connect(portalWatch_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { Lose("The desktop portal, which held Quenvar's Start and Stop keys, has ended"); });
  }

  void Lose(const std::string& why) {
    if (lost_) return;
    lost_ = true;
    if (!finished_) return Finish({Outcome::Failed, {}, why + "."});
    if (bound_) answered_({Outcome::Lost, {}, why});
  }

  void BindShortcuts() {
    Shortcuts wanted;
    for (const GlobalKey& key : PortalKeysAskedFor()) {
      wanted.append({QString(key.Id),
                     {{"description", QString(key.Description)},
                      {"preferred_trigger", PreferredTrigger(key)}}});
    }
    Ask(
        "BindShortcuts", {},
        [this, wanted](const QVariantMap& options) {
          return shortcuts_->BindShortcuts(QDBusObjectPath(session_), wanted, QString(), options);
        },
        kUserAnswerTime, [this](uint code, const QVariantMap& results) {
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
  }

  void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
    if (session.path() != session_) return;
    for (const GlobalKey& key : PortalKeysAskedFor()) {
      if (id == QLatin1String(key.Id)) activated_(key.Command);
    }
  }

  // Quenvar's own among the shortcuts, as the desktop describes them.
  static std::vector<std::pair<std::string, std::string>> Described(const Shortcuts& shortcuts) {
    std::vector<std::pair<std::string, std::string>> described;
    for (const auto& [id, properties] : shortcuts) {
      const bool ours = std::any_of(PortalKeysAskedFor().begin(), PortalKeysAskedFor().end(),
                                    [&id](const GlobalKey& key) { return id == key.Id; });
      if (!ours) continue;
      described.emplace_back(id.toStdString(),
                             properties.value("trigger_description").toString().toStdString());
    }
    return described;
  }

  // The XDG shortcut format's names: "CTRL+SHIFT+F10", "SHIFT+Escape".
  static QString PreferredTrigger(const GlobalKey& key) {
    return QString(key.Chord.Control ? "CTRL+" : "") + (key.Chord.Alt ? "ALT+" : "") +
           (key.Chord.Shift ? "SHIFT+" : "") + QString::fromStdString(std::string(KeysymName(key.Chord)));
  }

  void Ask(const char* method, QVariantMap options, const PortalRequest::Call& call,
           std::chrono::milliseconds answerTime, PortalRequest::Answered answered) {
    if (request_) request_.release()->deleteLater();  // its own handler may still be running
    request_ = std::make_unique<PortalRequest>(
        *bus_, method, std::move(options), call, answerTime, std::move(answered),
        [this](PortalSetback setback) { Finish({Outcome::Failed, {}, std::move(setback.why)}); });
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
  uint version_ = 0;  // of the portal's GlobalShortcuts
  QString session_;
  std::unique_ptr<SessionProxy> sessionProxy_;
  std::unique_ptr<PortalBackendWatch> backendWatch_;
  std::unique_ptr<QDBusServiceWatcher> portalWatch_;
  bool finished_ = false;
  bool bound_ = false;
  bool lost_ = false;
};

}  // namespace

const std::vector<GlobalKey>& PortalKeysAskedFor() {
  static const std::vector<GlobalKey> keys = GlobalKeysFor(KeyChoice{});
  return keys;
}

std::unique_ptr<PortalKeys> BindPortalKeys(const std::string& appId,
                                           std::function<void(PortalKeysAnswer)> answered,
                                           std::function<void(RunCommand)> activated) {
  return std::make_unique<PortalKeysConversation>(appId, std::move(answered), std::move(activated));
}
