#include "support_dir.h"

#include "error.h"

#include <QDir>
#include <QStandardPaths>

namespace tamrik {

namespace {
QString& overrideDir() {
    static QString dir;
    return dir;
}

QString ruleDir() {
    // The company and product names of the build; the Windows host's version block
    // carries the same two names.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/" TAMRIK_COMPANY "/" TAMRIK_PRODUCT);
}
} // namespace

QString supportDir() {
    const QString dir = overrideDir().isEmpty() ? ruleDir() : overrideDir();
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Не получилось создать папку ") +
                       QDir::toNativeSeparators(dir));
    return QDir::toNativeSeparators(dir);
}

void setSupportDirOverride(const QString& dir) { overrideDir() = dir; }

} // namespace tamrik
