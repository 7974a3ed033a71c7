/*
 * Turns the start at login on and off, and reads it back from the system instead of remembering
 * it. forThisSystem() picks one of two ways: a registry value handled by running reg through
 * runTool(), or a desktop entry file written and removed directly. Both register the same thing,
 * the program's path followed by the start-hidden argument. Since no state is cached, Companion
 * can ask enabled() again after setEnabled() and show what really holds, even when the change
 * failed.
 */
#include "autostart.h"

#include "../../engine/module_interface.h"
#include "base/error.h"
#include "base/files.h"
#include "base/tool.h"
#include "companion_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tamrik {

namespace {

const QString runKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// An argument of a desktop entry's Exec line: quoted, with the characters that must be
// escaped inside quotes escaped.
QString execQuoted(const QString& arg) {
    QString out;
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return u'"' + out + u'"';
}

// reg's arguments, made outside the coroutines (g++ 12 cannot take string literals of Qt
// inside a co_await's initializer list).
QStringList queryArgs(const QString& name) {
    return {QStringLiteral("query"), runKey, QStringLiteral("/v"), name};
}
QStringList addArgs(const QString& name, const QString& data) {
    // /f overwrites an existing value without reg's confirmation question, so turning on twice
    // succeeds and also refreshes a path that has changed.
    return {QStringLiteral("add"), runKey, QStringLiteral("/v"), name, QStringLiteral("/t"),
            QStringLiteral("REG_SZ"), QStringLiteral("/d"), data, QStringLiteral("/f")};
}
QStringList deleteArgs(const QString& name) {
    return {QStringLiteral("delete"), runKey, QStringLiteral("/v"), name, QStringLiteral("/f")};
}
const QString regTool = QStringLiteral("reg");

} // namespace

std::unique_ptr<Autostart> Autostart::forThisSystem() {
    const QString program = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
    return std::make_unique<RunKeyAutostart>(QDir::toNativeSeparators(program));
#else
    return std::make_unique<XdgAutostart>(XdgAutostart::userFolder(), program);
#endif
}

RunKeyAutostart::RunKeyAutostart(QString program, QString valueName)
    : program(std::move(program)), valueName(std::move(valueName)) {}

QString RunKeyAutostart::command() const {
    // The quotes keep a path with spaces in one piece: C:\Program Files\x.exe would otherwise be
    // split at the space. The whole command travels to reg as one list item, and QProcess escapes
    // the inner quotes on the way.
    return u'"' + program + QStringLiteral("\" ") + QLatin1String(TAMRIK_START_HIDDEN_ARG);
}

QCoro::Task<bool> RunKeyAutostart::enabled() {
    const ToolResult r = co_await runTool(regTool, queryArgs(valueName));
    // A missing value is exit code 1; anything the value holds counts as on.
    co_return r.exitCode == 0;
}

QCoro::Task<> RunKeyAutostart::setEnabled(bool on) {
    if (on) {
        const ToolResult r = co_await runTool(regTool, addArgs(valueName, command()));
        if (r.exitCode != 0)
            throw AppError(toolWords(r, regTool));
        co_return;
    }
    // reg delete fails when the value is missing, so turning off what is already off ends here as
    // a success instead of an AppError.
    if (!co_await enabled())
        co_return;
    const ToolResult r = co_await runTool(regTool, deleteArgs(valueName));
    if (r.exitCode != 0)
        throw AppError(toolWords(r, regTool));
}

XdgAutostart::XdgAutostart(QString folder, QString program)
    : folder(std::move(folder)), program(std::move(program)) {}

QString XdgAutostart::userFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules say a relative path is to be ignored, so it is treated like an
    // unset variable.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const {
    return folder + QStringLiteral("/tamrik.desktop");
}

QByteArray XdgAutostart::entry() const {
    // The three texts go into one arg() call, which fills the places in a single pass. With
    // chained calls a program path containing "%3" would have that part replaced as well.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2 %3\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(companion_texts::appName, execQuoted(program),
                                  QLatin1String(TAMRIK_START_HIDDEN_ARG));
    return text.toUtf8();
}

void XdgAutostart::write() const {
    // mkpath() also succeeds when the folder is already there, so only a folder that cannot be
    // made ends here.
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("папка %1 недоступна для записи")
                           .arg(QDir::toNativeSeparators(folder)));
    writeFileAtomic(entryPath(), entry());
}

void XdgAutostart::remove() const {
    QFile file(entryPath());
    // A missing entry counts as removed, which makes turning off twice harmless; only a file that
    // is there and stays is an error.
    if (file.exists() && !file.remove())
        throw AppError(QStringLiteral("не удалось удалить %1: %2")
                           .arg(QDir::toNativeSeparators(entryPath()), file.errorString()));
}

QCoro::Task<bool> XdgAutostart::enabled() {
    // Presence alone decides and the text is not read; a folder of that name does not count.
    co_return QFileInfo(entryPath()).isFile();
}

QCoro::Task<> XdgAutostart::setEnabled(bool on) {
    // Nothing here waits, but the co_return makes this a coroutine: an AppError from write() or
    // remove() is kept in the task and reaches the caller at its co_await, as with the registry
    // way.
    if (on) {
        write();
        co_return;
    }
    remove();
}

} // namespace tamrik
