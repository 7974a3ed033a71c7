// The engine's processes on Linux, seen through /proc and ended by signal.
#include "housekeeping.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <vector>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrik {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr auto endWait = 2s;

QByteArray readProc(qint64 pid, const char* what) {
    QFile f(u"/proc/%1/%2"_s.arg(pid).arg(QLatin1String(what)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString linkOf(qint64 pid, const char* what) {
    const QByteArray path = u"/proc/%1/%2"_s.arg(pid).arg(QLatin1String(what)).toLocal8Bit();
    char buf[4096];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

// Running, not a zombie that only waits for its parent to read its end.
bool running(qint64 pid) {
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

QStringList argsOf(qint64 pid) {
    QByteArray cmdline = readProc(pid, "cmdline");
    if (cmdline.endsWith('\0'))
        cmdline.chop(1);
    QStringList args;
    for (const QByteArray& arg : cmdline.split('\0'))
        args << QString::fromLocal8Bit(arg);
    return args;
}

// Our engine: its executable is the engine file, and it runs in the engine's folder.
bool isOurEngine(qint64 pid, const QString& exe) {
    if (!running(pid))
        return false;
    const QFileInfo file(exe);
    const QString canonical = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath()
                                                                 : file.canonicalFilePath();
    const QString dir = QFileInfo(canonical).absolutePath();
    const QString image = linkOf(pid, "exe");
    // A replaced engine file still runs as "<path> (deleted)".
    const bool sameFile = image == canonical || image == canonical + u" (deleted)"_s;
    return sameFile && linkOf(pid, "cwd") == dir;
}

QCoro::Task<bool> gone(qint64 pid, std::chrono::milliseconds within) {
    QElapsedTimer clock;
    clock.start();
    while (running(pid)) {
        if (clock.elapsed() > within.count())
            co_return false;
        co_await QCoro::sleepFor(10ms);
    }
    co_return true;
}

class LinuxProcesses : public EngineProcesses {
public:
    QCoro::Task<bool> alive(qint64 pid, QString exe) override {
        const bool ours = isOurEngine(pid, exe);
        co_return ours;
    }

    QCoro::Task<> kill(qint64 pid, QString exe) override {
        // Checked right before each signal, so an id the system has since given to
        // another program is never signalled.
        if (!isOurEngine(pid, exe))
            co_return;
        ::kill(pid_t(pid), SIGTERM);
        const bool ended = co_await gone(pid, endWait);
        if (!ended && isOurEngine(pid, exe)) {
            ::kill(pid_t(pid), SIGKILL);
            co_await gone(pid, endWait);
        }
    }

    QCoro::Task<> endStray(QString exe, QString config) override {
        const QFileInfo file(exe);
        const QByteArray image = (file.canonicalFilePath().isEmpty() ? file.absoluteFilePath()
                                                                     : file.canonicalFilePath())
                                     .toLocal8Bit();
        const QByteArray replaced = image + " (deleted)";
        const pid_t self = ::getpid();
        const uid_t uid = ::getuid();
        // Every process is looked at, so the first question is the one a single call
        // answers: which file it runs. Only a process running our engine file is asked
        // for its owner and arguments.
        std::vector<qint64> found;
        if (DIR* proc = ::opendir("/proc")) {
            char path[64];
            char link[4096];
            while (const dirent* entry = ::readdir(proc)) {
                char* end = nullptr;
                const long pid = std::strtol(entry->d_name, &end, 10);
                if (pid <= 0 || *end != '\0' || pid == self)
                    continue;
                std::snprintf(path, sizeof path, "/proc/%ld/exe", pid);
                const ssize_t n = ::readlink(path, link, sizeof link);
                if (n <= 0)
                    continue;
                const QByteArray running = QByteArray::fromRawData(link, n);
                if (running != image && running != replaced)
                    continue;
                struct stat owner {};
                std::snprintf(path, sizeof path, "/proc/%ld", pid);
                if (::stat(path, &owner) != 0 || owner.st_uid != uid)
                    continue;
                found.push_back(pid);
            }
            ::closedir(proc);
        }
        for (const qint64 pid : found) {
            const QStringList args = argsOf(pid);
            const qsizetype c = args.indexOf(u"-c"_s);
            if (c < 0 || args.value(c + 1) != config || !isOurEngine(pid, exe))
                continue;
            co_await kill(pid, exe);
        }
    }

    QCoro::Task<bool> elevated() override {
        // TUN mode needs the engine to make its adapter and the core to route into it:
        // both are root's. A capability on the engine file alone would make the adapter,
        // but this engine sets no routes and an app without the same right cannot either.
        co_return ::geteuid() == 0;
    }
};
} // namespace

std::unique_ptr<EngineProcesses> linuxProcesses() {
    return std::make_unique<LinuxProcesses>();
}

} // namespace tamrik
