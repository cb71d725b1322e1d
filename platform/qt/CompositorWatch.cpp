#include "platform/qt/CompositorWatch.h"

#include <atomic>
#include <utility>

namespace {

// The message handler is a plain function, called on any thread.
std::atomic<WaylandConnection*> watched{nullptr};
std::atomic<QtMessageHandler> forwardTo{nullptr};

// A compositor that takes longer than this to answer is busy, not gone.
constexpr int kAnswerTimeoutMs = 500;

}  // namespace

CompositorWatch::CompositorWatch(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)),
      notifier_(connection_->FileDescriptor(), QSocketNotifier::Read) {
  QObject::connect(&notifier_, &QSocketNotifier::activated,
                   [this] { connection_->DispatchPending(); });
  watched = connection_.get();
  previousHandler_ = qInstallMessageHandler(OnMessage);
  forwardTo = previousHandler_;
}

CompositorWatch::~CompositorWatch() {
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
