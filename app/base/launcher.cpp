/*
 * Checks that an address is a web address and hands it to one opener shared by the whole process,
 * which setUrlOpener has to install first.
 */
#include "launcher.h"

#include "error.h"

namespace tamrik {

namespace {
UrlOpener& opener() {
    static UrlOpener fn;
    return fn;
}
} // namespace

void setUrlOpener(UrlOpener fn) { opener() = std::move(fn); }

void openUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw AppError(QStringLiteral("Не получилось открыть адрес: это не веб-адрес"));
    // Calling an empty std::function would throw bad_function_call.
    if (!opener() || !opener()(url))
        throw AppError(QStringLiteral("Не получилось открыть браузер"));
}

} // namespace tamrik
