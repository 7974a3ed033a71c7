// An engine left running by an earlier run: adoption, the liveness rule, and the
// image-name filter that keeps a reused process id safe.
#include "core/config_rewrite.h"
#include "core/reg_proxy_settings.h"
#include "engine_fixture.h"

using namespace tamrik;
using namespace tamrik::testing;

namespace {
const QByteArray savedOff =
    R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})";

QStringList tasklistCall(qint64 pid) {
    return {"tasklist", "/FI", QStringLiteral("PID eq %1").arg(pid), "/FI", "IMAGENAME eq xray.exe",
            "/NH"};
}
QStringList taskkillCall(qint64 pid) {
    return {"taskkill", "/PID", QString::number(pid), "/F", "/FI", "IMAGENAME eq xray.exe"};
}
} // namespace

class TestAdoption : public QObject {
    Q_OBJECT

private slots:
    void adoptsALiveEngine_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QByteArray>("around"); // how the id is written in the pid file
        QTest::newRow("proxy mode") << true << QByteArray("%1");
        QTest::newRow("tun mode, blanks and line end") << false << QByteArray("  %1 \r\n");
    }
    void adoptsALiveEngine() {
        QFETCH(bool, saved);
        QFETCH(QByteArray, around);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        LeftoverEngine engine(m.win.path());
        writeAll(m.supportFile("core.pid"), QString(around).arg(engine.pid).toUtf8());
        if (saved)
            writeAll(m.supportFile("proxy-prev.json"), savedOff);

        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, {}});
        QCOMPARE(run(core.state()), CoreState::started);
        QCOMPARE(m.calls(), QList<QStringList>{tasklistCall(engine.pid)});
        QCOMPARE(core.note(), saved ? proxyNote : QString());
        QVERIFY(QFile::exists(m.supportFile("core.pid")));

        run(core.stop());
        QCOMPARE(m.calls().value(1), taskkillCall(engine.pid));
        QVERIFY(QTest::qWaitFor([&] { return !running(engine.pid); }, 5000));
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(m.values().value("ProxyEnable"),
                 QString(saved ? "REG_DWORD|0x0" : "REG_DWORD|0x1"));
        QCOMPARE(run(core.state()), CoreState::stopped);
    }

    // No engine behind the pid file: the proxy left on by that run is put back, the
    // answer is "stopped", and the pid file stays for the next start or stop.
    void noEngineBehindThePidFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("engine gone") << "dead";
        QTest::newRow("not a number") << "text";
        QTest::newRow("id now of another program") << "other";
    }
    void noEngineBehindThePidFile() {
        QFETCH(QString, kind);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        writeAll(m.supportFile("proxy-prev.json"), savedOff);
        QProcess other; // a program that is not the engine
        qint64 pid = 0;
        if (kind == "dead") {
            LeftoverEngine engine(m.win.path());
            pid = engine.pid;
        } else if (kind == "other") {
            other.start("sleep", {"60"});
            QVERIFY(other.waitForStarted());
            pid = other.processId();
        }
        QVERIFY(QTest::qWaitFor([&] { return kind == "other" || !running(pid); }, 5000));
        const QByteArray pidText = kind == "text" ? QByteArray("12ab") : QByteArray::number(pid);
        writeAll(m.supportFile("core.pid"), pidText);

        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, {}});
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.calls("tasklist"),
                 kind == "text" ? QList<QStringList>{} : QList<QStringList>{tasklistCall(pid)});
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x0"));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(readAll(m.supportFile("core.pid")), pidText);

        // The next start clears the pid file; a number is handed to taskkill, whose
        // filter spares a program that is not the engine.
        m.setElevated(true);
        run(core.start(fakeConfig({{"listen", false}})));
        QCOMPARE(m.calls("taskkill"),
                 kind == "text" ? QList<QStringList>{} : QList<QStringList>{taskkillCall(pid)});
        if (kind == "other")
            QVERIFY(running(pid));
        QVERIFY(readAll(m.supportFile("core.pid")) != pidText);
        run(core.stop());
        other.kill();
        other.waitForFinished();
    }

    // The liveness of an adopted engine is asked at most every 10 whole seconds.
    void livenessIsCheckedEveryTenSeconds() {
        FakeMachine m;
        writeAll(m.supportFile("proxy-prev.json"), savedOff);
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        auto engine = std::make_unique<LeftoverEngine>(m.win.path());
        const qint64 pid = engine->pid;
        writeAll(m.supportFile("core.pid"), QByteArray::number(pid));
        QDateTime now = QDateTime::currentDateTime();
        const QDateTime created = now;
        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, [&] { return now; }});
        // The state is told at once only while no check is due.
        using Told = std::optional<CoreState>;
        QCOMPARE(core.stateAtOnce(), Told());

        QCOMPARE(run(core.state()), CoreState::started); // the adoption check
        now = created.addSecs(9);
        QCOMPARE(core.stateAtOnce(), Told(CoreState::started));
        QCOMPARE(run(core.state()), CoreState::started);
        QCOMPARE(m.calls("tasklist").size(), 1);

        engine.reset(); // the engine dies
        QVERIFY(QTest::qWaitFor([&] { return !running(pid); }, 5000));
        now = created.addMSecs(9999);
        QCOMPARE(core.stateAtOnce(), Told(CoreState::started));
        QCOMPARE(run(core.state()), CoreState::started);
        QCOMPARE(m.calls("tasklist").size(), 1);
        now = created.addSecs(10);
        QCOMPARE(core.stateAtOnce(), Told());
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.calls("tasklist").size(), 2);
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x0"));
        QVERIFY(QFile::exists(m.supportFile("core.pid"))); // only start or stop delete it
        now = created.addSecs(30);
        QCOMPARE(core.stateAtOnce(), Told(CoreState::stopped));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.calls("tasklist").size(), 2);
    }

    // Polls that overlap the running adoption check run it once and answer from the
    // fields as they are.
    void overlappingPollsAdoptOnce() {
        FakeMachine m;
        LeftoverEngine engine(m.win.path());
        writeAll(m.supportFile("core.pid"), QByteArray::number(engine.pid));
        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, {}});
        auto first = core.state();
        const CoreState second = run(core.state());
        QCOMPARE(run(std::move(first)), CoreState::started);
        QCOMPARE(second, CoreState::stopped);
        QCOMPARE(m.calls("tasklist").size(), 1);
        QCOMPARE(run(core.state()), CoreState::started);
        run(core.stop());
    }

    // A restore that fails at start-up (reg missing or failing once) is tried again by
    // the regular state check, at most every 5 seconds, while nothing runs and until the
    // user's values are back.
    void failedRestoreIsRetriedByTheStateCheck() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        writeAll(m.supportFile("proxy-prev.json"), savedOff);
        m.addFault("reg import *");
        QDateTime now = QDateTime::currentDateTime();
        const QDateTime created = now;
        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, [&] { return now; }});
        // Told at once only while the retry is not due or finds nothing to put back.
        using Told = std::optional<CoreState>;
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.calls("reg", "import").size(), 1);
        QVERIFY(QFile::exists(m.supportFile("proxy-prev.json")));

        now = created.addMSecs(4999);
        QCOMPARE(core.stateAtOnce(), Told(CoreState::stopped));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.calls("reg", "import").size(), 1);
        now = created.addSecs(5);
        QCOMPARE(core.stateAtOnce(), Told());
        QCOMPARE(run(core.state()), CoreState::stopped); // fails again, quietly
        QCOMPARE(m.calls("reg", "import").size(), 2);

        m.clearFaults();
        now = created.addSecs(10);
        QCOMPARE(core.stateAtOnce(), Told());
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x0"));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        m.clearCalls();
        now = created.addSecs(60);
        QCOMPARE(core.stateAtOnce(), Told(CoreState::stopped));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.calls(), QList<QStringList>{});
        // A saved file that turns up again is put back by the next due look.
        writeAll(m.supportFile("proxy-prev.json"), savedOff);
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        now = created.addSecs(64);
        QCOMPARE(core.stateAtOnce(), Told(CoreState::stopped));
        now = created.addSecs(65);
        QCOMPARE(core.stateAtOnce(), Told());
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x0"));
    }

    // An engine of a start that the window's closing cut short is adopted only as a
    // finished start leaves it: in proxy mode with the proxy pointing at its port.
    // Before the switch (or halfway through it) the engine is ended and the user's
    // values stay or come back; after it the engine is adopted and stops as usual.
    void startCutShortByClosing_data() {
        QTest::addColumn<QString>("closed");
        QTest::newRow("before the switch") << "before";
        QTest::newRow("during the switch") << "during";
        QTest::newRow("after the switch") << "after";
        QTest::newRow("after the switch, saved file set aside") << "lost";
    }
    void startCutShortByClosing() {
        QFETCH(QString, closed);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyServer", "REG_SZ", "corp:8080");
        const auto userValues = m.values();
        const QString userSaved =
            R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":"REG_SZ|corp:8080","ProxyOverride":null})";
        // What the start wrote before the window closed.
        const int port = 40000 + int(QCoreApplication::applicationPid() % 20000);
        json config = json::parse(fakeConfig({{"listen", false}}).toStdString());
        rewriteConfig(config, true, port);
        writeAll(m.supportFile("config.json"), QByteArray::fromStdString(config.dump()));
        LeftoverEngine engine(m.win.path(), m.supportFile("config.json"));
        writeAll(m.supportFile("core.pid"), QByteArray::number(engine.pid));
        const QString ours = "REG_SZ|127.0.0.1:" + QString::number(port);
        if (closed != "before" && closed != "lost")
            writeAll(m.supportFile("proxy-prev.json"), userSaved.toUtf8());
        if (closed != "before")
            m.setValue("ProxyServer", "REG_SZ", ours.mid(7));
        if (closed == "after" || closed == "lost") {
            m.setValue("ProxyOverride", "REG_SZ", RegProxySettings::bypassList());
            m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        }

        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, {}});
        const bool adopted = closed == "after" || closed == "lost";
        QCOMPARE(run(core.state()), adopted ? CoreState::started : CoreState::stopped);
        if (!adopted) {
            QCOMPARE(m.calls("taskkill"), QList<QStringList>{taskkillCall(engine.pid)});
            QVERIFY(QTest::qWaitFor([&] { return !running(engine.pid); }, 5000));
            QVERIFY(!QFile::exists(m.supportFile("core.pid")));
            QCOMPARE(m.values(), userValues);
            QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
            QCOMPARE(core.note(), QString());
            if (closed == "before")
                QCOMPARE(m.calls("reg", "import"), QList<QStringList>{});
            return;
        }
        QVERIFY(running(engine.pid));
        QCOMPARE(core.note(), proxyNote);
        QCOMPARE(m.values().value("ProxyServer"), ours);
        run(core.stop());
        QVERIFY(QTest::qWaitFor([&] { return !running(engine.pid); }, 5000));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        // Without a saved file our own proxy is all there is to undo.
        QCOMPARE(m.values(), closed == "lost"
                                 ? (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}})
                                 : userValues);
    }

    void startEndsTheAdoptedEngineFirst() {
        FakeMachine m;
        m.setElevated(true);
        LeftoverEngine engine(m.win.path());
        writeAll(m.supportFile("core.pid"), QByteArray::number(engine.pid));
        DesktopCore core({TAMRIK_FAKE_ENGINE_DIR, {}});
        QCOMPARE(run(core.state()), CoreState::started);
        run(core.start(fakeConfig({{"listen", false}})));
        QCOMPARE(m.calls("taskkill"), QList<QStringList>{taskkillCall(engine.pid)});
        QVERIFY(!running(engine.pid));
        const qint64 launched = pidIn(m.supportFile("core.pid"));
        QVERIFY(launched != engine.pid && running(launched));
        QCOMPARE(run(core.state()), CoreState::started);
        run(core.stop());
        QVERIFY(!running(launched));
    }
};

QTEST_GUILESS_MAIN(TestAdoption)
#include "test_adoption.moc"
