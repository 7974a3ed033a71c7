/*
 * Sends the browser to the archive under `site`, then calls `show` if it holds a function.
 */
#include "update/update.h"

#include "base/launcher.h"

using namespace Qt::StringLiterals;

namespace tamrik {

QCoro::Task<> installUpdate(QString site, std::function<void(const QString&)> show) {
    openUrl(site + u"/download/tamrik-windows.zip"_s);
    if (show)
        show(u"Скачивается новая версия: распакуйте архив поверх старого и запустите tamrik.exe"_s);
    // Makes this a coroutine, so a throw above surfaces at the awaiter.
    co_return;
}

} // namespace tamrik
