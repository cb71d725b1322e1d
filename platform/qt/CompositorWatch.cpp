#include "platform/qt/CompositorWatch.h"

#include <glib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The message handler is a plain function, called on any thread.
std::atomic<WaylandConnection*> watched{nullptr};
std::atomic<QtMessageHandler> forwardTo{nullptr};

// A compositor that takes longer than this to answer is busy, not gone.
constexpr int kAnswerTimeoutMs = 500;

void EndIfCompositorGone(WaylandConnection* connection) {
  if (connection && !connection->Answers(kAnswerTimeoutMs)) connection->EndProgram();
}

// Every GLib log record of the process passes here (GLib takes one writer, for good). GTK's, as
// GTK logs that its connection broke, come first to the program, before GTK ends it in its own
// words.
GLogWriterOutput WriteLogRecord(GLogLevelFlags level, const GLogField* fields, gsize count,
                                gpointer) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0 &&
        std::strcmp(static_cast<const char*>(fields[i].value), "Gdk") == 0) {
      EndIfCompositorGone(watched);
    }
  }
  return g_log_writer_default(level, fields, count, nullptr);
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
  static std::once_flag writerSet;
  std::call_once(writerSet, [] { g_log_set_writer_func(WriteLogRecord, nullptr, nullptr); });
}

void CompositorWatch::EndIfGone() const { EndIfCompositorGone(connection_.get()); }

CompositorWatch::~CompositorWatch() {
  qInstallMessageHandler(previousHandler_);
  watched = nullptr;
}

void CompositorWatch::OnMessage(QtMsgType type, const QMessageLogContext& context,
                                const QString& text) {
  // The toolkit's connection breaking is the one warning that must not be the last word; the
  // compositor is asked only then, not at every warning of a run.
  WaylandConnection* connection = watched;
  if (type != QtDebugMsg && type != QtInfoMsg && text.contains(QLatin1String("Wayland"))) {
    EndIfCompositorGone(connection);
  }
  forwardTo.load()(type, context, text);
}
