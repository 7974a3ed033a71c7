#pragma once
// Starting the core against the scripted engine, and looking at real processes.
#include "core/desktop_core.h"
#include "fixture.h"

#include <QElapsedTimer>
#include <csignal>
#include <memory>

namespace tamrik::testing {

using json = nlohmann::ordered_json;

// A service-like configuration whose "fake" part tells the scripted engine what to do.
inline QString fakeConfig(const json& fake) {
    json config = {{"log", {{"loglevel", "warning"}}},
                   {"outbounds", json::array({{{"protocol", "freedom"}, {"tag", "direct"}}})},
                   {"fake", fake}};
    return QString::fromStdString(config.dump());
}

// Whether the process runs (a zombie does not).
inline bool running(qint64 pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Running processes whose command line contains the text (arguments joined by spaces).
inline QList<qint64> processesWith(const QString& text) {
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !running(pid))
            continue;
        QByteArray cmdline = readAll("/proc/" + entry + "/cmdline");
        cmdline.replace('\0', ' ');
        if (QString::fromUtf8(cmdline).contains(text))
            found << pid;
    }
    return found;
}

inline qint64 pidIn(const QString& pidFile) {
    return readAll(pidFile).toLongLong();
}

// The port of the app's HTTP inbound in the written config.
inline int writtenPort(const FakeMachine& m) {
    const auto config = json::parse(readAll(m.supportFile("config.json")).toStdString());
    return config["inbounds"].back().value("port", 0);
}

// An engine "left running by an earlier run": a detached scripted engine.
class LeftoverEngine {
public:
    explicit LeftoverEngine(const QString& dir,
                            const json& fake = json::object({{"listen", false}})) {
        const QString config = dir + "/leftover.json";
        writeAll(config, fakeConfig(fake).toUtf8());
        launch(dir, config);
    }
    // One started with a configuration already written.
    LeftoverEngine(const QString& dir, const QString& config) { launch(dir, config); }
    ~LeftoverEngine() {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    qint64 pid = 0;

private:
    void launch(const QString& dir, const QString& config) {
        QVERIFY(QProcess::startDetached(TAMRIK_FAKE_ENGINE_DIR "/xray", {"run", "-c", config}, dir,
                                        &pid));
        QVERIFY(QTest::qWaitFor([&] { return running(pid); }, 5000));
    }
};

// A start left to run while the test goes on; once it ends, `done` is set and
// `failure` holds its failure text.
class PendingStart {
public:
    PendingStart(DesktopCore& core, QString config) : task(go(core, std::move(config))) {}
    PendingStart(const PendingStart&) = delete;
    bool done = false;
    QString failure = QStringLiteral("<no error>");

private:
    QCoro::Task<> go(DesktopCore& core, QString config) {
        try {
            co_await core.start(std::move(config));
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        done = true;
    }
    QCoro::Task<> task;
};

inline const QString proxyNote =
    QStringLiteral("Режим без прав администратора: защищены браузеры и программы, которые берут "
                   "системный прокси. Для защиты всего компьютера запустите Тамрик от имени "
                   "администратора.");

} // namespace tamrik::testing
