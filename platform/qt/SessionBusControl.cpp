// The running copy on the session bus: its commands, run as the window's buttons, and its run's
// state.
#include "platform/qt/SessionBusControl.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QWidget>
#include <algorithm>

#include "ApplicationAdaptor.h"
#include "Quenvar1Adaptor.h"
#include "platform/Application.h"
#include "platform/qt/QtForm.h"
#include "platform/qt/SessionBusNames.h"

namespace {

const QString kStateInterface = QStringLiteral("org.quenvar.Quenvar1");

}  // namespace

SessionBusControl::SessionBusControl() : told_(Application().CurrentRunState()) {
  new ApplicationAdaptor(this);
  new Quenvar1Adaptor(this);
  Application().OnRunStateChanged = [this](const RunState& state) { TellChanges(state); };
}

std::unique_ptr<SessionBusControl> SessionBusControl::Offer() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return nullptr;
  std::unique_ptr<SessionBusControl> control(new SessionBusControl);
  if (!bus.registerObject(kBusPath, control.get())) return nullptr;
  // Queued: the first copy owns the name, later ones wait behind it and are found all the same.
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus.interface()->registerService(kBusName, QDBusConnectionInterface::QueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return nullptr;  // the object is withdrawn as control goes
  return control;
}

SessionBusControl::~SessionBusControl() {
  Application().OnRunStateChanged = nullptr;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kBusPath);
  bus.interface()->unregisterService(kBusName);
}

bool SessionBusControl::Active() const { return Application().CurrentRunState().Active; }

int SessionBusControl::Count() const { return Application().CurrentRunState().Count; }

void SessionBusControl::Activate(const QVariantMap& /*platform_data*/) {
  if (!Admit()) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!dynamic_cast<QtFormWindow*>(widget) || !widget->isVisible()) continue;
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->raise();
    widget->activateWindow();
  }
}

void SessionBusControl::ActivateAction(const QString& action_name, const QVariantList& parameter,
                                       const QVariantMap& /*platform_data*/) {
  if (!Admit()) return;
  const auto action = std::find_if(kBusActions.begin(), kBusActions.end(), [&](const auto& known) {
    return action_name == QLatin1String(known.Name);
  });
  if (action == kBusActions.end()) {
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("Quenvar has no action \"%1\".").arg(action_name));
    return;
  }
  if (!parameter.isEmpty()) {
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("The action \"%1\" takes no parameter.").arg(action_name));
    return;
  }
  if (!Application().OnRunCommand || Application().Terminated()) {
    sendErrorReply(QDBusError::Failed, QStringLiteral("Quenvar is closing."));
    return;
  }
  // Answered before the command runs: what the command raises is shown in the error box, whose
  // own loop would hold the answer until the user closed it. Nothing else runs in between, so the
  // caller still learns of the command only once no tick can come before it.
  setDelayedReply(true);
  connection().send(message().createReply());
  Application().PerformRunCommand(action->Command);
}

bool SessionBusControl::Admit() {
  const QDBusReply<uint> caller = connection().interface()->serviceUid(message().service());
  if (!caller.isValid() || caller.value() != geteuid()) {
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Quenvar takes commands from its own user only."));
    return false;
  }
  if (QApplication::activeModalWidget()) {
    sendErrorReply(QDBusError::Failed,
                   QStringLiteral("Quenvar is showing a message; answer it first."));
    return false;
  }
  return true;
}

void SessionBusControl::TellChanges(const RunState& state) {
  QVariantMap changed;
  if (state.Active != told_.Active) changed.insert(QStringLiteral("Active"), state.Active);
  if (state.Count != told_.Count) changed.insert(QStringLiteral("Count"), state.Count);
  told_ = state;
  if (changed.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  signal << kStateInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}
