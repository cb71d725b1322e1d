// The running copy on the session bus: its commands, run as the window's buttons, its run's
// state, and the click options of its next run.
#include "platform/qt/SessionBusControl.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ApplicationAdaptor.h"
#include "Quenvar1Adaptor.h"
#include "platform/Application.h"
#include "platform/qt/QtForm.h"
#include "platform/qt/SessionBusNames.h"

namespace {

const QString kStateInterface = QStringLiteral("org.quenvar.Quenvar1");
const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

// Hands org.freedesktop.DBus.Properties to the control. An adaptor for the interface is served
// before Qt's own handling of it.
class PropertiesAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
  // Empty: Qt describes the interface in every introspection already.
  Q_CLASSINFO("D-Bus Introspection", "")

 public:
  explicit PropertiesAdaptor(SessionBusControl* control)
      : QDBusAbstractAdaptor(control), control_(control) {}

 public slots:
  QDBusVariant Get(const QString& interface_name, const QString& property_name) {
    return control_->Get(interface_name, property_name);
  }
  QVariantMap GetAll(const QString& interface_name) { return control_->GetAll(interface_name); }
  void Set(const QString& interface_name, const QString& property_name, const QDBusVariant& value) {
    control_->Set(interface_name, property_name, value);
  }

 private:
  SessionBusControl* control_;
};

std::optional<std::string_view> OptionNamed(const QString& name) {
  const std::string wanted = name.toStdString();
  const auto known = std::find(kClickOptionNames.begin(), kClickOptionNames.end(), wanted);
  if (known == kClickOptionNames.end()) return std::nullopt;
  return *known;
}

// Button is a string ("s"), every other option a number ("u"), as the interface describes them.
QMetaType OptionType(std::string_view name) {
  return name == "Button" ? QMetaType::fromType<QString>() : QMetaType::fromType<uint>();
}

QVariant OptionValue(const ClickOptions& options, std::string_view name) {
  const QString text = QString::fromStdString(ClickOptionText(options, name));
  if (OptionType(name) == QMetaType::fromType<QString>()) return text;
  return text.toUInt();
}

QString NameText(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QVariantMap StateProperties(const RunState& state) {
  return {{QStringLiteral("Active"), state.Active}, {QStringLiteral("Count"), state.Count}};
}

// Every property of org.quenvar.Quenvar1 as it stands.
QVariantMap QuenvarProperties() {
  QVariantMap all = StateProperties(Application().CurrentRunState());
  for (std::string_view name : kClickOptionNames) {
    all.insert(NameText(name), OptionValue(Application().Options(), name));
  }
  return all;
}

// Every property of the interface named as it stands; none named: Quenvar1's, the only one that
// has any.
QVariantMap PropertiesOf(const QString& interface_name) {
  return interface_name == kApplicationInterface ? QVariantMap() : QuenvarProperties();
}

// The D-Bus type of a value a caller sent: "u", "i", "s", "(ii)" ...
QString SignatureOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
    return qvariant_cast<QDBusArgument>(value).currentSignature();
  }
  return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

}  // namespace

SessionBusControl::SessionBusControl()
    : told_(Application().CurrentRunState()), toldOptions_(Application().Options()) {
  new ApplicationAdaptor(this);
  new Quenvar1Adaptor(this);
  new PropertiesAdaptor(this);
  Application().OnRunStateChanged = [this](const RunState& state) { TellChanges(state); };
  Application().OnOptionsPublished = [this](const ClickOptions& options) { TellChanges(options); };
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
  Application().OnOptionsPublished = nullptr;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kBusPath);
  bus.interface()->unregisterService(kBusName);
}

