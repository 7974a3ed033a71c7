// KDE Plasma's proxy setting, written by the app and read back through KDE's own
// kreadconfig5 (a program of its own), on a "kioslaverc" in a configuration folder of each
// test's own, with a private session bus for the change notice; and the choice between
// KDE's setting and GNOME's.
#include "core/gnome_proxy_settings.h"
#include "core/housekeeping.h"
#include "core/kde_proxy_settings.h"
#include "core/system_proxy.h"
#include "engine_fixture.h"

#include <QDBusConnection>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace tamrik;
using namespace tamrik::testing;

namespace {
using Values = QMap<QString, QString>;
const QString absent = "<absent>";

// One value as KDE's programs read it, "<absent>" when it does not exist.
QString kread(const QString& name, const QString& group = "Proxy Settings") {
    QProcess p;
    p.start("kreadconfig5", {"--file", "kioslaverc", "--group", group, "--key", name,
                             "--default", absent});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return "<failed: " + QString::fromUtf8(p.readAllStandardError()) + ">";
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    out.chop(1); // the line end
    return out;
}
Values proxyValues() {
    Values out;
    for (const QString& name : KdeProxySettings::valueNames)
        out[name] = kread(name);
    return out;
}
// Entries beside ours, which no switch may touch.
Values otherValues() {
    return {{"ftpProxy", kread("ftpProxy")},
            {"Proxy Config Script", kread("Proxy Config Script")},
            {"CacheDir", kread("CacheDir", "Cache Settings")}};
}
Values switchedOn(quint16 port) {
    return {{"ProxyType", "1"},
            {"httpProxy", "http://127.0.0.1 " + QString::number(port)},
            {"httpsProxy", "http://127.0.0.1 " + QString::number(port)},
            {"NoProxyFor", KdeProxySettings::noProxyFor()},
            {"ReversedException", "false"}};
}

// A configuration folder of its own, with "kioslaverc" as KDE's settings module leaves it.
class KdeConfig {
public:
    explicit KdeConfig(const QByteArray& kioslaverc = {}) {
        QVERIFY(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        if (!kioslaverc.isEmpty())
            writeAll(file(), kioslaverc);
    }
    QString file() const { return home.path() + "/kioslaverc"; }

    QTemporaryDir home;
};
} // namespace

class TestKdeProxy : public QObject {
    Q_OBJECT

public slots:
    void reparse(const QString& protocol) { announced << protocol; }

private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable("kreadconfig5").isEmpty(),
                 "kreadconfig5 (libkf5config-bin) is needed");
    }

    // Switch on, switch on again, restore: KDE reads our proxy while it is on, and the
    // user's own values afterwards exactly, a key that was not there removed again rather
    // than left empty; our own leftover is never taken for the user's.
    void switchAndRestore_data() {
        QTest::addColumn<QByteArray>("kioslaverc");
        QTest::addColumn<Values>("back"); // what the restore leaves where not the user's
        QTest::newRow("no file at all") << QByteArray() << Values{};
        QTest::newRow("user's own proxy")
            << QByteArray("[Proxy Settings]\nNoProxyFor=localhost,.corp\nProxyType=1\n"
                          "ReversedException=false\nftpProxy=ftp://proxy.corp 2121\n"
                          "httpProxy=http://proxy.corp 3128\nhttpsProxy=http://proxy.corp:3129\n"
                          "\n[Cache Settings]\nCacheDir=/home/user/.cache\n")
            << Values{};
        QTest::newRow("proxy for the listed hosts only")
            << QByteArray("[Proxy Settings]\nNoProxyFor=intranet.corp\nProxyType=1\n"
                          "ReversedException=true\nhttpProxy=http://gate.corp 8080\n")
            << Values{};
        QTest::newRow("script, other keys absent")
            << QByteArray("[Proxy Settings]\nProxy Config Script=http://wpad.corp/wpad.dat\n"
                          "ProxyType=2\n")
            << Values{};
        QTest::newRow("empty values and odd texts")
            << QByteArray("[Proxy Settings]\nNoProxyFor=\\s спутник.рф,-local\nProxyType=0\n"
                          "httpProxy=\nhttpsProxy=-x 1\n")
            << Values{};
        // Comments, an inner group, a key in another language and escapes stay exactly.
        QTest::newRow("every line kept")
            << QByteArray("# written by hand\n[Proxy Settings]\nProxyType=2\n"
                          "httpProxy=http://gate.corp:8080 \\s\nhttpProxy[de]=http://de.corp\n"
                          "\n# beside\nhttpsProxy=\nNoProxyFor=a\\tb\nReversedException=false\n"
                          "[Proxy Settings][Inner]\nhttpProxy=http://inner.corp 1\n"
                          "[Cache Settings]\nCacheDir=/c\n")
            << Values{};
        QTest::newRow("our own leftover")
            << QByteArray("[Proxy Settings]\nNoProxyFor=" + KdeProxySettings::noProxyFor().toUtf8() +
                          "\nProxyType=1\nReversedException=false\n"
                          "httpProxy=http://127.0.0.1:4000\nhttpsProxy=http://127.0.0.1:4000\n")
            << Values{{"ProxyType", "0"},
                      {"httpProxy", absent},
                      {"httpsProxy", absent},
                      {"NoProxyFor", absent},
                      {"ReversedException", absent}};
    }
    void switchAndRestore() {
        QFETCH(QByteArray, kioslaverc);
        QFETCH(Values, back);
        FakeMachine m;
        KdeConfig kde(kioslaverc);
        const Values before = proxyValues();
        const Values others = otherValues();
        Values expected = before;
        expected.insert(back);

        SystemProxy proxy(std::make_unique<KdeProxySettings>());
        run(proxy.setProxy(4242));
        QVERIFY(!proxy.absent());
        const QByteArray saved = readAll(m.supportFile("proxy-prev.json"));
        QVERIFY(!saved.isEmpty());
        QCOMPARE(proxyValues(), switchedOn(4242));
        run(proxy.setProxy(5555));
        QCOMPARE(proxyValues(), switchedOn(5555));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);

        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(proxyValues(), expected);
        QCOMPARE(otherValues(), others);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        // Where the user had all of our keys, the file comes back byte for byte.
        if (!before.values().contains(absent) && back.isEmpty())
            QCOMPARE(readAll(kde.file()), kioslaverc);
    }

    // A proxy address KDE holds in either of its forms is read as the address it is: ours
    // (127.0.0.1 over HTTP, with our bypass list) and at which port.
    void readsBothAddressForms_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("http");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("points");
        QTest::newRow("settings module's form") << "1" << "http://127.0.0.1 4242" << true << true;
        QTest::newRow("colon form") << "1" << "http://127.0.0.1:4242" << true << true;
        QTest::newRow("no scheme") << "1" << "127.0.0.1:4242" << true << true;
        QTest::newRow("trailing slash") << "1" << "http://127.0.0.1:4242/" << true << true;
        QTest::newRow("another port") << "1" << "http://127.0.0.1 4243" << true << false;
        QTest::newRow("switched off") << "0" << "http://127.0.0.1 4242" << true << false;
        QTest::newRow("another host") << "1" << "http://10.0.0.1 4242" << false << false;
        QTest::newRow("socks proxy") << "1" << "socks://127.0.0.1 4242" << false << false;
        QTest::newRow("port out of range") << "1" << "http://127.0.0.1:70000" << false << false;
        QTest::newRow("no port") << "1" << "http://127.0.0.1" << false << false;
    }
    void readsBothAddressForms() {
        QFETCH(QString, type);
        QFETCH(QString, http);
        QFETCH(bool, own);
        QFETCH(bool, points);
        KdeConfig kde("[Proxy Settings]\nNoProxyFor=" + KdeProxySettings::noProxyFor().toUtf8() +
                      "\nProxyType=" + type.toUtf8() + "\nhttpProxy=" + http.toUtf8() + "\n");
        KdeProxySettings settings;
        const ProxySettings::Values values = run(settings.read());
        QCOMPARE(values.value(1), std::optional(http));
        QVERIFY(!values.value(4));
        QCOMPARE(settings.isOwn(values), own);
        QCOMPARE(settings.pointsAt(values, 4242), points);
    }

    // A write that does not take ends the switch and the type never says manual: a group
    // the administrator locked (in the user's file or the system's), or a file that cannot
    // be stored; the restore then finds the user's values as they were.
    void writeThatDoesNotTakeFailsTheSwitch_data() {
        QTest::addColumn<QByteArray>("kioslaverc"); // empty: a folder in the file's place
        QTest::addColumn<QString>("why");
        QTest::addColumn<QByteArray>("system"); // the system's kioslaverc
        QTest::newRow("group locked by the administrator")
            << QByteArray("[Proxy Settings][$i]\nProxyType=0\nhttpProxy=http://gate.corp 8080\n")
            << "настройки прокси KDE закрыты администратором (httpProxy)" << QByteArray();
        QTest::newRow("key locked in the system's file")
            << QByteArray("[Proxy Settings]\nProxyType=0\n")
            << "настройки прокси KDE закрыты администратором (httpsProxy)"
            << QByteArray("[Proxy Settings]\nhttpProxy[$i]=http://127.0.0.1 4242\n"
                          "httpsProxy[$i]=http://gate.corp 8080\n");
        QTest::newRow("whole system file locked")
            << QByteArray("[Proxy Settings]\nProxyType=0\n")
            << "настройки прокси KDE закрыты администратором (httpProxy)"
            << QByteArray("[$i]\n[Proxy Settings]\nProxyType=0\n");
        QTest::newRow("file cannot be stored")
            << QByteArray() << "httpProxy не записалось" << QByteArray();
    }
    void writeThatDoesNotTakeFailsTheSwitch() {
        QFETCH(QByteArray, kioslaverc);
        QFETCH(QString, why);
        QFETCH(QByteArray, system);
        FakeMachine m;
        KdeConfig kde(kioslaverc);
        QTemporaryDir systemDir;
        const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
        const auto restoreDirs = qScopeGuard([&] { qputenv("XDG_CONFIG_DIRS", dirs); });
        qputenv("XDG_CONFIG_DIRS", systemDir.path().toUtf8());
        if (!system.isEmpty())
            writeAll(systemDir.path() + "/kioslaverc", system);
        if (kioslaverc.isEmpty())
            QVERIFY(QDir().mkdir(kde.file()));
        const Values before = proxyValues();
        SystemProxy proxy(std::make_unique<KdeProxySettings>());
        QCOMPARE(failure(proxy.setProxy(4242)), "Не получилось включить системный прокси: " + why);
        QCOMPARE(proxyValues(), before);
        QVERIFY(QFile::exists(m.supportFile("proxy-prev.json")));

        QVERIFY(run(proxy.restoreProxy()));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(proxyValues(), before);
    }

    // KDE's running programs are told of each switch and restore, over the session bus.
    void changesAreAnnounced() {
        FakeMachine m;
        KdeConfig kde;
        // A connection of its own, as KDE's programs listen from theirs, made now so that
        // the notices of the tests before do not reach it.
        QDBusConnection listener =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener");
        const auto close = qScopeGuard([] { QDBusConnection::disconnectFromBus("listener"); });
        QVERIFY(listener.connect({}, "/KIO/Scheduler", "org.kde.KIO.Scheduler",
                                 "reparseSlaveConfiguration", this, SLOT(reparse(QString))));
        announced.clear();
        SystemProxy proxy(std::make_unique<KdeProxySettings>());
        run(proxy.setProxy(4242));
        QVERIFY(QTest::qWaitFor([&] { return announced.size() == 1; }, 5000));
        QVERIFY(run(proxy.restoreProxy()));
        QVERIFY(QTest::qWaitFor([&] { return announced.size() == 2; }, 5000));
        QCOMPARE(announced, (QStringList{"", ""}));
    }

    // A Plasma session whose folder of settings is no folder has no setting the app can
    // switch: the core starts all the same, saves and writes nothing, and names the
    // engine's port under the button.
    void noSettingWithoutAFolder() {
        FakeMachine m;
        KdeConfig kde;
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        const QString notAFolder = kde.home.path() + "/not-a-folder";
        writeAll(notAFolder, "");
        qputenv("XDG_CONFIG_HOME", notAFolder.toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        DesktopCore::Options options;
        options.engineDir = TAMRIK_FAKE_ENGINE_DIR;
        options.system = System::native;
        options.mode = TunnelMode::proxy; // the tests run as root too
        DesktopCore core(options);
        run(core.start(fakeConfig(json::object())));
        qputenv("XDG_CONFIG_HOME", home);
        qunsetenv("XDG_CURRENT_DESKTOP");
        QCOMPARE(run(core.state()), CoreState::started);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QVERIFY(!QFile::exists(kde.file()));
        QVERIFY2(core.note().contains("127.0.0.1:" + QString::number(writtenPort(m))),
                 qPrintable(core.note()));
        run(core.stop());
    }

    // A Plasma session names itself KDE, in any case and among other names; every other
    // session keeps GNOME's setting.
    void sessionChoosesItsSetting_data() {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<bool>("kde");
        QTest::newRow("Plasma") << QByteArray("KDE") << true;
        QTest::newRow("lower case") << QByteArray("kde") << true;
        QTest::newRow("among others") << QByteArray("X-Custom:KDE") << true;
        QTest::newRow("GNOME") << QByteArray("ubuntu:GNOME") << false;
        QTest::newRow("none named") << QByteArray() << false;
    }
    void sessionChoosesItsSetting() {
        QFETCH(QByteArray, desktop);
        QFETCH(bool, kde);
        if (desktop.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", desktop);
        const auto settings = proxySettingsOf(System::native);
        qunsetenv("XDG_CURRENT_DESKTOP");
        QCOMPARE(dynamic_cast<KdeProxySettings*>(settings.get()) != nullptr, kde);
        QCOMPARE(dynamic_cast<GnomeProxySettings*>(settings.get()) != nullptr, !kde);
    }

private:
    QStringList announced;
};

QTEST_GUILESS_MAIN(TestKdeProxy)
#include "test_kde_proxy.moc"
