// Clicks through the desktop portal's RemoteDesktop interface, over proxies generated from the
// portal's interface descriptions. Every request is answered through the event loop: nothing here
// waits in a loop of its own.
#include "platform/linux/portal/PortalInput.h"

#include <RemoteDesktopProxy.h>
#include <SessionProxy.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/InputTrace.h"
#include "platform/linux/portal/PortalRequest.h"

namespace {

using namespace std::chrono_literals;
using Outcome = PortalAnswer::Outcome;

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";

constexpr uint kPointerDevice = 2;  // the pointer's bit among the portal's device types
// Version 2 of the interface can remember a grant, until the user withdraws it.
constexpr uint kFirstVersionThatRemembers = 2;
constexpr uint kPersistUntilRevoked = 2;
constexpr std::chrono::milliseconds kClickCallTime = 2s;

constexpr const char* kAskedFor = "The desktop's request to let Quenvar control the pointer";
constexpr const char* kSessionEnded =
    "The desktop has ended the remote desktop session Quenvar clicks through (GNOME does on "
    "\"stop sharing\"), so Quenvar can no longer click";

std::string Text(const QString& text) { return text.toStdString(); }

std::string BackendEnded(const QString& backend) {
  return "The desktop portal's remote desktop service (" + Text(backend) +
         ") has ended, and with it the session Quenvar clicks through, so Quenvar can no longer "
         "click";
}

// A D-Bus reply as the input trace shows it: "ok", or the error's name and message.
std::string ReplyText(const QDBusPendingCall& reply) {
  if (!reply.isError()) return "ok";
  return "error " + Text(reply.error().name()) + " (" + Text(reply.error().message()) + ")";
}

// The button of one RemoteDesktop session. Once started, when the desktop closes the session
// (GNOME's "stop sharing") or the portal refuses a click, onLost says why, from the event loop or
// the click, and the clicks after it go nowhere.
class PortalButton : public ButtonInjector {
 public:
  PortalButton(const QDBusConnection& bus, const QString& session, InputLostHandler onLost)
      : portal_(kPortal, kPortalObject, bus),
        session_(kPortal, session, bus),
        onLost_(std::move(onLost)) {
    portal_.setTimeout(Milliseconds(kClickCallTime));
    session_.setTimeout(Milliseconds(kClickCallTime));
    QObject::connect(&session_, &SessionProxy::Closed, &session_, [this] {
      if (InputTraceOn()) TraceInput("portal session " + Text(session_.path()) + " closed");
      Lose(kSessionEnded);
    });
    // From the session's creation on, while the backend surely holds it: GNOME's (43 and 48) has
    // been seen to crash a few milliseconds after answering the start.
    backendWatch_ = std::make_unique<PortalBackendWatch>(
        session_.connection(), session_.path(), [this](const QString& backend) {
          if (InputTraceOn()) TraceInput("portal backend " + Text(backend) + " ended");
          Lose(BackendEnded(backend));
        });
  }

  ~PortalButton() override {
    // Ends the desktop's "sharing" notice now rather than when the program's connection closes.
    if (open_) session_.Close().waitForFinished();
  }

  PortalButton(const PortalButton&) = delete;
  PortalButton& operator=(const PortalButton&) = delete;

  bool Open() const { return open_; }

  // GNOME makes its virtual pointer at the session's first event, and a button sent just after
  // that is often lost: a motion by nothing makes it now rather than at the first click.
  QDBusPendingCall WakePointer() { return portal_.NotifyPointerMotion(Handle(), {}, 0.0, 0.0); }

  // From here on, the session's end is the user's to hear about, an end just before it too.
  void Started() {
    started_ = true;
    if (!open_) onLost_(lostWhy_ + ". Start Quenvar again to allow it");
  }

  void SetButton(MouseButton button, bool down) override {
    const char* what = down ? "portal press" : "portal release";
    if (!open_) {  // the user has been told; nothing can be clicked any more
      if (InputTraceOn()) TraceInput(std::string(what) + ": not sent, the session has ended");
      return;
    }
    const long long sent = InputTraceOn() ? MonotonicNs() : 0;
    // Not waited for: the bus keeps the order of the calls, so the press leaves before the
    // release, and the hold and the window need not wait for the portal's answer, which comes
    // through the event loop.
    auto* reply = new QDBusPendingCallWatcher(
        portal_.NotifyPointerButton(Handle(), {}, static_cast<int>(EvdevButtonCode(button)),
                                    down ? 1u : 0u),
        &session_);
    QObject::connect(reply, &QDBusPendingCallWatcher::finished, &session_,
                     [this, what, sent](QDBusPendingCallWatcher* call) {
                       call->deleteLater();
                       if (InputTraceOn()) {
                         TraceInput(std::string(what) + ": " + ReplyText(*call) + " after " +
                                    MillisecondsSince(sent));
                       }
                       // Mostly the session's end, with its Closed signal still on its way.
                       if (call->isError()) {
                         Lose(std::string(kSessionEnded) + " (the desktop portal refused a click: " +
                              Text(call->error().message()) + ")");
                       }
                     });
  }

 private:
  QDBusObjectPath Handle() const { return QDBusObjectPath(session_.path()); }

  // Before the start is granted, a closed session only fails the start.
  void Lose(const std::string& why) {
    if (!open_) return;
    if (InputTraceOn()) TraceInput("portal input lost: " + why);
    open_ = false;
    lostWhy_ = why;
    if (started_) onLost_(why + ". Start Quenvar again to allow it");
  }

