#include "platform/qt/CompositorWatch.h"

#include <glib.h>

#include <atomic>
#include <utility>

namespace {

// The message handler is a plain function, called on any thread.
std::atomic<WaylandConnection*> watched{nullptr};
std::atomic<QtMessageHandler> forwardTo{nullptr};

// A compositor that takes longer than this to answer is busy, not gone.
constexpr int kAnswerTimeoutMs = 500;

// GTK's messages, before GTK ends the program over a broken connection in its own words.
void OnGtkMessage(const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer) {
  WaylandConnection* connection = watched;
  if (connection && !connection->Answers(kAnswerTimeoutMs)) connection->EndProgram();
  g_log_default_handler(domain, level, text, nullptr);
}

}  // namespace

CompositorWatch::CompositorWatch(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)),
      notifier_(connection_->FileDescriptor(), QSocketNotifier::Read) {
  QObject::connect(&notifier_, &QSocketNotifier::activated,
                   [this] { connection_->DispatchPending(); });
  watched = connection_.get();
  previousHandler_ = qInstallMessageHandler(OnMessage);
  forwardTo = previousHandler_;
  gtkHandler_ = g_log_set_handler(
      "Gdk",
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      OnGtkMessage, nullptr);
}

CompositorWatch::~CompositorWatch() {
  g_log_remove_handler("Gdk", gtkHandler_);
  qInstallMessageHandler(previousHandler_);
  watched = nullptr;
}

void CompositorWatch::OnMessage(QtMsgType type, const QMessageLogContext& context,
                                const QString& text) {
  // The toolkit's connection breaking is the one warning that must not be the last word.
  WaylandConnection* connection = watched;
  if (type != QtDebugMsg && type != QtInfoMsg && connection &&
      !connection->Answers(kAnswerTimeoutMs)) {
    connection->EndProgram();
  }
  forwardTo.load()(type, context, text);
}
