#pragma once

// The machine identity the device id is made from, written into the registry stand-in
// (tests/fakes: its `reg`, with TAMRIK_FAKE_WIN naming its folder). `reg` is the tool's
// path, or its name when the stand-ins lead PATH. True once the tool wrote the value.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tamrik::test {

inline bool setMachineGuid(const QString& guid, const QString& reg = QStringLiteral("reg")) {
    QProcess tool;
    tool.start(reg, {QStringLiteral("add"), QStringLiteral(R"(HKLM\SOFTWARE\Microsoft\Cryptography)"),
                     QStringLiteral("/v"), QStringLiteral("MachineGuid"), QStringLiteral("/t"),
                     QStringLiteral("REG_SZ"), QStringLiteral("/d"), guid, QStringLiteral("/f")});
    return tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

} // namespace tamrik::test
