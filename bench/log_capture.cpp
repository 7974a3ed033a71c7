// log-capture: the CPU time the core spends per MB of engine output it captures, against
// a bare reader of the same kind of pipe that only discards the bytes, in the same run.
// The engine (the scripted one) writes 64 MB of mixed text in small pieces on both
// streams; only this process's own CPU time is counted.
#include "base/support_dir.h"
#include "core/desktop_core.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tamrik;
using namespace std::chrono_literals;

namespace {

constexpr long long floodBytes = 64LL << 20;
constexpr int piece = 64;
const QByteArray endMark = "END-OF-FLOOD\n";
const QString engine = QStringLiteral(TAMRIK_FAKE_ENGINE_DIR "/xray");

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString floodConfig(const QString& dir) {
    nlohmann::ordered_json config = {
        {"outbounds", nlohmann::ordered_json::array()},
        {"fake",
         {{"listen", false},
          {"flood_bytes", floodBytes},
          {"flood_piece", piece},
          {"writes", {{{"fd", 1}, {"text", endMark.toStdString()}, {"delay_ms", 100}}}}}}};
    const QString path = dir + "/flood.json";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(config.dump()));
    return QString::fromStdString(config.dump());
}

// The baseline: the same engine and pipes read by a plain poll/read loop, bytes discarded.
double bareReader(const QString& configText, const QString& dir) {
    const QString path = dir + "/flood.json";
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return 0;
    const double before = cpuSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        const QByteArray exe = engine.toLocal8Bit(), cfg = path.toLocal8Bit();
        execl(exe.constData(), exe.constData(), "run", "-c", cfg.constData(), nullptr);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Q_UNUSED(configText);
    std::vector<char> buf(1 << 16);
    QByteArray tail;
    for (bool done = false; !done;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
            if (n <= 0) {
                done = true;
                break;
            }
            if (i == 0) {
                tail = (tail + QByteArray(buf.data(), n)).right(endMark.size());
                done = tail == endMark;
            }
        }
    }
    const double used = cpuSeconds() - before;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    close(err[0]);
    return used;
}

// The same bytes through Qt's process pipes, discarded: what the core's capture adds
// (decoding and the bounded buffer) is the difference to this one.
double qtReader(const QString& dir) {
    QProcess proc;
    proc.setProgram(engine);
    proc.setArguments({QStringLiteral("run"), QStringLiteral("-c"), dir + "/flood.json"});
    QByteArray tail;
    bool done = false;
    QObject::connect(&proc, &QProcess::readyReadStandardOutput, [&] {
        tail = (tail + proc.readAllStandardOutput()).right(endMark.size());
        done = tail == endMark;
    });
    QObject::connect(&proc, &QProcess::readyReadStandardError,
                     [&] { proc.readAllStandardError(); });
    const double before = cpuSeconds();
    proc.start(QIODevice::ReadOnly);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double used = cpuSeconds() - before;
    proc.kill();
    proc.waitForFinished();
    return used;
}

// The core: a start in TUN mode (the stand-in "net" answers elevated), then the wait
// until the last piece is in its log.
double capturingCore(const QString& configText) {
    DesktopCore core({QStringLiteral(TAMRIK_FAKE_ENGINE_DIR), {}});
    const double before = cpuSeconds();
    bool done = false;
    double used = 0;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await core.start(configText);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "log-capture: start failed: %s\n", e.what());
        }
        for (;;) {
            const QString log = co_await core.log();
            if (log.endsWith(QString::fromLatin1(endMark)))
                break;
            co_await QCoro::sleepFor(20ms);
        }
        used = cpuSeconds() - before;
        co_await core.stop();
        done = true;
    };
    auto task = body();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return used;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir support, win;
    setSupportDirOverride(support.path());
    qputenv("TAMRIK_FAKE_WIN", win.path().toUtf8());
    QFile(win.path() + "/elevated").open(QIODevice::WriteOnly);
    qputenv("PATH", QByteArray(TAMRIK_FAKE_BIN ":") + qgetenv("PATH"));

    const QString config = floodConfig(support.path());
    const double mb = double(floodBytes) / (1 << 20);
    // Alternate the two, keep the best of three of each: the least disturbed runs.
    double bare = 1e9, qt = 1e9, core = 1e9;
    for (int round = 0; round < 3; ++round) {
        bare = std::min(bare, bareReader(config, support.path()));
        qt = std::min(qt, qtReader(support.path()));
        core = std::min(core, capturingCore(config));
    }
    std::printf("log-capture-bare-cpu-ms-per-mb: %.3f (baseline)\n", 1000 * bare / mb);
    std::printf("log-capture-core-cpu-ms-per-mb: %.3f (measured)\n", 1000 * core / mb);
    std::printf("log-capture-qt-cpu-ms-per-mb: %.3f (reference)\n", 1000 * qt / mb);
    std::printf("log-capture: %.2f (target 1.5)\n", core / bare);
    std::printf("log-capture-over-qt-pipes: %.2f (reference)\n", core / qt);
    return 0;
}
