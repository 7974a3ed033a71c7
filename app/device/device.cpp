#include "device/device.h"

#include "base/error.h"
#include "base/tool.h"

#include <QCryptographicHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tamrik {

QString Device::guidIn(const QString& regOutput) {
    static const QRegularExpression value(uR"(MachineGuid\s+REG_SZ\s+(\S+))"_s);
    const QRegularExpressionMatch m = value.match(regOutput);
    return m.hasMatch() ? m.captured(1) : QString();
}

QCoro::Task<QString> Device::id() {
    QString guid;
    try {
        QStringList args;
        args << u"query"_s << u"HKLM\\SOFTWARE\\Microsoft\\Cryptography"_s << u"/v"_s
             << u"MachineGuid"_s;
        const ToolResult r = co_await runTool(u"reg"_s, args);
        // The exit code says nothing the output does not.
        guid = guidIn(toolText(r.out));
    } catch (...) {
        // A tool that cannot be run reads as no GUID.
    }
    if (guid.isEmpty())
        throw AppError(u"Не удалось определить устройство"_s);
    const QByteArray digest = QCryptographicHash::hash((u"tamrik:windows:"_s + guid).toUtf8(),
                                                       QCryptographicHash::Sha256);
    co_return QString::fromLatin1(digest.toHex());
}

QCoro::Task<QString> Device::name() {
    co_return u"Windows"_s;
}

} // namespace tamrik
