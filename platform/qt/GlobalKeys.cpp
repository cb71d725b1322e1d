// The one place that knows every way to the Start and Stop keys from outside the window, and in
// which order they are tried.
#include "platform/qt/GlobalKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <string_view>

#include "ProgramIdentity.h"
#include "platform/linux/portal/PortalKeys.h"
#include "platform/linux/choice/GlobalKeysChoice.h"
#include "platform/linux/x11/X11KeyGrab.h"

namespace {

constexpr const char* kInWindowOnly =
    ", so they work only in its window: F10 starts a run, F11 and Esc stop it.";
constexpr int kKWinAnswerTime = 5000;  // ms

class GlobalKeysChooser;
// The keys the program takes now: it takes them in one way at a time.
GlobalKeysChooser* current = nullptr;

class GlobalKeysChooser : public QObject, public GlobalKeys {
 public:
  GlobalKeysChooser(bool x11Session, std::vector<GlobalKey> keys,
                    std::function<void(RunCommand)> perform, GlobalKeysNews tell)
      : x11Session_(x11Session),
        keys_(std::move(keys)),
        desktops_(CurrentDesktops()),
        perform_(std::move(perform)),
        tell_(std::move(tell)) {
    current = this;
    // From the event loop: what the user is told comes after the window is up.
    QTimer::singleShot(0, this, [this] {
      if (IsPlasma(desktops_)) return AskKWinVersion();
      Choose("");
    });
  }

  ~GlobalKeysChooser() override {
    if (current == this) current = nullptr;
  }

  bool DesktopHoldsKeys() const { return portal_ && portal_->HoldsKeys(); }

  // The portal's keys, where the desktop has its own dialog for them.
  PortalKeys* WithDesktopDialog() const {
    return portal_ && portal_->OffersDesktopDialog() ? portal_.get() : nullptr;
  }

 private:
  // Plasma is as old as its KWin, which names its version in its support information.
  void AskKWinVersion() {
    auto* reply = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall("org.kde.KWin", "/KWin", "org.kde.KWin",
                                           "supportInformation"),
            kKWinAnswerTime),
        this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* r) {
      r->deleteLater();
      Choose(KWinVersionIn(r->reply().arguments().value(0).toString().toStdString()));
    });
  }

  void Choose(const std::string& kwinVersion) {
    if (!PortalKeysUsable(desktops_, kwinVersion)) return UseFallback();
    portal_ = BindPortalKeys(
        QUENVAR_APP_ID, [this](PortalKeysAnswer answer) { OnPortalAnswer(std::move(answer)); },
        perform_);
  }

  void OnPortalAnswer(PortalKeysAnswer answer) {
    using Outcome = PortalKeysAnswer::Outcome;
    switch (answer.outcome) {
      case Outcome::Bound: {
        if (answer.bound.empty()) {
          return tell_(std::string("The desktop no longer holds Quenvar's Start and Stop keys") +
                           kInWindowOnly,
                       true);
        }
        std::vector<BoundKey> keys;
        for (auto& [id, trigger] : answer.bound) keys.push_back({id, trigger});
        return tell_(KeysInForce(PortalKeysAskedFor(), keys), false);
      }
      case Outcome::NotOffered:
        return UseFallback();
      case Outcome::Declined:
        return tell_(std::string("The desktop's request for Quenvar's Start and Stop keys ") +
                         answer.why + kInWindowOnly,
                     true);
      case Outcome::Failed:
        // A portal may list global shortcuts that no backend of this desktop can serve.
        return UseFallback(answer.why + " ");
      case Outcome::Lost:
        return tell_(answer.why + kInWindowOnly, true);
    }
  }

  // `failure`: why the portal gave no keys, said before what comes instead.
  void UseFallback(const std::string& failure = "") {
    const GlobalKeysFallback fallback = WithoutPortal(x11Session_, desktops_, keys_);
    if (!fallback.grab) return tell_(failure + fallback.advice, true);
    try {
      grab_ = std::make_unique<X11KeyGrab>(keys_);
    } catch (const std::exception& error) {
      return tell_(failure + error.what(), true);
    }
    if (!failure.empty())
      tell_(failure + "Quenvar takes the keys from the X server instead.", false);
    notifier_ = std::make_unique<QSocketNotifier>(grab_->ConnectionFd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
      for (RunCommand command : grab_->ReadPresses()) perform_(command);
    });
    std::vector<BoundKey> keys;
    std::string taken;
    for (const GlobalKey& key : keys_) {
      const bool held =
          std::any_of(grab_->Taken().begin(), grab_->Taken().end(),
                      [&key](const GlobalKey& t) { return std::string_view(t.Id) == key.Id; });
      if (held) {
        taken += (taken.empty() ? "" : " ") + KeyTakenMessage(key);
      } else {
        keys.push_back({key.Id, KeyText(key.Chord)});
      }
    }
    if (!keys.empty()) tell_(KeysInForce(keys_, keys), false);
    if (!taken.empty()) tell_(taken, true);
  }

  bool x11Session_;
  std::vector<GlobalKey> keys_;
  std::string desktops_;
  std::function<void(RunCommand)> perform_;
  GlobalKeysNews tell_;
  std::unique_ptr<PortalKeys> portal_;
  std::unique_ptr<X11KeyGrab> grab_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::string CurrentDesktops() {
  std::string desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
  // sway sets no XDG_CURRENT_DESKTOP of its own, but SWAYSOCK for its clients.
  if (!qEnvironmentVariableIsEmpty("SWAYSOCK")) desktops += ":sway";
  return desktops;
}

bool DesktopHoldsKeys() { return current && current->DesktopHoldsKeys(); }

bool DesktopKeysDialogOffered() { return current && current->WithDesktopDialog(); }

void ShowDesktopKeysDialog(std::function<void(const std::string& why)> failed) {
  if (PortalKeys* keys = current ? current->WithDesktopDialog() : nullptr) {
    return keys->ShowDesktopDialog(std::move(failed));
  }
  // Lost while the settings dialog was open.
  QTimer::singleShot(
      0, [failed] { failed("The desktop no longer holds Quenvar's Start and Stop keys."); });
}

std::unique_ptr<GlobalKeys> StartGlobalKeys(bool x11Session, std::vector<GlobalKey> keys,
                                            std::function<void(RunCommand)> perform,
                                            GlobalKeysNews tell) {
  return std::make_unique<GlobalKeysChooser>(x11Session, std::move(keys), std::move(perform),
                                             std::move(tell));
}
