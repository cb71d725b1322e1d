// The command line's side: tells every copy running in this user's session, over the session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ApplicationProxy.h"
#include "platform/RunControl.h"
#include "platform/qt/SessionBusNames.h"

namespace {

constexpr QLatin1StringView kSenderConnection("quenvar-send");
// A copy that runs answers at once: one that has not within this time is stopped or hung, and
// says nothing of its run. The bus's own limit would be 25 s.
constexpr int kAnswerTimeMs = 3000;

// Qt's message, as the end of one sentence.
std::string Sentence(const QString& message) {
  std::string text = message.trimmed().toStdString();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text + ".";
}

}  // namespace

int SendToRunningCopies(RunCommand command) {
  // Qt's D-Bus needs an application object, not a display: this runs from a terminal or a
  // compositor's key binding just as well.
  int argc = 1;
  char name[] = "quenvar";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  // Once the answer is in, Qt has nothing more to say: as the process ends, Qt 6.4's D-Bus thread
  // closes the connection after the types it reads have been torn down, and warns of each on the
  // terminal of a command that must say one sentence at most.
  struct QuietAtExit {
    ~QuietAtExit() {
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
  } quietAtExit;

  // A connection of its own, given back here: Qt's shared one would not outlive this application
  // object, and `--start --open` goes on to open the window on the same bus.
  QDBusConnection bus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString(kSenderConnection));
  struct Disconnect {
    ~Disconnect() { QDBusConnection::disconnectFromBus(QString(kSenderConnection)); }
  } disconnect;
  if (!bus.isConnected()) {
    throw std::runtime_error("The session bus cannot be reached: " +
                             Sentence(bus.lastError().message()));
  }
  // The owner of the name and every copy queued behind it.
  const QDBusReply<QStringList> copies =
      bus.interface()->call(QStringLiteral("ListQueuedOwners"), QString(kBusName));
  if (copies.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) return 0;
  if (!copies.isValid()) {
    throw std::runtime_error("The session bus did not list the running copies: " +
                             Sentence(copies.error().message()));
  }

  const auto action = std::find_if(kBusActions.begin(), kBusActions.end(),
                                   [&](const auto& known) { return known.Command == command; });
  std::vector<std::pair<QString, QDBusPendingReply<>>> calls;
  for (const QString& copy : copies.value()) {
    ApplicationProxy running(copy, kBusPath, bus);
    running.setTimeout(kAnswerTimeMs);
    // All at once: one slow copy delays none of the others.
    calls.emplace_back(copy, running.ActivateAction(action->Name, {}, {}));
  }
  int acted = 0;
  int silent = 0;
  std::string refusal;
  for (auto& [copy, call] : calls) {
    call.waitForFinished();
    if (!call.isError()) {
      ++acted;
      continue;
    }
    switch (call.error().type()) {
      case QDBusError::ServiceUnknown:
      case QDBusError::UnknownObject:
        break;  // ended since the bus listed it: it does not run
      case QDBusError::NoReply:
      case QDBusError::Timeout:
      case QDBusError::TimedOut:
        // No answer in time, or none ever: the bus says the same of a copy that ended meanwhile.
        if (bus.interface()->isServiceRegistered(copy).value()) ++silent;
        break;
      default:
        if (refusal.empty()) refusal = Sentence(call.error().message());
    }
  }
  if (silent > 0) {
    const std::string within = " within " + std::to_string(kAnswerTimeMs / 1000) + " seconds.";
    throw CopiesDidNotAct(silent == 1 ? "A running Quenvar did not answer" + within
                                      : std::to_string(silent) +
                                            " running copies of Quenvar did not answer" + within);
  }
  // Copies that run but would not act say why, rather than seem not to run.
  if (!refusal.empty()) throw CopiesDidNotAct(refusal);
  return acted;
}
