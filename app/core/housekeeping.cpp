#include "housekeeping.h"

#include "base/error.h"
#include "base/files.h"
#include "base/tool.h"
#include "reg_proxy_settings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#ifdef Q_OS_WIN
#include "win_processes.h"
#endif

namespace tamrik {

using namespace Qt::StringLiterals;

namespace {
const QString imageFilter = u"IMAGENAME eq xray.exe"_s;

// The Windows console tools. Every query and kill is filtered by the image name, so a
// process id that Windows has since given to another program is never touched.
class ToolProcesses : public EngineProcesses {
public:
    QCoro::Task<bool> alive(qint64 pid, QString) override {
        const QStringList args{u"/FI"_s, u"PID eq "_s + QString::number(pid), u"/FI"_s,
                               imageFilter, u"/NH"_s};

        const ToolResult r = co_await runTool(u"tasklist"_s, args);
        co_return toolText(r.output).contains(u"xray.exe");
    }

    QCoro::Task<> kill(qint64 pid, QString) override {
        // The process may long be gone; the outcome does not matter.
        const QStringList args{u"/PID"_s, QString::number(pid), u"/F"_s, u"/FI"_s, imageFilter};

        co_await runTool(u"taskkill"_s, args);
    }

    QCoro::Task<> endStray(QString, QString) override {
        // tasklist and taskkill know a process by its id and image name only, never by
        // the path of its executable, so these tools cannot tell our engine from another
        // "xray.exe"; ending all of that name could end someone else's. Nothing is done.
        co_return;
    }

    QCoro::Task<bool> elevated() override {
        // "net session" succeeds only in an elevated process.
        const QStringList args{u"session"_s};

        const ToolResult r = co_await runTool(u"net"_s, args);
        co_return r.exitCode == 0;
    }
};

#ifdef Q_OS_WIN
// The product on Windows: the console tools, with Windows itself asked for the path of a
// process's executable, which they cannot tell.
class WinProcesses : public ToolProcesses {
public:
    QCoro::Task<bool> alive(qint64 pid, QString exe) override {
        // A process that can be opened is asked for its executable's path: an id that Windows
        // has since given to another "xray.exe" is not adopted. One that cannot be opened (an
        // engine started with administrator rights the app now lacks) is left to tasklist.
        {
            const ProcessHandle process{ulong(pid)};
            if (process.open() && !process.runsFrom(QDir::toNativeSeparators(exe).toStdWString()))
                co_return false;
        }
        co_return co_await ToolProcesses::alive(pid, exe);
    }

    QCoro::Task<> kill(qint64 pid, QString exe) override {
        // Held open while taskkill runs, so the id cannot pass to another process meanwhile;
        // an id that Windows has since given to another "xray.exe" is left alone.
        const ProcessHandle process{ulong(pid)};
        if (!process.runsFrom(QDir::toNativeSeparators(exe).toStdWString()))
            co_return;
        co_await ToolProcesses::kill(pid, exe);
    }

    QCoro::Task<> endStray(QString exe, QString) override {
        // Only the engine file of our own folder: no one else's program runs from there, so
        // its command line need not be read. The wait holds the event loop only while a
        // process Windows was told to end is not gone yet, which takes it a moment.
        endRunningFrom(QDir::toNativeSeparators(exe).toStdWString(), endWaitMs);
        co_return;
    }

private:
    static constexpr unsigned endWaitMs = 2000;
};
#endif
} // namespace

#ifdef Q_OS_WIN
std::unique_ptr<EngineProcesses> processesOf(System system) {
    if (system == System::windowsTools)
        return std::make_unique<ToolProcesses>();
    return std::make_unique<WinProcesses>();
}
std::unique_ptr<ProxySettings> proxySettingsOf(System) {
    return std::make_unique<RegProxySettings>();
}
#else
std::unique_ptr<EngineProcesses> linuxProcesses();
std::unique_ptr<ProxySettings> desktopProxySettings();

std::unique_ptr<EngineProcesses> processesOf(System system) {
    if (system == System::windowsTools)
        return std::make_unique<ToolProcesses>();
    return linuxProcesses();
}
std::unique_ptr<ProxySettings> proxySettingsOf(System system) {
    if (system == System::windowsTools)
        return std::make_unique<RegProxySettings>();
    return desktopProxySettings();
}
#endif

QString engineFile(const QString& dir) {
#ifdef Q_OS_WIN
    return joinPath(dir, u"xray.exe"_s);
#else
    return joinPath(dir, u"xray"_s);
#endif
}

std::optional<qint64> readPid(const QString& pidFile) {
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    // Digits only: a sign or a group separator is not something this app ever wrote.
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint64 pid = text.toLongLong();
    if (pid <= 0)
        return std::nullopt;
    return pid;
}

QCoro::Task<> killStale(EngineProcesses& processes, QString pidFile, QString exe) {
    if (!QFile::exists(pidFile))
        co_return;
    if (const auto pid = readPid(pidFile))
        co_await processes.kill(*pid, exe);
    QFile::remove(pidFile);
}

QCoro::Task<quint16> freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw AppError(u"Не получилось найти свободный порт: система не дала открыть порт на 127.0.0.1"_s);
    const quint16 port = server.serverPort();
    server.close();
    co_return port;
}

} // namespace tamrik
