// The module's platform-service registration: each service guarded on its own, one
// debug line per failure naming it, the rest registered all the same.
#include "base/error.h"
#include "base/launcher.h"
#include "base/support_dir.h"
#include "message_log.h"
#include "platform/platform_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrik;

// Runs the registration once per data row, with the support folder usable or blocked and the
// plug-in call given or left empty. Each row lists the services expected to fail, and the captured
// debug lines must match that list in number and order. An address is then opened to see whether
// the launcher really got connected.
class TestPlatformServices : public QObject {
    Q_OBJECT

private slots:
    void eachServiceGuardedOnItsOwn_data() {
        QTest::addColumn<bool>("folderUsable");
        QTest::addColumn<bool>("pluginsGiven");
        QTest::addColumn<QStringList>("failed");
        QTest::newRow("all there") << true << true << QStringList{};
        QTest::newRow("no support folder")
            << false << true << QStringList{"application directories", "preferences store"};
        QTest::newRow("no plug-ins") << true << false << QStringList{"URL launcher"};
        QTest::newRow("nothing") << false << false
                                 << QStringList{"application directories", "preferences store",
                                                "URL launcher"};
    }
    void eachServiceGuardedOnItsOwn() {
        QFETCH(bool, folderUsable);
        QFETCH(bool, pluginsGiven);
        QFETCH(QStringList, failed);

        // A plain file stands where a folder would be needed, so file/x below it cannot be
        // created, whatever the user's rights.
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setSupportDirOverride(folderUsable ? tmp.filePath("support") : tmp.filePath("file/x"));
        // Clears an opener left by an earlier row, which would otherwise keep the rows without
        // plug-ins from throwing.
        setUrlOpener(nullptr);

        QStringList calls;
        PluginCall call;
        if (pluginsGiven)
            call = [&calls](const char* plugin, const char* method, const char* arg) {
                calls << QStringLiteral("%1 %2 %3").arg(plugin, method, arg);
                return true;
            };
        QStringList lines;
        {
            const test::MessageLog debug;
            registerPlatformServices(call);
            lines = debug.lines();
        }
        // Undone before the first check, since a failing QCOMPARE returns at once and would leave
        // the override to later rows.
        setSupportDirOverride({});

        // The sizes must agree first, because the loop indexes lines by positions in failed.
        QCOMPARE(lines.size(), failed.size());
        for (qsizetype i = 0; i < failed.size(); ++i) {
            QVERIFY2(lines[i].contains("registering the " + failed[i] + " failed"),
                     qPrintable(lines[i]));
            QVERIFY(lines[i].contains("the app may not function as expected"));
        }
        // The URL launcher hands addresses to the plug-in when it was registered.
        if (pluginsGiven) {
            // Comparing the whole list also shows that registering made no plug-in call of its
            // own.
            openUrl("https://svc.example/download/tamrik-windows.zip");
            QCOMPARE(calls, QStringList{"url_launcher launch "
                                        "https://svc.example/download/tamrik-windows.zip"});
        } else {
            QVERIFY_THROWS_EXCEPTION(AppError, openUrl("https://svc.example/"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlatformServices)
#include "test_platform_services.moc"
