/*
 * Works out the app's data folder and creates it on demand. An override wins; otherwise ruleDir
 * gathers a base folder, a company, a product and the executable's name for the platform, and
 * supportDirFor joins them once folderNameOf has made each name fit for a folder. The path is
 * built with forward slashes and turned native only on return.
 */
#include "support_dir.h"

#include "error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "version_block_win.h"
#endif

namespace tamrik {

namespace {
// Empty means no override, so setting an empty path brings the rule back.
QString& overrideDir() {
    static QString dir;
    return dir;
}

QString ruleDir() {
#ifdef Q_OS_WIN
    // The names come from the host's version block, so the folder follows the product
    // that runs the module.
    const std::wstring exe = runningExecutable();
    const VersionNames names = versionNamesOf(exe);
    const QString roaming = QString::fromStdWString(roamingAppDataFolder());
    // With an empty base the joined path would begin at the root of the drive.
    if (roaming.isEmpty())
        throw AppError(QStringLiteral("Не найдена папка данных приложений"));
    return supportDirFor(roaming, QString::fromStdWString(names.company),
                         QString::fromStdWString(names.product),
                         QFileInfo(QString::fromStdWString(exe)).fileName());
#else
    // The company and product names of the build; the Windows host's version block
    // carries the same two names.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return supportDirFor(base, QStringLiteral(TAMRIK_COMPANY), QStringLiteral(TAMRIK_PRODUCT),
                         QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1));
#endif
}
} // namespace

QString folderNameOf(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Control characters and those Windows forbids become "_" on each platform: "A:B" gives
        // "A_B".
        const bool forbidden = c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
        out += forbidden ? QChar(u'_') : c;
    }
    // Windows drops trailing dots and spaces itself, so the name is cut to match. A name like ".."
    // ends up empty and cannot lead out of the base.
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == u'.'))
        out.chop(1);
    return out;
}

QString supportDirFor(const QString& base, const QString& company, const QString& product,
                      const QString& executableName) {
    QString productFolder = folderNameOf(product);
    if (productFolder.isEmpty()) {
        // "app.exe" gives "app"; a name whose only dot comes first is kept whole.
        const qsizetype dot = executableName.lastIndexOf(u'.');
        productFolder = folderNameOf(dot > 0 ? executableName.left(dot) : executableName);
    }
    const QString companyFolder = folderNameOf(company);
    QString dir = base;
    // An empty company leaves its level out: base/product.
    if (!companyFolder.isEmpty())
        dir += u'/' + companyFolder;
    return dir + u'/' + productFolder;
}

QString supportDir() {
    const QString dir = overrideDir().isEmpty() ? ruleDir() : overrideDir();
    // mkpath also succeeds when the folder exists, so repeated calls are fine.
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Не получилось создать папку ") +
                       QDir::toNativeSeparators(dir));
    return QDir::toNativeSeparators(dir);
}

void setSupportDirOverride(const QString& dir) {
    overrideDir() = dir;
}

} // namespace tamrik
