#include "support_dir.h"

#include "error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on
#include <vector>
#endif

namespace tamrik {

namespace {
QString& overrideDir() {
    static QString dir;
    return dir;
}

#ifdef Q_OS_WIN
QString roamingFolder() {
    PWSTR path = nullptr;
    QString out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)))
        out = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return out;
}

QString executablePath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size())
            return QString::fromWCharArray(buf.data(), int(n));
        buf.resize(buf.size() * 2);
    }
}

// CompanyName and ProductName of the running executable's version block, in its first
// listed language; empty where the block or the string is missing.
void versionNames(const QString& exe, QString& company, QString& product) {
    const std::wstring file = exe.toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return;
    struct Translation {
        WORD language;
        WORD codePage;
    }* tr = nullptr;
    UINT trLen = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr),
                        &trLen) ||
        trLen < sizeof(Translation))
        return;
    const auto read = [&](const wchar_t* name) {
        wchar_t key[128];
        swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", tr->language, tr->codePage, name);
        wchar_t* value = nullptr;
        UINT len = 0;
        if (!VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &len) || !value)
            return QString();
        return QString::fromWCharArray(value).left(int(len)).section(QChar(0), 0, 0);
    };
    company = read(L"CompanyName");
    product = read(L"ProductName");
}
#endif

QString ruleDir() {
#ifdef Q_OS_WIN
    // The names come from the host's version block, so the folder follows the product
    // that runs the module.
    const QString exe = executablePath();
    QString company, product;
    versionNames(exe, company, product);
    const QString roaming = roamingFolder();
    if (roaming.isEmpty())
        throw AppError(QStringLiteral("Не найдена папка данных приложений"));
    return supportDirFor(roaming, company, product, QFileInfo(exe).fileName());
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
        const bool forbidden = c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
        out += forbidden ? QChar(u'_') : c;
    }
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == u'.'))
        out.chop(1);
    return out;
}

QString supportDirFor(const QString& base, const QString& company, const QString& product,
                      const QString& executableName) {
    QString productFolder = folderNameOf(product);
    if (productFolder.isEmpty()) {
        const qsizetype dot = executableName.lastIndexOf(u'.');
        productFolder = folderNameOf(dot > 0 ? executableName.left(dot) : executableName);
    }
    const QString companyFolder = folderNameOf(company);
    QString dir = base;
    if (!companyFolder.isEmpty())
        dir += u'/' + companyFolder;
    return dir + u'/' + productFolder;
}

QString supportDir() {
    const QString dir = overrideDir().isEmpty() ? ruleDir() : overrideDir();
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("Не получилось создать папку ") +
                       QDir::toNativeSeparators(dir));
    return QDir::toNativeSeparators(dir);
}

void setSupportDirOverride(const QString& dir) {
    overrideDir() = dir;
}

} // namespace tamrik
