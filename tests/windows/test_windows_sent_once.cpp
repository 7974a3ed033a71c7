// The Windows build's service client over Windows' own TLS (Schannel, under Wine) against a
// server that reads the request and hangs up without a byte of reply: the request leaves
// once and the operation fails as having no connection; online makes its three probes and
// no more. A second copy of a POST would add a device or post a message twice.
#include "test_server.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using tamrik::test::Reply;
using tamrik::test::TestServer;

class TestWindowsSentOnce : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    QProcessEnvironment env;
    QString folder;

    QString wine(const QStringList& args, int timeoutMs = 240000) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(TAMRIK_WINE), args);
        // The server of this process answers while the program runs.
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("(did not end)");
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase() {
        const QString program = QStringLiteral(TAMRIK_BUILD_ROOT
                                               "/windows-dev/tests/windows/sent_once/tamrik_sent_once.exe");
        QVERIFY2(QFile::exists(program), "scripts/windows/build --dev makes it");
        // Beside the Qt DLLs and the TLS plug-in of the development folder.
        folder = root.filePath("folder");
        QVERIFY(QProcess::execute("cp", {"-r", TAMRIK_BUILD_ROOT "/windows-dev-folder/Tamrik", folder}) == 0);
        QVERIFY(QFile::copy(program, folder + "/sent_once.exe"));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("WINEPREFIX", root.filePath("prefix"));
        env.insert("WINEDEBUG", "-all");
        env.insert("WINEDLLOVERRIDES", "mscoree=;mshtml=");
        env.insert("HOME", root.path());
        wine({"wineboot", "-i"});
        // The test CA in the prefix's root store too, as a user's machine would hold it.
        QVERIFY(QProcess::execute("python3", {TAMRIK_SOURCE_DIR "/tests/windows/root_ca_reg.py",
                                              TestServer::caFile(), root.filePath("ca.reg")}) == 0);
        wine({"reg", "import", "Z:" + QDir::toNativeSeparators(root.filePath("ca.reg"))});
        QVERIFY(QFile::copy(TestServer::caFile(), folder + "/ca.pem"));
    }

    void cleanupTestCase() {
        QProcess::execute(QStringLiteral(TAMRIK_WINESERVER), {"-k"});
    }

    void sentOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("expected");
        for (const char* name : {"register", "info", "chatSend", "addDevice"})
            QTest::addRow("%s", name) << name << 1 << "network Нет связи с сервером";
        QTest::addRow("online") << "online" << 3 << "false";
    }
    void sentOnce() {
        QFETCH(QString, name);
        QFETCH(int, requests);
        QFETCH(QString, expected);
        TestServer server;
        QVERIFY(server.listen());
        Reply hangUp;
        hangUp.hangUp = true;
        server.setReply(hangUp);
        QCOMPARE(wine({"sent_once.exe", server.origin(), "ca.pem", name}), expected);
        QTest::qWait(500); // a copy sent late would still be counted
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(server.connections(), requests);
    }
};

QTEST_GUILESS_MAIN(TestWindowsSentOnce)
#include "test_windows_sent_once.moc"
