// Opens web addresses with the desktop's default browser (Linux). Anything but a well-formed
// http or https address is refused, so no other handler (files, scripts) is ever started.
#include "url_launcher_plugin.h"

#include <QProcess>
#include <QUrl>
#include <cstring>

namespace {

bool handle(void*, const char* method, const char* argument) {
    if (std::strcmp(method, TAMRIK_URL_LAUNCHER_LAUNCH) != 0)
        return false;
    const QUrl url(QString::fromUtf8(argument), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return false;
    // The desktop's own opener picks the default browser; it is started by name with the
    // address as its one argument, and left running on its own.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace

extern "C" void TamrikUrlLauncherRegisterWithRegistrar(TamrikRegistrarRef registrar) {
    TamrikRegistrarSetHandler(registrar, &handle, nullptr);
}
