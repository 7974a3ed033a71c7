#include "message_log.h"

#include <QMutex>
#include <QMutexLocker>

namespace tamrik::test {

namespace {
// Guards the chain of logs and what each has seen.
QMutex& guard() {
    static QMutex m;
    return m;
}
MessageLog* innermost = nullptr;
// The handler that was there before the outermost log, for a message that comes while the
// last log ends.
QtMessageHandler before = nullptr;
} // namespace

MessageLog::MessageLog() {
    QMutexLocker lock(&guard());
    outer = innermost;
    innermost = this;
    previous = qInstallMessageHandler(record);
    if (!outer)
        before = previous;
}

MessageLog::~MessageLog() {
    QMutexLocker lock(&guard());
    qInstallMessageHandler(previous);
    innermost = outer;
}

QStringList MessageLog::lines() const {
    QMutexLocker lock(&guard());
    return seen;
}

void MessageLog::record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtMessageHandler passOn = nullptr;
    {
        QMutexLocker lock(&guard());
        for (MessageLog* log = innermost; log; log = log->outer) {
            log->seen << text;
            if (!passOn && log->previous != record)
                passOn = log->previous;
        }
        if (!passOn)
            passOn = before;
    }
    // Outside the lock: the handler before may itself write messages.
    if (passOn)
        passOn(type, context, text);
}

} // namespace tamrik::test