  RemoteDesktopProxy portal_;
  SessionProxy session_;
  InputLostHandler onLost_;
  bool open_ = true;
  bool started_ = false;
  std::string lostWhy_;
  std::unique_ptr<PortalBackendWatch> backendWatch_;
};

// Quenvar's conversation with the portal, one answer leading to the next request: what the
// interface offers, a session, its devices, its start (where the desktop asks the user), and a
// first event that makes the desktop's virtual pointer.
class PortalConversation : public QObject, public PortalQuestion {
 public:
  PortalConversation(RestoreTokenFile tokens, InputLostHandler onLost,
                     std::function<void(PortalAnswer)> answered)
      : bus_(QDBusConnection::sessionBus()),
        portal_(kPortal, kPortalObject, bus_),
        tokens_(std::move(tokens)),
        onLost_(std::move(onLost)),
        answered_(std::move(answered)) {
    portal_.setTimeout(Milliseconds(kPortalAnswerTime));
    // Deferred, so that the answer never comes before the caller has the question in hand.
    QTimer::singleShot(0, this, &PortalConversation::AskWhatIsOffered);
  }

 private:
  // Asked of the Properties interface itself: the proxy's property getters would wait for the
  // answer.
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
      const QDBusPendingReply<QVariantMap> properties = *call;
      if (properties.isError()) {
        if (IsUnanswered(properties.error())) {
          return Finish({Outcome::NotGranted, nullptr, NotAnswered("GetAll", kPortalAnswerTime)});
        }
        return Finish({Outcome::NotOffered, nullptr, ""});  // no portal, or no remote desktop
      }
      const QVariantMap offered = properties.value();
      if ((offered.value("AvailableDeviceTypes").toUInt() & kPointerDevice) == 0) {
        return Finish({Outcome::NotOffered, nullptr, ""});
      }
      remembers_ = offered.value("version").toUInt() >= kFirstVersionThatRemembers;
      CreateSession();
    });
  }

  void CreateSession() {
    Ask(
        "CreateSession", {{"session_handle_token", NextHandleToken()}},
        [this](const QVariantMap& sent) { return portal_.CreateSession(sent); }, kPortalAnswerTime,
        [this](uint code, const QVariantMap& results) {
          const QString session = results.value("session_handle").toString();
          if (code != 0 || session.isEmpty()) {
            return Finish({Outcome::Failed, nullptr,
                           "The desktop portal could not open a remote desktop session."});
          }
          session_ = QDBusObjectPath(session);
          // Watching for the session's end from here on; a start that fails closes it again.
          button_ = std::make_unique<PortalButton>(bus_, session, onLost_);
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
    Ask(
        "SelectDevices", options,
        [this](const QVariantMap& sent) { return portal_.SelectDevices(session_, sent); },
        kPortalAnswerTime,
        [this](uint code, const QVariantMap&) {
          if (code != 0) {
            return Finish({Outcome::Failed, nullptr,
                           "The desktop portal would not offer Quenvar a pointer to ask for."});
          }
          StartSession();
        });
  }

  void StartSession() {
    Ask(
        "Start", {},
        [this](const QVariantMap& sent) { return portal_.Start(session_, QString(), sent); },
        kUserAnswerTime,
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

  void WakePointer() {
    auto* reply = new QDBusPendingCallWatcher(button_->WakePointer(), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      call->deleteLater();
      if (InputTraceOn()) {
        TraceInput("portal session " + Text(session_.path()) +
                   " started; its pointer woken: " + ReplyText(*call));
      }
      button_->Started();
      Finish({Outcome::Granted, std::make_unique<LinuxPointerInput>(std::move(button_)), ""});
    });
  }

  // One request; the one before it, answered, is let go once its own handler has returned.
  void Ask(const char* method, QVariantMap options, const PortalRequest::Call& call,
           std::chrono::milliseconds answerTime, PortalRequest::Answered answered) {
    if (request_) request_.release()->deleteLater();
    request_ = std::make_unique<PortalRequest>(
        bus_, method, std::move(options), call, answerTime, std::move(answered),
        [this](PortalSetback setback) {
          Finish({setback.unanswered ? Outcome::NotGranted : Outcome::Failed, nullptr,
                  std::move(setback.why)});
        });
  }

  void NotGranted(const char* what) {
    Finish({Outcome::NotGranted, nullptr, std::string(kAskedFor) + " " + what + "."});
  }

  void Finish(PortalAnswer answer) {
    if (request_) request_.release()->deleteLater();
    button_.reset();  // a session that was not granted is closed
    answered_(std::move(answer));
  }

  QDBusConnection bus_;
  RemoteDesktopProxy portal_;
  RestoreTokenFile tokens_;
  InputLostHandler onLost_;
  std::function<void(PortalAnswer)> answered_;
  bool remembers_ = false;
  QDBusObjectPath session_;
  std::unique_ptr<PortalButton> button_;
  std::unique_ptr<PortalRequest> request_;
};

}  // namespace

std::unique_ptr<PortalQuestion> AskPortalForInput(RestoreTokenFile tokens, InputLostHandler onLost,
                                                  std::function<void(PortalAnswer)> answered) {
  return std::make_unique<PortalConversation>(std::move(tokens), std::move(onLost),
                                              std::move(answered));
}
