#include "forms/qt/ToolkitMessages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <mutex>

#include "platform/ErrorStream.h"

namespace {

// The toolkit's handler is a plain function, with no place for a context:
// these are its only way to the stream. A message is queued under the lock,
// so that none is still being queued once the stream has gone.
std::mutex &StreamLock() {
    static std::mutex lock;
    return lock;
}
TErrorStream *&Stream() {
    static TErrorStream *stream = nullptr;
    return stream;
}

void QueueMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const QByteArray line = (qFormatLogMessage(type, context, message) + '\n').toLocal8Bit();
    std::lock_guard held(StreamLock());
    if (!Stream())
        return;
    // The toolkit aborts the program after a fatal one: its last words are
    // the program's own, and get the time the program's end would give them.
    const bool fatal = type == QtFatalMsg;
    Stream()->Post({line.constData(), static_cast<size_t>(line.size())},
                   fatal ? TErrorStream::TFrom::Program : TErrorStream::TFrom::Toolkit);
    if (fatal)
        Stream()->WaitWritten(TErrorStream::kEndBudget);
}

} // namespace

TToolkitMessages::TToolkitMessages(TErrorStream &stream) {
    {
        std::lock_guard held(StreamLock());
        Stream() = &stream;
    }
    qInstallMessageHandler(QueueMessage);
}

TToolkitMessages::~TToolkitMessages() {
    std::lock_guard held(StreamLock());
    Stream() = nullptr;
}
