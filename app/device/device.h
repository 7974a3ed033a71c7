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
    // "Windows".
    static QCoro::Task<QString> name();

    // The machine GUID in reg's output, or an empty text.
    static QString guidIn(const QString& regOutput);
};

} // namespace tamrik
