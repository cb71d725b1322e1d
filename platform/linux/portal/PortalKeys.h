#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/RunControl.h"

// What the desktop portal answered Quenvar's request for its Start and Stop keys.
struct PortalKeysAnswer {
  enum class Outcome {
    Bound,       // `bound` holds the keys the desktop gave
    NotOffered,  // the session bus has no portal that offers global shortcuts
    Declined,    // the user declined: `why` says how
    Failed,      // the portal failed or did not answer: `why` says how
    Lost,        // after Bound: the keys are gone with their session; `why` says how
  };
  Outcome outcome = Outcome::NotOffered;
  // Each of kGlobalKeys the desktop holds, by id, and the desktop's text for its key. Once bound,
  // the same outcome tells of every change the user makes in the desktop's settings: empty when
  // the user took every key away.
  std::vector<std::pair<std::string, std::string>> bound;
  std::string why;                                         // a sentence for the user
};

// The keys held through the portal. Destroyed, it ends the session and with it the keys, or
// withdraws the request still under way.
class PortalKeys {
 public:
  virtual ~PortalKeys() = default;

  // Whether the desktop holds keys for the program: from the bind until the session is lost.
  virtual bool HoldsKeys() const = 0;
  // Whether, while it holds them, the desktop has a dialog of its own for them (the portal's
  // GlobalShortcuts from version 2 on).
  virtual bool OffersDesktopDialog() const = 0;
  // Asks the desktop to show that dialog, where OffersDesktopDialog. `failed` is told, from the
  // event loop, why it could not; nothing is told when the desktop takes the request.
  virtual void ShowDesktopDialog(std::function<void(const std::string& why)> failed) = 0;
};

// The desktop owns the keys it binds, and the user changes them in its settings: it is asked for
// the Start and Stop actions with the default keys as its suggestion, whatever Quenvar's settings
// choose for the keys it takes itself.
const std::vector<GlobalKey>& PortalKeysAskedFor();

// Asks the desktop portal's GlobalShortcuts interface for the Start and Stop keys, on a D-Bus connection of
// its own registered as `appId`, which the desktop remembers the user's choice for. `answered` is
// told once, from the event loop; `activated` is told each time the user presses one of the keys.
std::unique_ptr<PortalKeys> BindPortalKeys(const std::string& appId,
                                           std::function<void(PortalKeysAnswer)> answered,
                                           std::function<void(RunCommand)> activated);
