#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace tamrik {

class ProxySettings;

// Which system answers the core's questions about processes, rights and the proxy
// setting. The product takes this platform's own (`native`); the Windows console tools
// also run here on their stand-ins, which is how the Windows paths are tested.
enum class System {
    windowsTools, // tasklist, taskkill, net, reg and wininet.dll
    native,       // Windows: the same tools, with each process's executable asked of
                  // Windows itself; Linux: /proc, signals, the desktop's setting
};

// What the core asks about processes and rights.
class EngineProcesses {
public:
    virtual ~EngineProcesses() = default;
    // Whether the process with that id still runs as our engine, the file at exe.
    virtual QCoro::Task<bool> alive(qint64 pid, QString exe) = 0;
    // Ends that process by force, only while it still is our engine.
    virtual QCoro::Task<> kill(qint64 pid, QString exe) = 0;
    // Ends every engine still running from exe with our configuration file, found by
    // its executable's path (never by its name alone).
    virtual QCoro::Task<> endStray(QString exe, QString config) = 0;
    // Whether the app runs with administrator rights.
    virtual QCoro::Task<bool> elevated() = 0;
};

std::unique_ptr<EngineProcesses> processesOf(System system);
std::unique_ptr<ProxySettings> proxySettingsOf(System system);

// The engine's file in the given folder: "xray.exe" on Windows, "xray" elsewhere.
QString engineFile(const QString& dir);

// A process id as the pid file holds it: decimal digits, blanks around allowed.
std::optional<qint64> readPid(const QString& pidFile);

// Kills the engine named in the pid file (only while the id still belongs to our
// engine) and deletes the file, whatever it held.
QCoro::Task<> killStale(EngineProcesses& processes, QString pidFile, QString exe);

// A TCP port of 127.0.0.1 that was free a moment ago.
QCoro::Task<quint16> freePort();

} // namespace tamrik
