#pragma once

// Records the program's debug output (qDebug, qInfo, qWarning, ... from any thread) while it
// lives, passing each message on to the handler that was there before, and puts that handler
// back at its end:
//
//   tamrik::test::MessageLog debug;
//   registerPlatformServices(call);
//   QCOMPARE(debug.lines().size(), 1);
//
// Logs may nest (each records what comes while it lives); they end in the reverse order.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tamrik::test {

class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // The texts of the messages so far, in order.
    QStringList lines() const;

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text);

    MessageLog* outer;
    QtMessageHandler previous;
    QStringList seen;
};

} // namespace tamrik::test
