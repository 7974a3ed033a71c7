#include "files.h"

#include "error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tamrik {

void writeFileAtomic(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    QString tmpName;
    {
        // QTemporaryFile creates its file with owner-only permissions.
        QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".XXXXXX"));
        tmp.setAutoRemove(true);
        if (!tmp.open())
            throw AppError(QStringLiteral("Не получилось записать файл %1: %2")
                               .arg(QDir::toNativeSeparators(path), tmp.errorString()));
        if (tmp.write(data) != data.size() || !tmp.flush())
            throw AppError(QStringLiteral("Не получилось записать файл %1: %2")
                               .arg(QDir::toNativeSeparators(path), tmp.errorString()));
#ifdef Q_OS_UNIX
        ::fsync(tmp.handle());
#endif
        tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        tmpName = tmp.fileName();
        tmp.setAutoRemove(false);
    }
    // Renamed only once the temporary file is given up: its close() keeps the handle
    // open, and Windows moves no open file (a sharing violation).
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmpName.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        QFile::remove(tmpName);
        throw AppError(QStringLiteral("Не получилось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path),
                                QString::fromLocal8Bit(ec.message().c_str())));
    }
}

QString joinPath(const QString& dir, const QString& name) { return dir + QDir::separator() + name; }

} // namespace tamrik
