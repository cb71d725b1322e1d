#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "platform/RunControl.h"

// The running copy on the user's session bus: the desktop-entry standard's
// org.freedesktop.Application (Activate, and ActivateAction "start", "stop", "toggle", run as the
// window's buttons are), and org.quenvar.Quenvar1, the run's state as properties whose changes
// are signalled. Every copy queues for the one well-known name, so that the command line finds
// them all. Calls from another user, while a message box is open or after the loop ended are
// refused with an error and change nothing.
class SessionBusControl : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active)
  Q_PROPERTY(int Count READ Count)

 public:
  // On the session bus, or null where there is none to be on (the window works as well without).
  static std::unique_ptr<SessionBusControl> Offer();
  ~SessionBusControl() override;

  bool Active() const;
  int Count() const;

 public slots:
  void Activate(const QVariantMap& platform_data);
  void ActivateAction(const QString& action_name, const QVariantList& parameter,
                      const QVariantMap& platform_data);

 private:
  SessionBusControl();
  // False, with the error sent as the reply, when the caller may not command this copy now.
  bool Admit();
  void TellChanges(const RunState& state);

  RunState told_;
};
