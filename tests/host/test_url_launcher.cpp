// The URL-launcher plug-in reached the way the module reaches it: only http and https
// addresses with a host get to the browser.
#include "base/error.h"
#include "base/launcher.h"
#include "engine_api.h"
#include "platform/platform_services.h"
#include "url_launcher_plugin.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrik;

class TestUrlLauncher : public QObject {
    Q_OBJECT

    QTemporaryDir bin;
    TamrikEngineRef engine = nullptr;

    // What the stand-in browser was asked to open, one address a line.
    QStringList opened() {
        QFile f(bin.filePath("opened"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        // The desktop's opener, standing in for the browser.
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        qputenv("XDG_CURRENT_DESKTOP", "X-Generic");

        TamrikEngineProject project{};
        project.struct_size = sizeof project;
        project.module_path = "data/app.so";
        engine = TamrikEngineCreate(&project);
        QVERIFY(engine);
        TamrikUrlLauncherRegisterWithRegistrar(
            TamrikEngineGetRegistrarForPlugin(engine, TAMRIK_URL_LAUNCHER_PLUGIN));
        registerPlatformServices([this](const char* plugin, const char* method, const char* arg) {
            return TamrikEngineCallPlugin(engine, plugin, method, arg);
        });
    }
    void cleanupTestCase() { TamrikEngineDestroy(engine); }

    void onlyWebAddressesReachTheBrowser_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://svc.example/download/tamrik-windows.zip" << true;
        QTest::newRow("http, upper-case scheme") << "HTTP://svc.example/a?b=1#c" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("mail") << "mailto:a@svc.example" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("option-like") << "-e https://svc.example" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesReachTheBrowser() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QFile::remove(bin.filePath("opened"));
        // The plug-in on its own refuses what is not a web address...
        const QByteArray utf8 = address.toUtf8();
        QCOMPARE(TamrikEngineCallPlugin(engine, TAMRIK_URL_LAUNCHER_PLUGIN,
                                        TAMRIK_URL_LAUNCHER_LAUNCH, utf8.constData()),
                 opens);
        // ...and the module's hand-over gets there through the registered service.
        bool failed = false;
        try {
            openUrl(address);
        } catch (const AppError&) {
            failed = true;
        }
        QCOMPARE(failed, !opens);
        QTRY_COMPARE(opened().size(), opens ? 2 : 0);
        if (opens)
            QCOMPARE(QUrl(opened().first()), QUrl(address));
    }

    void unknownPluginOrMethodIsRefused() {
        QVERIFY(!TamrikEngineCallPlugin(engine, "absent", TAMRIK_URL_LAUNCHER_LAUNCH,
                                        "https://svc.example/"));
        QVERIFY(!TamrikEngineCallPlugin(engine, TAMRIK_URL_LAUNCHER_PLUGIN, "delete",
                                        "https://svc.example/"));
    }
};

// The engine makes the application object, as it does for the host.
int main(int argc, char** argv) {
    TamrikEngineInitPlatform();
    TestUrlLauncher test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_url_launcher.moc"
