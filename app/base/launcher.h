#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace tamrik {

// Opens an address in the default browser. The module's platform services install the
// real opener at start-up; tests install a recording one.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

// Hands an http or https address to the opener. Anything else, or an opener that
// refuses, throws AppError with a clear Russian message.
void openUrl(const QString& address);

} // namespace tamrik
