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
    const QString tmpName = tmp.fileName();
    tmp.close();
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmpName.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec)
        throw AppError(QStringLiteral("Не получилось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path),
                                QString::fromLocal8Bit(ec.message().c_str())));
    tmp.setAutoRemove(false);
}

QString joinPath(const QString& dir, const QString& name) { return dir + QDir::separator() + name; }

} // namespace tamrik
