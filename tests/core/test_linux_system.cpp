// The core's Linux side: GNOME's proxy setting (looked at and set up through gsettings,
// a program of its own) on a private session bus with dconf, the engine's processes through /proc and signals, an engine that
// outlives its app, and the engine no pid file names any more.
#include "core/gnome_proxy_settings.h"
#include "base/error.h"
#include "core/system_proxy.h"
#include "engine_fixture.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {
QStringList keys() {
    return GnomeProxySettings::valueNames;
}

QString gsettings(const QStringList& args) {
    QProcess p;
    p.start("gsettings", args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return "<failed: " + QString::fromUtf8(p.readAllStandardError()) + ">";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
QStringList schemaKey(const QString& name) {
    const qsizetype dot = name.indexOf('.');
    return dot < 0 ? QStringList{"org.gnome.system.proxy", name}
                   : QStringList{"org.gnome.system.proxy." + name.left(dot), name.mid(dot + 1)};
}
QMap<QString, QString> proxyValues() {
    QMap<QString, QString> out;
    for (const QString& k : keys())
        out[k] = gsettings(QStringList{"get"} + schemaKey(k));
    return out;
}
void setProxyValues(const QMap<QString, QString>& values) {
    for (const QString& k : keys()) {
        if (values.contains(k))
            QCOMPARE(gsettings(QStringList{"set"} + schemaKey(k) + QStringList{values[k]}), "");
        else
            QCOMPARE(gsettings(QStringList{"reset"} + schemaKey(k)), "");
    }
}

// Starts an engine as the core would (in the engine's folder, "run -c config"), but not as
// a child of this process.
qint64 startEngine(const QString& dir, const QString& config, const QString& cwd = {}) {
    qint64 pid = 0;
    if (!QProcess::startDetached(engineFile(dir), {"run", "-c", config}, cwd.isEmpty() ? dir : cwd,
                                 &pid))
        return 0;
    return QTest::qWaitFor([&] { return running(pid); }, 5000) ? pid : 0;
}

// The app of the outlives-its-app case, run as a child: starts the core with the given
// support folder and configuration, says "started" once the engine runs, then waits to
// be killed.
int appMode(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setSupportDirOverride(QString::fromLocal8Bit(argv[2]));
    DesktopCore::Options options;
    options.engineDir = TAMRIK_FAKE_ENGINE_DIR;
    options.system = System::native;
    options.mode = TunnelMode::proxy; // the tests run as root too
    auto* core = new DesktopCore(options);
    auto starting = core->start(QString::fromUtf8(argv[3]));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(QString::fromLocal8Bit(argv[2]) + "/core.pid")) {
            std::printf("started\n");
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    return app.exec();
}
} // namespace

class TestLinuxSystem : public QObject {
    Q_OBJECT

private slots:
    // Switch on, switch on again, restore: the user's values come back exactly, and
    // our own leftover proxy is never taken for the user's.
    void gnomeSwitchAndRestore_data() {
        QTest::addColumn<QVariantMap>("user");
        QTest::addColumn<QVariantMap>("back"); // what the restore leaves; empty: the user's
        QTest::newRow("defaults") << QVariantMap{} << QVariantMap{};
        QTest::newRow("user's own proxy")
            << QVariantMap{{"mode", "'manual'"},
                           {"http.host", "'proxy.corp'"},
                           {"http.port", "3128"},
                           {"https.host", "'secure.corp'"},
                           {"https.port", "3129"},
                           {"ignore-hosts", "['localhost', '*.corp']"}}
            << QVariantMap{};
        QTest::newRow("our own leftover")
            << QVariantMap{{"mode", "'manual'"},
                           {"http.host", "'127.0.0.1'"},
                           {"http.port", "4000"},
                           {"ignore-hosts", GnomeProxySettings::ignoreHosts()}}
            << QVariantMap{{"mode", "'none'"}};
    }
    void gnomeSwitchAndRestore() {
        QFETCH(QVariantMap, user);
        QFETCH(QVariantMap, back);
        FakeMachine m;
        QMap<QString, QString> userValues;
        for (auto it = user.cbegin(); it != user.cend(); ++it)
            userValues[it.key()] = it.value().toString();
        setProxyValues(userValues);
        const auto before = proxyValues();
        QMap<QString, QString> expected = before;
        if (!back.isEmpty()) {
            setProxyValues({});
            expected = proxyValues();
            for (auto it = back.cbegin(); it != back.cend(); ++it)
                expected[it.key()] = it.value().toString();
            setProxyValues(userValues);
        }

        SystemProxy proxy(std::make_unique<GnomeProxySettings>());
        run(proxy.setProxy(4242));
        QVERIFY(!proxy.absent());
        const QByteArray saved = readAll(m.supportFile("proxy-prev.json"));
        QVERIFY(!saved.isEmpty());
        QCOMPARE(proxyValues(), (QMap<QString, QString>{{"mode", "'manual'"},
                                                        {"http.host", "'127.0.0.1'"},
                                                        {"http.port", "4242"},
                                                        {"https.host", "'127.0.0.1'"},
                                                        {"https.port", "4242"},
                                                        {"ignore-hosts",
                                                         GnomeProxySettings::ignoreHosts()}}));
        run(proxy.setProxy(5555));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);

        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(proxyValues(), expected);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        setProxyValues({});
    }

    // The store refuses to keep a change (its folder is gone): the switch fails with a
    // clear error naming the first value not kept, and the mode is not on; a saved value that no
    // longer reads as its key's type is left out of the restore, the others come back,
    // and the saved file stays for the next try.
    void gnomeFaults() {
        FakeMachine m;
        setProxyValues({});
        const QString store = qEnvironmentVariable("XDG_CONFIG_HOME") + "/dconf";
        QVERIFY(QDir(store).exists());
        QVERIFY(QDir().rename(store, store + ".away"));
        writeAll(store, "not a folder");
        SystemProxy proxy(std::make_unique<GnomeProxySettings>());
        QString why;
        try {
            run(proxy.setProxy(4242));
        } catch (const AppError& e) {
            why = e.message();
        }
        QFile::remove(store);
        QVERIFY(QDir().rename(store + ".away", store));
        QCOMPARE(why, "Не получилось включить системный прокси: http.host не сохранилось");
        QCOMPARE(proxyValues().value("mode"), "'none'");
        QCOMPARE(proxyValues().value("http.host"), "''");

        setProxyValues({{"mode", "'manual'"}, {"http.host", "'127.0.0.1'"}, {"http.port", "4242"}});
        const QByteArray saved = R"({"mode":"'none'","http.host":"'proxy.corp'",)"
                                 R"("http.port":"'not a number'","https.host":null,)"
                                 R"("https.port":null,"ignore-hosts":"['localhost']"})";
        writeAll(m.supportFile("proxy-prev.json"), saved);
        QVERIFY(run(proxy.restoreProxy()));
        const auto now = proxyValues();
        QCOMPARE(now.value("mode"), "'none'");
        QCOMPARE(now.value("http.host"), "'proxy.corp'");
        QCOMPARE(now.value("http.port"), "4242");
        QCOMPARE(now.value("ignore-hosts"), "['localhost']");
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);
        setProxyValues({});
    }

    // A session without a usable settings store: nothing is switched or saved, and the
    // core's note says where the engine's port is.
    void noSettingInTheSession() {
        FakeMachine m;
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        SystemProxy proxy(std::make_unique<GnomeProxySettings>());
        run(proxy.setProxy(4242));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QVERIFY(proxy.absent());
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(proxyValues().value("mode"), "'none'");
        QVERIFY(!run(proxy.restoreProxy()));
    }

    // Our engine is known by its executable and its folder, never by its name alone, and
    // only our engine is ever signalled.
    void ourEngineOnly() {
        FakeMachine m;
        auto processes = processesOf(System::native);
        const QString exe = engineFile(TAMRIK_FAKE_ENGINE_DIR);
        const QString config = m.supportFile("config.json");
        writeAll(config, fakeConfig({{"listen", false}}).toUtf8());

        const qint64 ours = startEngine(TAMRIK_FAKE_ENGINE_DIR, config);
        const qint64 elsewhere = startEngine(TAMRIK_FAKE_ENGINE_DIR, config, m.win.path());
        QProcess other;
        other.start("sleep", {"60"});
        QVERIFY(other.waitForStarted());
        // The real engine, known by its own file.
        const QString plain = m.win.path() + "/plain.json";
        writeAll(plain, R"({"outbounds":[{"protocol":"freedom"}]})");
        const qint64 real = startEngine(TAMRIK_ENGINE_DIR, plain);
        QVERIFY(ours && elsewhere && real);

        QVERIFY(run(processes->alive(ours, exe)));
        QVERIFY(!run(processes->alive(elsewhere, exe)));
        QVERIFY(!run(processes->alive(other.processId(), exe)));
        QVERIFY(run(processes->alive(real, engineFile(TAMRIK_ENGINE_DIR))));
        QVERIFY(!run(processes->alive(real, exe)));
        // The rights of TUN mode are root's.
        QCOMPARE(run(processes->elevated()), ::geteuid() == 0);

        run(processes->kill(other.processId(), exe));
        run(processes->kill(elsewhere, exe));
        QVERIFY(other.state() == QProcess::Running && running(elsewhere));
        run(processes->kill(ours, exe));
        QVERIFY(!running(ours));
        QVERIFY(!run(processes->alive(ours, exe)));
        run(processes->kill(real, engineFile(TAMRIK_ENGINE_DIR)));
        QVERIFY(!running(real));
        ::kill(pid_t(elsewhere), SIGKILL);
    }

    // A pid file holding garbage while our engine runs: that engine (found by its path and
    // our configuration file) is ended at start-up, instead of serving on while the screen
    // says it is off, and one that turns up later is ended by the next start instead of
    // running beside the new one; an engine of the same file with another configuration
    // is left alone.
    void strayEngineEndedAtStartUpAndBeforeAStart() {
        FakeMachine m;
        const QString config = m.supportFile("config.json");
        writeAll(config, fakeConfig({{"listen", false}}).toUtf8());
        const QString otherConfig = m.win.path() + "/other.json";
        writeAll(otherConfig, fakeConfig({{"listen", false}}).toUtf8());
        const qint64 stray = startEngine(TAMRIK_FAKE_ENGINE_DIR, config);
        const qint64 another = startEngine(TAMRIK_FAKE_ENGINE_DIR, otherConfig);
        QVERIFY(stray && another);
        writeAll(m.supportFile("core.pid"), "garbage");

        DesktopCore::Options options;
        options.engineDir = TAMRIK_FAKE_ENGINE_DIR;
        options.system = System::native;
        options.mode = TunnelMode::proxy; // the tests run as root too
        DesktopCore core(options);
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(!running(stray));
        QVERIFY(running(another));

        const qint64 later = startEngine(TAMRIK_FAKE_ENGINE_DIR, config);
        QVERIFY(later);
        run(core.start(fakeConfig(json::object())));
        QVERIFY(!running(later));
        QVERIFY(running(another));
        const qint64 launched = pidIn(m.supportFile("core.pid"));
        QVERIFY(running(launched) && launched != stray && launched != later);
        run(core.stop());
        QVERIFY(!running(launched));
        ::kill(pid_t(another), SIGKILL);
    }

    // A session without a proxy setting the core can switch: the engine serves, nothing
    // is routed through it, and the core names its port for the screen to say so.
    void noProxySettingNamesTheEnginesPort() {
        FakeMachine m;
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto putBack = qScopeGuard([&] { qputenv("DBUS_SESSION_BUS_ADDRESS", bus); });
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        DesktopCore::Options options;
        options.engineDir = TAMRIK_FAKE_ENGINE_DIR;
        options.system = System::native;
        options.mode = TunnelMode::proxy; // the tests run as root too
        DesktopCore core(options);
        QCOMPARE(core.unroutedPort(), quint16(0));
        run(core.start(fakeConfig(json::object())));
        QCOMPARE(run(core.state()), CoreState::started);
        QCOMPARE(int(core.unroutedPort()), writtenPort(m));
        QVERIFY(core.unroutedPort() > 0);
        run(core.stop());
        QCOMPARE(core.unroutedPort(), quint16(0));
    }

    // An engine slow to end (it ignores the termination signal and is killed after the
    // wait) does not hold the user's proxy: the values are back while it still runs, and
    // the stop ends once it is gone.
    void stopPutsTheProxyBackWhileTheEngineGoes() {
        FakeMachine m;
        setProxyValues({{"mode", "'auto'"}, {"ignore-hosts", "['example.org']"}});
        const auto before = proxyValues();
        DesktopCore::Options options;
        options.engineDir = TAMRIK_FAKE_ENGINE_DIR;
        options.system = System::native;
        options.mode = TunnelMode::proxy; // the tests run as root too
        DesktopCore core(options);
        run(core.start(fakeConfig({{"ignore_term", true}})));
        QCOMPARE(proxyValues().value("mode"), "'manual'");
        const qint64 engine = pidIn(m.supportFile("core.pid"));
        QVERIFY(running(engine));

        bool stopped = false;
        auto stopping = [](DesktopCore& c, bool& done) -> QCoro::Task<> {
            co_await c.stop();
            done = true;
        }(core, stopped);
        QVERIFY(QTest::qWaitFor([&] { return stopped || proxyValues() == before; }, 10000));
        QVERIFY(!stopped);
        QVERIFY(running(engine));
        run(std::move(stopping));
        QVERIFY(!running(engine));
        QCOMPARE(proxyValues(), before);
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
    }

    // The engine goes on writing after its app was killed: it keeps running (no death
    // at a pipe without readers), and the next run can stop it.
    void engineOutlivesItsApp() {
        FakeMachine m;
        json writes = json::array();
        for (int i = 0; i < 6; ++i)
            writes.push_back({{"fd", 1 + i % 2}, {"text", "line after the app\n"}, {"delay_ms", 400}});
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:"); // no desktop setting: no wait on it
        app.setProcessEnvironment(env);
        app.start(QCoreApplication::applicationFilePath(),
                  {"--app", m.support.path(), fakeConfig({{"writes", writes}})});
        QByteArray said;
        const bool started = QTest::qWaitFor(
            [&] {
                said += app.readAllStandardOutput();
                return said.contains("started");
            },
            20000);
        QVERIFY2(started, app.readAllStandardError().constData());
        const qint64 engine = pidIn(m.supportFile("core.pid"));
        QVERIFY(running(engine));
        ::kill(pid_t(app.processId()), SIGKILL);
        QVERIFY(app.waitForFinished(5000));
        QTest::qWait(3000); // the engine's writes go to a pipe its app no longer reads
        QVERIFY(running(engine));

        DesktopCore::Options options;
        options.engineDir = TAMRIK_FAKE_ENGINE_DIR;
        options.system = System::native;
        options.mode = TunnelMode::proxy; // the tests run as root too
        DesktopCore core(options);
        // The app died inside its start: whether the next run adopts such an engine or
        // ends it is the adoption rule's; either way a stop leaves none running.
        run(core.state());
        run(core.stop());
        QVERIFY(QTest::qWaitFor([&] { return !running(engine); }, 5000));
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
    }
};

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--app") == 0)
        return appMode(argc, argv);
    QCoreApplication app(argc, argv);
    TestLinuxSystem test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_linux_system.moc"
