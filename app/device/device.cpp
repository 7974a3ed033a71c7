/*
 * Turns the computer's machine GUID into a hexadecimal digest that serves as its identity. Windows
 * asks reg for the GUID and picks it out of the printed text, while other systems read the machine
 * id file and reshape its digits into a GUID. Both paths meet in digestOf(), and a GUID that
 * cannot be read ends in AppError before anything is hashed.
 */
#include "device/device.h"

#include "base/error.h"
#include "base/tool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tamrik {

QString Device::guidIn(const QString& regOutput) {
    static const QRegularExpression value(uR"(MachineGuid\s+REG_SZ\s+(\S+))"_s);
    const QRegularExpressionMatch m = value.match(regOutput);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {
QString digestOf(const QString& guid) {
    // The GUID is hashed as it stands, so another letter case or prefix would give the same
    // computer a different identity.
    const QByteArray digest = QCryptographicHash::hash((u"tamrik:windows:"_s + guid).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}
} // namespace

QString Device::guidOfMachineId(const QString& machineId) {
    static const QRegularExpression hex(u"^[0-9a-f]{32}$"_s);
    const QString id = machineId.trimmed();
    if (!hex.match(id).hasMatch())
        return {};
    // For example, 0123456789abcdef0123456789abcdef becomes 01234567-89ab-cdef-0123-456789abcdef.
    return id.left(8) + u'-' + id.mid(8, 4) + u'-' + id.mid(12, 4) + u'-' + id.mid(16, 4) + u'-' +
           id.mid(20);
}

QCoro::Task<QString> Device::ofThisComputer() {
#ifdef Q_OS_WIN
    const QString windowsId = co_await id();
    co_return windowsId;
#else
    QFile f(u"/etc/machine-id"_s);
    const QString guid =
        f.open(QIODevice::ReadOnly) ? guidOfMachineId(QString::fromLatin1(f.read(64))) : QString();
    if (guid.isEmpty())
        throw AppError(u"Не удалось определить устройство"_s);
    co_return digestOf(guid);
#endif
}

QCoro::Task<QString> Device::id() {
    QString guid;
    try {
        QStringList args;
        args << u"query"_s << u"HKLM\\SOFTWARE\\Microsoft\\Cryptography"_s << u"/v"_s
             << u"MachineGuid"_s;
        const ToolResult r = co_await runTool(u"reg"_s, args);
        // The exit code says nothing the output does not.
        guid = guidIn(toolText(r.output));
    } catch (...) {
        // A tool that cannot be run reads as no GUID.
    }
    // Thrown outside the try block, whose catch-all would swallow it.
    if (guid.isEmpty())
        throw AppError(u"Не удалось определить устройство"_s);
    co_return digestOf(guid);
}

QCoro::Task<QString> Device::name() {
    co_return u"Windows"_s;
}

} // namespace tamrik
