#include "platform/linux/portal/PortalRequest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <utility>

#include "platform/linux/InputTrace.h"

namespace {

using namespace std::chrono_literals;

// A withdrawal is answered at once by a portal that is there; one that is not must not hold the
// program.
constexpr std::chrono::milliseconds kWithdrawTime = 2s;

constexpr const char* kBackendPrefix = "org.freedesktop.impl.portal.desktop.";
constexpr const char* kBackendSession = "org.freedesktop.impl.portal.Session";

// Where the portal puts the request the program names by token; ":1.42" becomes "1_42".
QString RequestPath(const QDBusConnection& bus, const QString& token) {
  const QString sender = bus.baseService().mid(1).replace('.', '_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

int Milliseconds(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }

bool IsUnanswered(const QDBusError& error) {
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
         error.type() == QDBusError::TimedOut;
}

std::string NotAnswered(const std::string& call, std::chrono::milliseconds time) {
  return "The desktop portal did not answer " + call + " within " + std::to_string(time / 1s) +
         " s.";
}

std::string CallFailure(const std::string& call, const QDBusError& error) {
  if (IsUnanswered(error)) return NotAnswered(call, kPortalAnswerTime);
  return "The desktop portal failed " + call + ": " + error.message().toStdString() + ".";
}

QString NextHandleToken() {
  static int issued = 0;
  return QStringLiteral("quenvar%1").arg(++issued);
}

PortalRequest::PortalRequest(QDBusConnection bus, std::string method, QVariantMap options,
                             const Call& call, std::chrono::milliseconds answerTime,
                             Answered answered, Failed failed)
    : bus_(std::move(bus)),
      method_(std::move(method)),
      answerTime_(answerTime),
      answered_(std::move(answered)),
      failed_(std::move(failed)),
      portalWatch_(kPortal, bus_, QDBusServiceWatcher::WatchForUnregistration) {
  const QString token = NextHandleToken();
  options.insert(QStringLiteral("handle_token"), token);
  Subscribe(RequestPath(bus_, token));
  connect(&portalWatch_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    Fail({false, "The desktop portal ended while Quenvar waited for " + method_ + "."});
  });
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this,
          [this] { Fail({true, NotAnswered(method_, answerTime_)}); });
  auto* reply = new QDBusPendingCallWatcher(call(options), this);
  connect(reply, &QDBusPendingCallWatcher::finished, this, &PortalRequest::OnReply);
}

PortalRequest::~PortalRequest() {
  // Withdrawn, so that no question stays open for a request nobody waits for any more.
  if (!done_) {
    Unsubscribe();
    request_->setTimeout(Milliseconds(kWithdrawTime));
    request_->Close().waitForFinished();
  }
}

void PortalRequest::OnReply(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  if (done_) return;
  const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
  if (reply.isError()) {
    return Fail({IsUnanswered(reply.error()), CallFailure(method_, reply.error())});
  }
  // Portals older than 0.9 choose the path themselves; their answer may then come too early.
  const QString given = reply.value().path();
  if (!given.isEmpty() && given != request_->path()) {
    Unsubscribe();
    Subscribe(given);
  }
  deadline_.start(answerTime_);
}

void PortalRequest::OnResponse(uint code, const QVariantMap& results) {
  if (done_) return;
  Finish();
  answered_(code, results);  // may retire this request: nothing of it is used afterwards
}

void PortalRequest::Fail(PortalSetback setback) {
  if (done_) return;
  // The portal may still show the question: withdrawn, unless the portal itself has gone. The
  // answer to the withdrawal is not waited for.
  if (setback.unanswered) request_->Close();
  Finish();
  failed_(std::move(setback));  // may retire this request: nothing of it is used afterwards
}

void PortalRequest::Finish() {
  done_ = true;
  deadline_.stop();
  Unsubscribe();
}

void PortalRequest::Subscribe(const QString& path) {
  request_ = std::make_unique<RequestProxy>(kPortal, path, bus_);
  connect(request_.get(), &RequestProxy::Response, this, &PortalRequest::OnResponse);
}

// Only disconnected: the proxy still serves the withdrawal, and this may run within its signal.
void PortalRequest::Unsubscribe() { disconnect(request_.get(), nullptr, this, nullptr); }

PortalBackendWatch::PortalBackendWatch(QDBusConnection bus, QString session,
                                       std::function<void(const QString& backend)> ended)
    : bus_(std::move(bus)), session_(std::move(session)), ended_(std::move(ended)) {
  watcher_.setConnection(bus_);
  watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
          [this](const QString& backend) { ended_(backend); });
  auto* names = new QDBusPendingCallWatcher(bus_.interface()->asyncCall("ListNames"), this);
  connect(names, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) return;
    for (const QString& name : reply.value()) {
      if (name.startsWith(kBackendPrefix)) AskWhetherItServes(name);
    }
  });
}

void PortalBackendWatch::AskWhetherItServes(const QString& backend) {
  const QDBusMessage introspect = QDBusMessage::createMethodCall(
      backend, session_, QStringLiteral("org.freedesktop.DBus.Introspectable"), "Introspect");
  auto* reply = new QDBusPendingCallWatcher(bus_.asyncCall(introspect), this);
  connect(reply, &QDBusPendingCallWatcher::finished, this,
          [this, backend](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QString> description = *call;
            if (description.isError() || !description.value().contains(kBackendSession)) return;
            if (InputTraceOn()) {
              TraceInput("portal backend " + backend.toStdString() + " serves " +
                         session_.toStdString());
            }
            watcher_.addWatchedService(backend);
          });
}
