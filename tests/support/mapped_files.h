#pragma once

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace tamrik::test {

// The files this process maps whose name starts with `prefix` ("libcrypto.so"), each once,
// by the path the loader opened: two entries are two copies of one library.
inline QStringList mappedFiles(const QString& prefix) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        if (QFileInfo(path).fileName().startsWith(prefix) && !files.contains(path))
            files << path;
    }
    return files;
}

} // namespace tamrik::test
