// The desktop core against the scripted engine: modes, faults and the output capture.
#include "core/config_rewrite.h"
#include "core/log_buffer.h"
#include "engine_fixture.h"
#include "message_log.h"

#include <QElapsedTimer>
#include <QFileInfo>

using namespace tamrik;
using namespace tamrik::testing;

namespace {
DesktopCore::Options fakeEngine() {
    return {TAMRIK_FAKE_ENGINE_DIR, {}};
}
} // namespace

class TestDesktopCore : public QObject {
    Q_OBJECT

private slots:
    // Proxy mode with an engine that serves its port: the engine gets "run -c PATH" in
    // its own folder, the files are private, the proxy points at the written port, and
    // stop ends the engine and puts everything back.
    void proxyModeRunsAndStops() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        const auto userValues = m.values();
        DesktopCore core(fakeEngine());
        const QString record = m.win.path() + "/engine.json";
        run(core.start(fakeConfig({{"record", record.toStdString()}})));
        QCOMPARE(run(core.state()), CoreState::started);

        const QString configPath = m.supportFile("config.json");
        const auto rec = json::parse(readAll(record).toStdString());
        QCOMPARE(QString::fromStdString(rec["argv"].dump()),
                 QString::fromStdString(
                     json::array({core.exe().toStdString(), "run", "-c", configPath.toStdString()})
                         .dump()));
        QCOMPARE(QString::fromStdString(rec["cwd"].get<std::string>()),
                 QString(TAMRIK_FAKE_ENGINE_DIR));
        const QByteArray pidText = readAll(m.supportFile("core.pid"));
        QVERIFY(QRegularExpression("^[1-9][0-9]*$").match(QString(pidText)).hasMatch());
        const qint64 pid = pidText.toLongLong();
        QVERIFY(running(pid));
        for (const char* name : {"config.json", "core.pid", "proxy-prev.json"})
            QCOMPARE(QFileInfo(m.supportFile(name)).permissions() & 0x0077,
                     QFileDevice::Permissions());

        const int port = writtenPort(m);
        QVERIFY(port > 0);
        QCOMPARE(m.values().value("ProxyServer"), QString("REG_SZ|127.0.0.1:%1").arg(port));
        QCOMPARE(m.calls("net"), (QList<QStringList>{{"net", "session"}}));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QCOMPARE(core.note(), proxyNote);

        run(core.stop());
        QVERIFY(!running(pid));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(m.values(), userValues);
        QCOMPARE(m.notices(), (QList<int>{39, 37, 39, 37}));

