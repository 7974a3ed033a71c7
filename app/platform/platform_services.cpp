/*
 * Runs three start-up steps in turn, each inside a guard that turns a std::exception into one
 * debug line. The last step gives the URL opener its own copy of the plug-in call, which therefore
 * outlives this function.
 */
#include "platform_services.h"

#include "../../engine/module_interface.h"
#include "base/error.h"
#include "base/launcher.h"
#include "base/support_dir.h"
#include "secret_store.h"

#include <QDebug>
#include <QFileInfo>

namespace tamrik {

namespace {

void guarded(const char* service, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("module: registering the %1 failed: %2; the app "
                                             "may not function as expected")
                                  .arg(QLatin1String(service), failureText(e));
    }
}

} // namespace

void registerPlatformServices(PluginCall callPlugin) {
    // The result is dropped: the call is made early so that an exception from it is logged under
    // this name.
    guarded("application directories", [] { supportDir(); });
    guarded("preferences store", [] {
        const QFileInfo dir(supportDir());
        if (!dir.isDir() || !dir.isWritable())
            throw AppError(QStringLiteral("Папка настроек недоступна для записи"));
        secretStore();
    });
    guarded("URL launcher", [call = std::move(callPlugin)] {
        // An empty std::function would otherwise throw only when a link is opened.
        if (!call)
            throw AppError(QStringLiteral("Движок не даёт модулю своих расширений"));
        // The plug-in is registered by the host after the module is loaded: it is looked
        // up when an address is opened.
        setUrlOpener([call](const QUrl& url) {
            // The named QByteArray keeps the constData() pointer valid until the call returns.
            const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
            return call(TAMRIK_URL_LAUNCHER_PLUGIN, TAMRIK_URL_LAUNCHER_LAUNCH, text.constData());
        });
    });
}

} // namespace tamrik
