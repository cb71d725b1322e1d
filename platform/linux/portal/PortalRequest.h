#pragma once

// What both of Quenvar's conversations with the desktop portal (the pointer and the keys) share:
// its names, how long it is waited for, one request and its answer, and the watch on the service
// that serves a session.

#include <RequestProxy.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

inline constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
inline constexpr std::chrono::milliseconds kPortalAnswerTime{25'000};  // D-Bus's own default
// The user reads the question and decides; a portal that shows none must not hold the program
// forever.
inline constexpr std::chrono::milliseconds kUserAnswerTime{300'000};

int Milliseconds(std::chrono::milliseconds time);
// A call that D-Bus gave up on: the portal did not answer, which is no refusal.
bool IsUnanswered(const QDBusError& error);
// "The desktop portal did not answer Start within 25 s."
std::string NotAnswered(const std::string& call, std::chrono::milliseconds time);
// "The desktop portal failed BindShortcuts: …", or NotAnswered's sentence when it did not answer.
std::string CallFailure(const std::string& call, const QDBusError& error);
// Handle tokens need only be unique for the program's connections.
QString NextHandleToken();

// Why a request came to nothing: not answered in time (by the portal, or by the user), or failed.
struct PortalSetback {
  bool unanswered = false;
  std::string why;  // a sentence for the user
};

// One portal request: the call, then the Response signal of the request object it makes. The
// signal is subscribed on the path the portal will give the request before the call is made, as
// the portal's documentation advises: an answer that came before a later subscription would be
// lost. The portal's going ends it. Destroyed unanswered, it withdraws the request.
class PortalRequest : public QObject {
 public:
  // Makes the call with these options, the handle token among them.
  using Call = std::function<QDBusPendingReply<QDBusObjectPath>(const QVariantMap& options)>;
  using Answered = std::function<void(uint code, const QVariantMap& results)>;
  using Failed = std::function<void(PortalSetback setback)>;

  // answerTime is how long the Response may take once the call is accepted. A handle token is
  // added to the options.
  PortalRequest(QDBusConnection bus, std::string method, QVariantMap options, const Call& call,
                std::chrono::milliseconds answerTime, Answered answered, Failed failed);
  ~PortalRequest() override;
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

 private:
  void OnReply(QDBusPendingCallWatcher* watcher);
  void OnResponse(uint code, const QVariantMap& results);
  void Fail(PortalSetback setback);
  void Finish();
  void Subscribe(const QString& path);
  void Unsubscribe();

  QDBusConnection bus_;
  std::string method_;
  std::chrono::milliseconds answerTime_;
  Answered answered_;
  Failed failed_;
  QDBusServiceWatcher portalWatch_;
  QTimer deadline_;
  std::unique_ptr<RequestProxy> request_;
  bool done_ = false;
};

// xdg-desktop-portal hands each request to its backend (GNOME's, KDE's) without waiting for the
// backend's answer, and keeps a session open when the backend ends (seen with 1.16 and 1.20).
// So the backend that serves a session is watched too: the one that shows the backend's side of
// the session at the session's own path. Driven by the bus's answers; a backend that cannot be
// found is not watched.
class PortalBackendWatch : public QObject {
 public:
  PortalBackendWatch(QDBusConnection bus, QString session,
                     std::function<void(const QString& backend)> ended);

 private:
  void AskWhetherItServes(const QString& backend);

  QDBusConnection bus_;
  QString session_;
  std::function<void(const QString& backend)> ended_;
  QDBusServiceWatcher watcher_;
};
