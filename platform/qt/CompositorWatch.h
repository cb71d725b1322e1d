#pragma once

#include <QSocketNotifier>
#include <QtGlobal>
#include <memory>

#include "platform/linux/wayland/WaylandConnection.h"

// Ends the program deliberately when the Wayland compositor goes away, whichever connection
// notices first: the program's own, read from the event loop, or the toolkit's (Qt 6.4 warns and
// exits at once from whichever of its threads saw it break, so the warning is the moment to act),
// or GTK's, which Qt loads for its theme on GNOME (GTK says so in a message of its own and exits,
// so that message is the moment too).
class CompositorWatch {
 public:
  explicit CompositorWatch(std::shared_ptr<WaylandConnection> connection);
  CompositorWatch(const CompositorWatch&) = delete;
  CompositorWatch& operator=(const CompositorWatch&) = delete;
  ~CompositorWatch();

  // Ends the program, saying why, when the compositor no longer answers: what else went wrong
  // then (the portal's session ended with it) is its consequence.
  void EndIfGone() const;

 private:
  static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);

  std::shared_ptr<WaylandConnection> connection_;
  QSocketNotifier notifier_;
  QtMessageHandler previousHandler_;
};
