#include "error.h"

namespace tamrik {

namespace {
QString stripException(QString text) {
    const QString marker = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(marker);
    if (at >= 0)
        text.remove(at, marker.size());
    return text;
}
} // namespace

QString errorMessage(const std::exception& e) {
    if (auto app = dynamic_cast<const AppError*>(&e))
        return stripException(app->message());
    return stripException(QString::fromUtf8(e.what()));
}

QString errorMessage(std::exception_ptr e) {
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorMessage(ex);
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

QString errorText(const QString& prefix, std::exception_ptr e) { return prefix + errorMessage(e); }

} // namespace tamrik
