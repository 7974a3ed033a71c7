#pragma once

#include <QCoroTask>
#include <QString>

namespace tamrik {

// The computer's anonymous identity, sent once when a new user starts the trial.
class Device {
public:
    // SHA-256 of "tamrik:windows:" + the machine GUID as reg prints it, as 64 lowercase hex
    // digits. AppError "Не удалось определить устройство" when no GUID can be read.
    static QCoro::Task<QString> id();
    // The id the product sends: id() on Windows; on Linux the same digest of the
    // system's machine id (/etc/machine-id) written as a GUID, so no registry is asked.
    static QCoro::Task<QString> ofThisComputer();
    // "Windows".
    static QCoro::Task<QString> name();

    // The machine GUID in reg's output, or an empty text.
    static QString guidIn(const QString& regOutput);
    // 32 hexadecimal digits as a GUID (8-4-4-4-12), or an empty text for anything else.
    static QString guidOfMachineId(const QString& machineId);
};

} // namespace tamrik