void SessionBusControl::Activate(const QVariantMap& platform_data) {
  // The token of whoever asked (a launcher, a dock): on Wayland the compositor brings a window to
  // the front only with one. Qt hands it over with the next activation.
  const QString token =
      platform_data
          .value(QStringLiteral("activation-token"),
                 platform_data.value(QStringLiteral("desktop-startup-id")))
          .toString();
  WhenAdmitted([token](const QDBusMessage& call) {
    Answer(call);
    if (!token.isEmpty()) {
      qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
      qputenv("DESKTOP_STARTUP_ID", token.toUtf8());
    }
    RaiseTheWindow();
  });
}

void SessionBusControl::Open(const QStringList& /*uris*/, const QVariantMap& /*platform_data*/) {
  sendErrorReply(QDBusError::NotSupported, QStringLiteral("Quenvar opens no files."));
}

void SessionBusControl::RaiseTheWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!dynamic_cast<QtFormWindow*>(widget) || !widget->isVisible()) continue;
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->raise();
    widget->activateWindow();
  }
}

void SessionBusControl::ActivateAction(const QString& action_name, const QVariantList& parameter,
                                       const QVariantMap& /*platform_data*/) {
  WhenAdmitted([action_name, parameter](const QDBusMessage& call) {
    RunAction(call, action_name, parameter);
  });
}

void SessionBusControl::RunAction(const QDBusMessage& call, const QString& action_name,
                                  const QVariantList& parameter) {
  const auto action = std::find_if(kBusActions.begin(), kBusActions.end(), [&](const auto& known) {
    return action_name == QLatin1String(known.Name);
  });
  if (action == kBusActions.end()) {
    return Refuse(call, QDBusError::InvalidArgs,
                  QStringLiteral("Quenvar has no action \"%1\".").arg(action_name));
  }
  if (!parameter.isEmpty()) {
    return Refuse(call, QDBusError::InvalidArgs,
                  QStringLiteral("The action \"%1\" takes no parameter.").arg(action_name));
  }
  const std::string refusal = Application().RunCommandRefusal(action->Command);
  if (!refusal.empty()) return Refuse(call, QDBusError::Failed, QString::fromStdString(refusal));
  // Answered before the command runs: what the command raises is shown in the error box, whose
  // own loop would hold the answer until the user closed it. Nothing else runs in between, so the
  // caller still learns of the command only once no tick can come before it.
  Answer(call);
  Application().PerformRunCommand(action->Command);
}

void SessionBusControl::WhenAdmitted(std::function<void(const QDBusMessage& call)> admitted) {
  // Answered later, by `admitted` or here: the bus is asked for the caller's user without
  // waiting, so that a command never holds the window or a tick.
  setDelayedReply(true);
  const QDBusMessage call = message();
  auto* user = new QDBusPendingCallWatcher(
      connection().interface()->asyncCall(QStringLiteral("GetConnectionUnixUser"), call.service()),
      this);
  connect(user, &QDBusPendingCallWatcher::finished, this,
          [call, admitted = std::move(admitted)](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            const QDBusPendingReply<uint> uid = *watcher;
            if (uid.isError() || uid.value() != geteuid()) {
              return Refuse(call, QDBusError::AccessDenied,
                            QStringLiteral("Quenvar takes commands from its own user only."));
            }
            admitted(call);
          });
}

void SessionBusControl::Answer(const QDBusMessage& call) {
  QDBusConnection::sessionBus().send(call.createReply());
}

void SessionBusControl::Refuse(const QDBusMessage& call, QDBusError::ErrorType type,
                               const QString& why) {
  QDBusConnection::sessionBus().send(call.createErrorReply(type, why));
}

QDBusVariant SessionBusControl::Get(const QString& interface_name, const QString& property_name) {
  if (!KnowsInterface(message(), interface_name)) {
    setDelayedReply(true);
    return {};
  }
  const QVariantMap all = PropertiesOf(interface_name);
  if (!all.contains(property_name)) {
    setDelayedReply(true);
    SayNoSuchProperty(message(), interface_name, property_name);
    return {};
  }
  return QDBusVariant(all.value(property_name));
}

