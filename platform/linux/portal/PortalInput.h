#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/PointerInput.h"
#include "platform/linux/portal/RestoreToken.h"

// What the desktop portal answered Quenvar's request for the pointer.
struct PortalAnswer {
  enum class Outcome {
    Granted,     // `input` clicks through the desktop's remote desktop session
    NotOffered,  // the session bus has no remote desktop portal that offers a pointer
    NotGranted,  // the user declined, or the portal did not answer in time: `why` says which
    Failed,      // the portal failed: `why` says how
  };
  Outcome outcome = Outcome::NotOffered;
  std::unique_ptr<SystemInput> input;
  std::string why;  // a sentence for the user
};

// A request to the portal under way. Destroyed before its answer, it is withdrawn, and with it the
// desktop's question to the user.
class PortalQuestion {
 public:
  virtual ~PortalQuestion() = default;
};

// Asks the desktop portal's RemoteDesktop interface for a session with the pointer: GNOME, and KDE
// Plasma where the fake input is not granted. The desktop asks the user, at start-up and never
// during a run; where the portal can remember the answer (version 2 of the interface), the grant is
// kept in `tokens`, and the next start is not asked again. The session is kept for the program's
// life. `answered` is told once, from the event loop: the requests are driven by the portal's
// answers, so the program stays responsive while the user decides. onLost is told when the desktop
// later ends the session.
std::unique_ptr<PortalQuestion> AskPortalForInput(RestoreTokenFile tokens, InputLostHandler onLost,
                                                  std::function<void(PortalAnswer)> answered);
