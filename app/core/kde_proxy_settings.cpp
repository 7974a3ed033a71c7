#include "kde_proxy_settings.h"

#include "base/error.h"
#include "base/tool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tamrik {

using namespace Qt::StringLiterals;

namespace {
const QString readTool = u"kreadconfig5"_s;
const QString writeTool = u"kwriteconfig5"_s;

// The arguments that name one value of the group.
QStringList keyArgs(const QString& name) {
    return {u"--file"_s, u"kioslaverc"_s, u"--group"_s, u"Proxy Settings"_s, u"--key"_s, name};
}

// One value as kreadconfig5 prints it, or none when it does not exist or cannot be read.
// kreadconfig5 prints the same empty line for an empty value as for a missing one: a
// default that no setting holds tells them apart, and a second one settles a value that
// happens to be the first default.
QCoro::Task<std::optional<QString>> readValue(QString name) {
    const QStringList defaults{u"<tamrik: no value>"_s, u"<tamrik: none>"_s};
    for (const QString& fallback : defaults) {
        QStringList args = keyArgs(name);
        args << u"--default"_s << fallback;

        const ToolResult r = co_await runTool(readTool, args);
        if (r.exitCode != 0)
            co_return std::nullopt;
        QString text = toolText(r.output);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (text != fallback)
            co_return text;
    }
    co_return std::nullopt;
}

// Writes one value (none: removes it) and reads it back: kwriteconfig5 answers 0 even
// when the file could not be stored, and fails on a group the administrator locked
// whatever it holds. The empty text when the value is as asked, else why not in the
// tool's own words.
QCoro::Task<QString> writeValue(QString name, std::optional<QString> value) {
    QStringList args = keyArgs(name);
    if (value)
        args << u"--"_s << *value; // a value may begin with "-"
    else
        args << u"--delete"_s;

    const ToolResult r = co_await runTool(writeTool, args);
    if (co_await readValue(name) == value)
        co_return QString();
    if (r.exitCode == 0)
        co_return name + u" не записалось"_s;
    co_return toolWords(r, writeTool);
}

} // namespace

const QStringList KdeProxySettings::valueNames = {u"ProxyType"_s, u"httpProxy"_s,
                                                  u"httpsProxy"_s, u"NoProxyFor"_s,
                                                  u"ReversedException"_s};

QString KdeProxySettings::noProxyFor() {
    return u"localhost,127.0.0.0/8,::1,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16"_s;
}

QString KdeProxySettings::address(quint16 port) {
    return u"http://127.0.0.1 "_s + QString::number(port);
}

std::optional<quint16> KdeProxySettings::loopbackPort(const QString& address) {
    static const QRegularExpression form(u"^(?:http://)?127\\.0\\.0\\.1(?: +|:)(\\d{1,5})/?$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(address.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const uint port = m.captured(1).toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

QCoro::Task<bool> KdeProxySettings::present() {
    co_return !QStandardPaths::findExecutable(readTool).isEmpty() &&
        !QStandardPaths::findExecutable(writeTool).isEmpty();
}

QCoro::Task<ProxySettings::Values> KdeProxySettings::read() {
    Values values;
    for (const QString& name : valueNames)
        values << co_await readValue(name);
    co_return values;
}

bool KdeProxySettings::wellFormed(const QString&) const {
    return true; // any text, the empty one too, is a value KDE may hold
}

QCoro::Task<> KdeProxySettings::switchOn(quint16 port) {
    // The type last: until it says manual, the addresses change nothing.
    const QList<std::pair<QString, QString>> writes = {
        {u"httpProxy"_s, address(port)},
        {u"httpsProxy"_s, address(port)},
        {u"NoProxyFor"_s, noProxyFor()},
        {u"ReversedException"_s, u"false"_s},
        {u"ProxyType"_s, u"1"_s},
    };
    for (const auto& [name, value] : writes) {
        const QString why = co_await writeValue(name, value);
        if (!why.isEmpty())
            throw AppError(u"Не получилось включить системный прокси: "_s + why);
    }
}

QCoro::Task<bool> KdeProxySettings::putBack(Values saved) {
    bool allRestored = true;
    for (qsizetype i = 0; i < valueNames.size(); ++i)
        if (!(co_await writeValue(valueNames[i], saved.value(i))).isEmpty())
            allRestored = false;
    co_return allRestored;
}

bool KdeProxySettings::isOwn(const Values& current) const {
    const auto& http = current.value(1);
    return http && loopbackPort(*http) && current.value(3) == noProxyFor();
}

bool KdeProxySettings::pointsAt(const Values& current, quint16 port) const {
    const auto& http = current.value(1);
    return current.value(0) == u"1"_s && http && loopbackPort(*http) == port;
}

ProxySettings::Values KdeProxySettings::off() const {
    return {u"0"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

void KdeProxySettings::notify() {
    // Sent by dbus-send on its own, not waited for: its answer changes nothing, and no
    // routine is left behind when the app ends right after. Without a bus or dbus-send
    // KDE's programs read the file again at their next start.
    QProcess::startDetached(u"dbus-send"_s,
                            {u"--session"_s, u"--type=signal"_s, u"/KIO/Scheduler"_s,
                             u"org.kde.KIO.Scheduler.reparseSlaveConfiguration"_s, u"string:"_s});
}

} // namespace tamrik
