/*
 * Chooses the words the user reads for a failure. Exceptions go through failureText, where the
 * dynamic type decides: an AppError or a subclass keeps its message, anything else is logged and
 * replaced by one general text. File and process errors are mapped from their codes, and
 * fileFailure looks at the path itself before it trusts a code.
 */
#include "error.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <typeinfo>

#include <cerrno>

namespace tamrik {

namespace {
QString stripException(QString text) {
    // The marker is cut wherever it first stands, and a second one stays: "Exception: нет сети"
    // becomes "нет сети".
    const QString marker = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(marker);
    if (at >= 0)
        text.remove(at, marker.size());
    return text;
}
} // namespace

QString failureText(const std::exception& e, FailureText form) {
    if (auto app = dynamic_cast<const AppError*>(&e))
        return form == FailureText::ErrorText ? stripException(app->message()) : app->message();
    // A library's own words (the JSON parser's, the runtime's) are English and speak of
    // its insides: they go to the debug output, the user reads that something failed.
    // A parser quotes what it last read, which may be part of a configuration: cut off.
    QString detail = QString::fromUtf8(e.what());
    const qsizetype quoted = detail.indexOf(QStringLiteral("; last read"));
    if (quoted >= 0)
        detail.truncate(quoted);
    qWarning().noquote() << "unexpected failure" << typeid(e).name() << detail;
    return unexpectedFailure;
}

QString failureText(std::exception_ptr e, FailureText form) {
    // No exception gives an empty text, not the general failure.
    if (!e)
        return {};
    try {
        // An exception_ptr can be looked into only by throwing it again. Catching by reference
        // keeps the dynamic type, which the other overload's cast needs.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return failureText(ex, form);
    } catch (...) {
        qWarning("unexpected failure that is no exception");
        return unexpectedFailure;
    }
}

QString fileFailure(const QString& path, QFileDevice::FileError error, int systemError) {
    const QFileInfo info(path);
    // Tested ahead of the codes, since a folder in the file's place may surface as a plain access
    // or open error.
    if (info.isDir())
        return QStringLiteral("на месте файла лежит папка");
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("нет папки ") + QDir::toNativeSeparators(folder);
#ifdef Q_OS_UNIX
    // Windows reports through the file's error alone: errno says nothing of its calls.
    switch (systemError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota reads as a full disk; the guard is for systems that do not define the
    // number.
    case EDQUOT:
#endif
        return QStringLiteral("на диске нет места");
    case EROFS:
        return QStringLiteral("диск открыт только для чтения");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят другой программой");
    case EIO:
        return QStringLiteral("ошибка чтения или записи диска");
    // Zero or an unlisted number decides nothing here and falls through to the file's error below.
    default:
        break;
    }
#else
    (void)systemError;
#endif
    switch (error) {
    case QFileDevice::ReadError:
        return QStringLiteral("ошибка чтения с диска");
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи на диск");
    case QFileDevice::ResourceError:
        return QStringLiteral("на диске нет места или системе не хватает ресурсов");
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет доступа");
    case QFileDevice::OpenError:
        // A file that is there but does not open is held or barred; one that is not there could
        // not be created in its folder.
        return info.exists() ? QStringLiteral("файл занят другой программой или к нему нет доступа")
                             : QStringLiteral("нет доступа к папке");
    // RenameError ends here too: a rename failing with EXDEV, which the first switch does not
    // list, reads as the general file system error.
    default:
        return QStringLiteral("ошибка файловой системы");
    }
}

QString processFailure(QProcess::ProcessError error) {
    switch (error) {
    case QProcess::FailedToStart:
        return QStringLiteral("программа не запускается: её нет или к ней нет доступа");
    case QProcess::Crashed:
        return QStringLiteral("программа аварийно завершилась");
    case QProcess::Timedout:
        return QStringLiteral("программа не ответила вовремя");
    case QProcess::ReadError:
    case QProcess::WriteError:
        return QStringLiteral("связь с программой прервалась");
    // Also takes UnknownError, the value QProcess holds when nothing more exact is known.
    default:
        return QStringLiteral("неизвестная ошибка");
    }
}

} // namespace tamrik