QVariantMap SessionBusControl::GetAll(const QString& interface_name) {
  if (!KnowsInterface(message(), interface_name)) {
    setDelayedReply(true);
    return {};
  }
  return PropertiesOf(interface_name);
}

void SessionBusControl::Set(const QString& interface_name, const QString& property_name,
                            const QDBusVariant& value) {
  WhenAdmitted([interface_name, property_name, value](const QDBusMessage& call) {
    SetOption(call, interface_name, property_name, value);
  });
}

void SessionBusControl::SetOption(const QDBusMessage& call, const QString& interface_name,
                                  const QString& property_name, const QDBusVariant& value) {
  if (!KnowsInterface(call, interface_name)) return;
  const std::optional<std::string_view> name = OptionNamed(property_name);
  if (!name || interface_name == kApplicationInterface) {
    if (StateProperties({}).contains(property_name)) {
      return Refuse(call, QDBusError::PropertyReadOnly,
                    QStringLiteral("%1 tells of the run and cannot be set.").arg(property_name));
    }
    return SayNoSuchProperty(call, interface_name, property_name);
  }
  ClickOptions options = Application().Options();
  const QVariant given = value.variant();
  if (given.metaType() != OptionType(*name)) {
    // What the option takes, asked with a text no option takes.
    ClickOptions scratch;
    const std::string takes = SetClickOption(scratch, *name, "");
    return Refuse(call, QDBusError::InvalidArgs,
                  QStringLiteral("%1 takes %2, as a value of type \"%3\", not \"%4\".")
                      .arg(property_name, QString::fromStdString(takes),
                           QString::fromLatin1(QDBusMetaType::typeToSignature(OptionType(*name))),
                           SignatureOf(given)));
  }
  const QString text = given.toString();
  const std::string takes = SetClickOption(options, *name, text.toStdString());
  if (!takes.empty()) {
    return Refuse(call, QDBusError::InvalidArgs,
                  QStringLiteral("%1 takes %2, not \"%3\".")
                      .arg(property_name, QString::fromStdString(takes), text));
  }
  // For the next Start, as the settings dialog's OK, but not saved.
  Application().SetOptions(options);
  Answer(call);
}

bool SessionBusControl::KnowsInterface(const QDBusMessage& call, const QString& interface_name) {
  // None named: the property is looked for in every interface, which only Quenvar1 has.
  if (interface_name.isEmpty() || interface_name == kStateInterface ||
      interface_name == kApplicationInterface) {
    return true;
  }
  Refuse(call, QDBusError::UnknownInterface,
         QStringLiteral("Quenvar has no interface \"%1\".").arg(interface_name));
  return false;
}

void SessionBusControl::SayNoSuchProperty(const QDBusMessage& call, const QString& interface_name,
                                          const QString& property_name) {
  Refuse(call, QDBusError::UnknownProperty,
         QStringLiteral("%1 has no property \"%2\".")
             .arg(interface_name.isEmpty() ? QStringLiteral("Quenvar") : interface_name,
                  property_name));
}

void SessionBusControl::TellChanges(const RunState& state) {
  QVariantMap changed;
  if (state.Active != told_.Active) changed.insert(QStringLiteral("Active"), state.Active);
  if (state.Count != told_.Count) changed.insert(QStringLiteral("Count"), state.Count);
  told_ = state;
  TellChanged(changed);
}

void SessionBusControl::TellChanges(const ClickOptions& options) {
  QVariantMap changed;
  for (std::string_view name : kClickOptionNames) {
    const QVariant now = OptionValue(options, name);
    if (now != OptionValue(toldOptions_, name)) {
      changed.insert(NameText(name), now);
    }
  }
  toldOptions_ = options;
  TellChanged(changed);
}

void SessionBusControl::TellChanged(const QVariantMap& changed) {
  if (changed.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  signal << kStateInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

#include "SessionBusControl.moc"
