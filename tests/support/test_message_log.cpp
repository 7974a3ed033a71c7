// The debug-output recorder the secrecy checks rely on: a message from any thread is
// recorded, reaches the handler that was there before exactly once, and that handler is
// back when the recorder ends, nested recorders included.
#include "message_log.h"

#include <QTest>
#include <QThread>

using tamrik::test::MessageLog;

namespace {

QStringList reached; // what the handler before the recorders received
void below(QtMsgType, const QMessageLogContext&, const QString& text) {
    reached << text;
}

} // namespace

class TestMessageLog : public QObject {
    Q_OBJECT

private slots:
    void recordsEveryThreadAndPassesEachMessageOnOnce() {
        reached.clear();
        const QtMessageHandler testHandler = qInstallMessageHandler(below);
        {
            MessageLog outer;
            qDebug("before");
            {
                MessageLog inner;
                QThread* other = QThread::create([] { qWarning("from another thread"); });
                other->start();
                QVERIFY(other->wait(5000));
                delete other;
                qInfo("inside");
                QCOMPARE(inner.lines(), (QStringList{"from another thread", "inside"}));
            }
            qDebug("after");
            QCOMPARE(outer.lines(),
                     (QStringList{"before", "from another thread", "inside", "after"}));
        }
        qDebug("ended");
        const QtMessageHandler back = qInstallMessageHandler(testHandler);
        QVERIFY(back == &below);
        QCOMPARE(reached, (QStringList{"before", "from another thread", "inside", "after", "ended"}));
    }
};

QTEST_GUILESS_MAIN(TestMessageLog)
#include "test_message_log.moc"