        // A second start does not ask for the rights again and takes a new port.
        run(core.start(fakeConfig(json::object())));
        QCOMPARE(m.calls("net").size(), 1);
        run(core.stop());
    }

    void tunModeNeverTouchesTheProxy() {
        FakeMachine m;
        m.setElevated(true);
        DesktopCore core(fakeEngine());
        run(core.start(fakeConfig({{"listen", false}})));
        QCOMPARE(run(core.state()), CoreState::started);
        const auto config = json::parse(readAll(m.supportFile("config.json")).toStdString());
        QCOMPARE(QString::fromStdString(config["inbounds"].back().dump()),
                 QString::fromStdString(tunInbound().dump()));
        QCOMPARE(core.note(), QString());
        run(core.stop());
        QCOMPARE(m.calls("reg"), QList<QStringList>{});
        QCOMPARE(m.notices(), QList<int>{});
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
    }

    // The engine's own words stay in its log and go to the debug output; the failure says
    // in Russian what happened.
    void engineExitingDuringTheSettle_data() {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused its configuration")
            << "  [Error] config: Failed to build outbound  \n"
            << "Ядро не запустилось: ядро не приняло настройки подключения (подробности — в "
               "журнале подключения)";
        QTest::newRow("a Go panic")
            << "panic: runtime error: invalid memory address or nil pointer dereference\n"
               "[signal SIGSEGV: segmentation violation code=0x1 addr=0x0 pc=0x4a2f1c]\n\n"
               "goroutine 1 [running]:\nmain.main()\n\t/src/main.go:12 +0x1c\n"
            << "Ядро не запустилось: ядро аварийно завершилось (подробности — в журнале "
               "подключения)";
    }
    void engineExitingDuringTheSettle() {
        QFETCH(QString, said);
        QFETCH(QString, message);
        FakeMachine m;
        DesktopCore core(fakeEngine());
        const json fake = {{"writes",
                            {{{"fd", 2}, {"text", said.toStdString()}},
                             {{"fd", 1}, {"text", "bye\n"}}}},
                           {"exit_after_ms", 300}};
        const test::MessageLog debug;
        // The start ends with the engine, long before the settle would be over.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failure(core.start(fakeConfig(fake))), message);
        QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(debug.lines().join('\n').contains(lastErrorOf(said)),
                 qPrintable(debug.lines().join('\n')));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(run(core.log()).contains(said));
        QVERIFY(run(core.log()).contains("bye\n"));
        // The pid file still names the dead engine until the next start or stop.
        QVERIFY(!running(pidIn(m.supportFile("core.pid"))));
        QCOMPARE(m.calls("reg", "import"), QList<QStringList>{});
        run(core.stop());
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
    }

    // The engine speaks at once; on a busy machine it may be heard from only after the
    // settle, which the second row stands for.
    void engineNeverOpeningItsPort_data() {
        QTest::addColumn<int>("speaksAfterMs");
        QTest::addRow("heard at once") << 0;
        QTest::addRow("heard from only after the settle") << 2300;
    }
    void engineNeverOpeningItsPort() {
        QFETCH(int, speaksAfterMs);
        FakeMachine m;
        // A proxy left on by an earlier run is put back by the stop that follows.
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        writeAll(m.supportFile("proxy-prev.json"),
                 R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})");
        DesktopCore core(fakeEngine());
        const json fake = {
            {"listen", false},
            {"writes",
             {{{"fd", 1}, {"delay_ms", speaksAfterMs}, {"text", "\n  listening soon  \n"}}}}};
        const QString message = failure(core.start(fakeConfig(fake)));
        // The message says whether the engine had been heard from when the probe failed;
        // its words are in the log.
        const QString prefix = QString("Ядро не открыло порт %1: ").arg(writtenPort(m));
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        const QString said = message.mid(prefix.size());
        QVERIFY2(said == "ядро ничего не сообщило" || said == "подробности — в журнале подключения",
                 qPrintable(message));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
        // The proxy was never switched on; only the restore wrote.
        QCOMPARE(m.calls("reg", "import"), QList<QStringList>{m.regImport()});
        QCOMPARE(m.imported(), (QStringList{R"("ProxyEnable"=dword:00000000)", R"("ProxyServer"=-)",
                                            R"("ProxyOverride"=-)"}));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(m.calls("tasklist"), QList<QStringList>{});
        // The log keeps what the engine said.
        if (said != "ядро ничего не сообщило")
            QVERIFY(run(core.log()).contains("listening soon"));
    }

    void failingProxySwitchIsUndone() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyServer", "REG_SZ", "corp:8080");
        const auto userValues = m.values();
        m.addFault("reg import ProxyOverride");
        DesktopCore core(fakeEngine());
        QCOMPARE(failure(core.start(fakeConfig(json::object()))),
                 QString("Не получилось включить системный прокси: ERROR: Error accessing the "
                         "registry."));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
        // The value written before the failure is back; the one reg still refuses keeps
        // the saved file for the next try, which puts everything back.
        QCOMPARE(m.values().value("ProxyServer"), QString("REG_SZ|corp:8080"));
        QVERIFY(QFile::exists(m.supportFile("proxy-prev.json")));
        m.clearFaults();
        run(core.stop());
        QCOMPARE(m.values(), userValues);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
    }

    void engineIgnoringTerminationIsKilled() {
        FakeMachine m;
        m.setElevated(true);
        DesktopCore core(fakeEngine());
        run(core.start(fakeConfig({{"ignore_term", true}, {"listen", false}})));
        const qint64 pid = pidIn(m.supportFile("core.pid"));
        QElapsedTimer clock;
        clock.start();
        run(core.stop());
        QVERIFY(!running(pid));
        QVERIFY2(clock.elapsed() >= 4000 && clock.elapsed() < 20000,
                 QByteArray::number(clock.elapsed()));
        QCOMPARE(run(core.state()), CoreState::stopped);
    }

    // An engine that dies on its own later: the exit watch puts the proxy back.
    void engineDyingLaterRestoresTheProxy() {
        FakeMachine m;
        DesktopCore core(fakeEngine());
        run(core.start(fakeConfig({{"exit_after_ms", 4000}})));
        QCOMPARE(run(core.state()), CoreState::started);
        QVERIFY(QFile::exists(m.supportFile("proxy-prev.json")));
        QVERIFY(QTest::qWaitFor([&] { return run(core.state()) == CoreState::stopped; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(m.supportFile("proxy-prev.json")); },
                                5000));
        QCOMPARE(m.values(), (QMap<QString, QString>{}));
        QCOMPARE(core.note(), QString());
    }

    // An engine that dies while the proxy is being switched on: the switch and the exit
    // watch's restore take turns, and the start fails with the user's values back.
    void engineDyingDuringTheSwitch() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyServer", "REG_SZ", "corp:8080");
        const auto userValues = m.values();
        writeAll(m.winFile("delays"), "reg import 700\n");
        DesktopCore core(fakeEngine());
        const json fake = {{"exit_after_ms", 2300},
                           {"writes", {{{"fd", 2}, {"text", "[Error] gone\n"}}}}};
        QCOMPARE(failure(core.start(fakeConfig(fake))),
                 QString("Ядро не запустилось: подробности — в журнале подключения"));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(m.supportFile("proxy-prev.json")); },
                                10000));
        QCOMPARE(m.values(), userValues);
        QCOMPARE(core.note(), QString());
    }

    // A flood keeps only the newest output; bytes that are not UTF-8 (also a character
    // split between two pieces) neither stop the capture nor corrupt the text around them.
    void captureSurvivesFloodsAndBadBytes() {
        FakeMachine m;
        m.setElevated(true);
        DesktopCore core(fakeEngine());
        const json fake = {
            {"listen", false},
            {"flood_bytes", 3'000'000},
            {"flood_piece", 37},
            {"writes",
             {{{"fd", 1}, {"text", "tail: "}, {"delay_ms", 200}},
              {{"fd", 1}, {"hex", "ff"}},
              {{"fd", 1}, {"hex", "d0"}, {"delay_ms", 50}},
              {{"fd", 1}, {"hex", "b0"}, {"delay_ms", 50}},
              {{"fd", 1}, {"text", " received real certificate END\n"}, {"delay_ms", 50}}}}};
        run(core.start(fakeConfig(fake)));
        const bool ended =
            QTest::qWaitFor([&] { return run(core.log()).endsWith("END\n"); }, 30000);
        QVERIFY2(ended, qPrintable(run(core.log()).right(300)));
        const QString log = run(core.log());
        QVERIFY(log.size() <= 8000);
        QVERIFY(log.endsWith(QString("tail: ") + QChar(0xFFFD) +
                             QString("а received real certificate END\n")));
        QVERIFY(log.contains("соединение с сервером прервано"));
        QCOMPARE(log.count(QChar(0xFFFD)), 1); // characters split between pieces stay whole
        QVERIFY(core.note().startsWith("Не получается связаться с сервером"));
        // The reason is the newest line with an error marker (the two streams may
        // interleave inside it), not the newest line.
        const QString reason = run(core.lastError());
        QVERIFY2((reason.contains("[Error]") || reason.contains("Failed")) &&
                     !reason.contains("END"),
                 qPrintable(reason));
        run(core.stop());
        // stop keeps the log.
        QCOMPARE(run(core.log()), log);
    }

    void startRefusesWhatCannotRun_data() {
        QTest::addColumn<QString>("engineDir");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("message");
        QTest::newRow("engine missing") << "EMPTY"
                                        << "{}"
                                        << "Не найден EMPTY/xray — переустановите приложение";
        QTest::newRow("engine a folder") << "FOLDER"
                                         << "{}"
                                         << "Не найден EMPTY/xray — переустановите приложение";
        QTest::newRow("not JSON") << ""
                                  << "{\"inbounds\":"
                                  << "Настройки подключения не читаются: это не объект JSON";
        QTest::newRow("not an object") << ""
                                       << "[1]"
                                       << "Настройки подключения не читаются: это не объект JSON";
        QTest::newRow("inbounds not a list") << ""
                                             << "{\"inbounds\":{}}"
                                             << "Поле inbounds в настройках ядра — не список";
    }
    void startRefusesWhatCannotRun() {
        QFETCH(QString, engineDir);
        QFETCH(QString, config);
        QFETCH(QString, message);
        FakeMachine m;
        QTemporaryDir empty;
        if (engineDir == "FOLDER")
            QVERIFY(QDir(empty.path()).mkdir("xray"));
        if (engineDir == "EMPTY" || engineDir == "FOLDER") {
            engineDir = empty.path();
            message.replace("EMPTY", empty.path());
        }
        DesktopCore core({engineDir.isEmpty() ? QString(TAMRIK_FAKE_ENGINE_DIR) : engineDir, {}});
        QVERIFY2(failure(core.start(config)).startsWith(message),
                 qPrintable(failure(core.start(config))));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
    }

    // Without a pid file the next run could not find the engine: it is ended, and the
    // start fails instead of staying "starting".
    void unwritablePidFileEndsTheEngine() {
        FakeMachine m;
        m.setElevated(true);
        QVERIFY(QDir().mkpath(m.supportFile("core.pid") + "/blocked"));
        DesktopCore core(fakeEngine());
        QVERIFY(failure(core.start(fakeConfig({{"listen", false}})))
                    .startsWith("Не получилось записать файл"));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QVERIFY(m.calls("taskkill").isEmpty());
        // The launched engine is gone by the time the start fails.
        QCOMPARE(processesWith("run -c " + m.supportFile("config.json")), QList<qint64>{});
    }

    // A stop during the settle takes the engine; the pending start then fails.
    void stopDuringTheSettle() {
        FakeMachine m;
        m.setElevated(true);
        DesktopCore core(fakeEngine());
        PendingStart start(core, fakeConfig({{"listen", false}, {"writes", {{{"text", "up\n"}}}}}));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m.supportFile("core.pid")); }, 5000));
        // The failure names what the engine said: the stop comes once its line is logged.
        QVERIFY(QTest::qWaitFor([&] { return run(core.log()).contains("up\n"); }, 5000));
        QCOMPARE(run(core.state()), CoreState::starting);
        run(core.stop());
        QVERIFY(QTest::qWaitFor([&] { return start.done; }, 5000));
        QCOMPARE(start.failure, QString("Ядро не запустилось: подробности — в журнале подключения"));
        QCOMPARE(run(core.state()), CoreState::stopped);
    }

    // A stop that comes while the start still waits on the stale kill or the
    // administrator check (a sign-out during a connect): the start launches nothing,
    // fails, and no engine of it is left running.
    void stopDuringTheStartEndsWhatItLaunches_data() {
        QTest::addColumn<QString>("tool"); // the call the start is waiting on
        QTest::addColumn<QByteArray>("delay");
        QTest::newRow("stale kill") << "taskkill" << QByteArray("taskkill /PID 1500\n");
        QTest::newRow("administrator check") << "net" << QByteArray("net session 1500\n");
    }
    void stopDuringTheStartEndsWhatItLaunches() {
        QFETCH(QString, tool);
        QFETCH(QByteArray, delay);
        FakeMachine m;
        writeAll(m.winFile("delays"), delay);
        // A pid file naming no process, so that the start has something to kill first.
        writeAll(m.supportFile("core.pid"), "999999999");
        DesktopCore core(fakeEngine());
        PendingStart start(core, fakeConfig({{"listen", false}}));
        QVERIFY(QTest::qWaitFor([&] { return !m.calls(tool).isEmpty(); }, 5000));
        run(core.stop());
        QVERIFY(QTest::qWaitFor([&] { return start.done; }, 15000));
        QVERIFY2(start.failure.startsWith("Ядро не запустилось"), qPrintable(start.failure));
        QCOMPARE(run(core.state()), CoreState::stopped);
        QCOMPARE(processesWith("run -c " + m.supportFile("config.json")), QList<qint64>{});
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
        QCOMPARE(m.calls("reg", "import"), QList<QStringList>{});
    }

    void stopWhenNothingRunsStillRestores() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        writeAll(m.supportFile("proxy-prev.json"),
                 R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})");
        DesktopCore core(fakeEngine());
        run(core.stop());
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        m.clearCalls();
        run(core.stop());
        QCOMPARE(m.calls(), QList<QStringList>{});
    }

    // The single core of the run looks for the engine beside the running executable.
    void instanceLooksBesideTheExecutable() {
        FakeMachine m;
        Core& core = Core::instance();
        QCOMPARE(&Core::instance(), &core);
        QVERIFY(dynamic_cast<DesktopCore*>(&core));
        const QString expected =
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/xray");
        QCOMPARE(failure(core.start("{}")),
                 "Не найден " + expected + " — переустановите приложение");
        QCOMPARE(run(core.state()), CoreState::stopped);
    }

    void batteryNeverHoldsTheAppBack() {
        DesktopCore core(fakeEngine());
        QVERIFY(run(core.batteryFree()));
        run(core.requestBatteryFree());
        QCOMPARE(run(core.traffic()), (std::optional<std::array<qint64, 2>>{}));
    }
};

QTEST_GUILESS_MAIN(TestDesktopCore)
#include "test_desktop_core.moc"
