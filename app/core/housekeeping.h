#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tamrik {

// The engine's file in the given folder: "xray.exe" on Windows, "xray" elsewhere.
QString engineFile(const QString& dir);

// A process id as the pid file holds it: decimal digits, blanks around allowed.
std::optional<qint64> readPid(const QString& pidFile);

// Kills the engine named in the pid file (only while the id still belongs to an
// "xray.exe") and deletes the file, whatever it held.
QCoro::Task<> killStale(QString pidFile);

// Whether a process with that id runs under the image name "xray.exe".
QCoro::Task<bool> engineAlive(qint64 pid);

// Whether the app runs with administrator rights ("net session" succeeds only then).
QCoro::Task<bool> elevated();

// A TCP port of 127.0.0.1 that was free a moment ago.
QCoro::Task<quint16> freePort();

} // namespace tamrik
