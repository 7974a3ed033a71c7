#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace tamrik {

// Hands site + "/download/tamrik-windows.zip" to the browser, then shows what to do with
// the archive. An address that is not http(s), or a failed hand-over, throws AppError and
// shows nothing.
QCoro::Task<> installUpdate(QString site, std::function<void(const QString&)> show);

} // namespace tamrik
