#include "files.h"

#include "error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "durable_file_win.h"
#endif

namespace tamrik {

namespace {
[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw AppError(QStringLiteral("Не получилось записать файл %1: %2")
                       .arg(QDir::toNativeSeparators(path), why));
}
} // namespace

void writeFileAtomic(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    QString tmpName;
    {
        // QTemporaryFile creates its file with owner-only permissions.
        QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".XXXXXX"));
        tmp.setAutoRemove(true);
        if (!tmp.open())
            cannotWrite(path, fileFailure(path, tmp.error(), errno));
        if (tmp.write(data) != data.size() || !tmp.flush())
            cannotWrite(path, fileFailure(path, tmp.error(), errno));
        // On the disk before it takes the old file's place: a power loss must never leave
        // an empty or half file under the final name.
#ifdef Q_OS_UNIX
        if (::fsync(tmp.handle()) != 0)
            cannotWrite(path, fileFailure(path, QFileDevice::WriteError, errno));
#endif
#ifdef Q_OS_WIN
        if (!flushToDisk(tmp.handle()))
            cannotWrite(path, QString::fromStdWString(lastSystemError()));
#endif
        tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        tmpName = tmp.fileName();
        tmp.setAutoRemove(false);
    }
    // Renamed only once the temporary file is given up: its close() keeps the handle
    // open, and Windows moves no open file (a sharing violation).
#ifdef Q_OS_WIN
    if (!replaceWrittenThrough(QDir::toNativeSeparators(tmpName).toStdWString(),
                               QDir::toNativeSeparators(path).toStdWString())) {
        const QString why = QString::fromStdWString(lastSystemError());
        QFile::remove(tmpName);
        cannotWrite(path, why);
    }
#else
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmpName.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        QFile::remove(tmpName);
        cannotWrite(path, fileFailure(path, QFileDevice::RenameError, ec.value()));
    }
    // The rename itself reaches the disk with its folder.
    if (const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
#endif
}

QString joinPath(const QString& dir, const QString& name) { return dir + QDir::separator() + name; }

} // namespace tamrik
