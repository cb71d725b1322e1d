#pragma once

#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "engine/ClickOptions.h"
#include "platform/RunControl.h"

// The running copy on the user's session bus: the desktop-entry standard's
// org.freedesktop.Application (Activate, and ActivateAction "start", "stop", "toggle", run as the
// window's buttons are), and org.quenvar.Quenvar1, the run's state and the click options of the
// next run as properties whose changes are signalled. Every copy queues for the one well-known
// name, so that the command line finds them all. Calls from another user, commands the
// application refuses now (a start while a box is open) and calls after the loop ended are
// answered with an error and change nothing.
class SessionBusControl : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  // On the session bus, or null where there is none to be on (the window works as well without).
  static std::unique_ptr<SessionBusControl> Offer();
  ~SessionBusControl() override;

 public slots:
  void Activate(const QVariantMap& platform_data);
  void Open(const QStringList& uris, const QVariantMap& platform_data);
  void ActivateAction(const QString& action_name, const QVariantList& parameter,
                      const QVariantMap& platform_data);

  // org.freedesktop.DBus.Properties, served here rather than by Qt, whose own answers a value the
  // option does not take with "Internal error".
  QDBusVariant Get(const QString& interface_name, const QString& property_name);
  QVariantMap GetAll(const QString& interface_name);
  void Set(const QString& interface_name, const QString& property_name, const QDBusVariant& value);

 private:
  SessionBusControl();
  // Runs `admitted` with the call once the bus has said the caller is this copy's own user, who
  // alone may command it; else refuses the call. The call is answered by `admitted` or here.
  void WhenAdmitted(std::function<void(const QDBusMessage& call)> admitted);
  static void RaiseTheWindow();
  static void RunAction(const QDBusMessage& call, const QString& action_name,
                        const QVariantList& parameter);
  static void SetOption(const QDBusMessage& call, const QString& interface_name,
                        const QString& property_name, const QDBusVariant& value);
  static void Answer(const QDBusMessage& call);
  static void Refuse(const QDBusMessage& call, QDBusError::ErrorType type, const QString& why);
  // False, with the error sent as the reply, when the interface is none of this object's.
  static bool KnowsInterface(const QDBusMessage& call, const QString& interface_name);
  static void SayNoSuchProperty(const QDBusMessage& call, const QString& interface_name,
                                const QString& property_name);
  void TellChanges(const RunState& state);
  void TellChanges(const ClickOptions& options);
  void TellChanged(const QVariantMap& changed);

  RunState told_;
  ClickOptions toldOptions_;
};
