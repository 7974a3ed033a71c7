#include "reg_proxy_settings.h"

#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "base/tool.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QStringEncoder>

namespace tamrik {

using namespace Qt::StringLiterals;

const QString RegProxySettings::key =
    u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"_s;
const QStringList RegProxySettings::valueNames = {u"ProxyEnable"_s, u"ProxyServer"_s,
                                                  u"ProxyOverride"_s};

QString RegProxySettings::bypassList() {
    QStringList entries = {u"<local>"_s, u"localhost"_s, u"127.*"_s, u"10.*"_s, u"192.168.*"_s};
    for (int n = 16; n <= 31; ++n)
        entries << u"172.%1.*"_s.arg(n);
    return entries.join(QLatin1Char(';'));
}

namespace {
QString text(const QByteArray& bytes) {
    return toolText(bytes);
}

QCoro::Task<ToolResult> reg(QStringList args) {
    return runTool(u"reg"_s, std::move(args));
}

// One value of what "reg query" printed, as "TYPE|data": the first line of the form
// "    NAME    TYPE    data" (data possibly empty). The key's subkeys, listed after its
// values, begin at the line start and never match.
std::optional<QString> valueIn(const QString& output, const QString& name) {
    const QRegularExpression line(u"^\\s+"_s + name + u"\\s+(REG_\\w+)(?:\\s+(.*))?$"_s);
    for (QString l : output.split(QLatin1Char('\n'))) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
        if (const auto m = line.match(l); m.hasMatch())
            return m.captured(1) + QLatin1Char('|') + m.captured(2);
    }
    return std::nullopt;
}

QString regQuoted(QString s) {
    s.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A value as a line of a registry file, or none for a type that has no plain form there.
std::optional<QString> regFileLine(const QString& valueName, const std::optional<QString>& value) {
    const QString name = regQuoted(valueName) + QLatin1Char('=');
    if (!value)
        return name + QLatin1Char('-');
    const qsizetype bar = value->indexOf(QLatin1Char('|'));
    const QString type = value->left(bar);
    const QString data = value->mid(bar + 1);
    if (type == u"REG_SZ")
        return name + regQuoted(data);
    if (type == u"REG_DWORD") {
        bool ok = false;
        const qulonglong n = data.toULongLong(&ok, 0);
        if (ok && n <= 0xffffffffULL)
            return name + u"dword:%1"_s.arg(n, 8, 16, QLatin1Char('0'));
    }
    return std::nullopt;
}

// A registry file as "reg import" reads it: UTF-16 with a byte order mark, CRLF lines.
QByteArray regFile(const QStringList& lines) {
    const QString body = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER"_s +
                         RegProxySettings::key.mid(4) + u"]\r\n"_s + lines.join(u"\r\n"_s) +
                         u"\r\n\r\n"_s;
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(body);
}
} // namespace

QCoro::Task<ProxySettings::Values> RegProxySettings::read() {
    const QStringList args{u"query"_s, key};

    const ToolResult r = co_await reg(args);
    const QString out = r.exitCode == 0 ? text(r.output) : QString();
    Values values;
    for (const QString& name : valueNames)
        values << valueIn(out, name);
    co_return values;
}

bool RegProxySettings::wellFormed(const QString& saved) const {
    return saved.contains(QLatin1Char('|'));
}

QCoro::Task<QString> RegProxySettings::write(QList<Entry> entries) {
    QStringList lines;
    for (const Entry& e : entries) {
        const auto line = regFileLine(e.name, e.value);
        if (!line) {
            lines.clear();
            break;
        }
        lines << *line;
    }
    QString why;
    if (!lines.isEmpty()) {
        const QString file = joinPath(supportDir(), u"proxy-values.reg"_s);
        writeFileAtomic(file, regFile(lines));
        const QStringList args{u"import"_s, QDir::toNativeSeparators(file)};

        ToolResult r;
        try {
            r = co_await reg(args);
        } catch (...) {
            QFile::remove(file);
            throw;
        }
        QFile::remove(file);
        if (r.exitCode != 0)
            why = toolWords(r, u"reg"_s);
    } else {
        for (const Entry& e : entries) {
            QStringList args{u"delete"_s, key, u"/v"_s, e.name, u"/f"_s};
            if (e.value) {
                const qsizetype bar = e.value->indexOf(QLatin1Char('|'));
                args = QStringList{u"add"_s, key,
                                   u"/v"_s,  e.name,
                                   u"/t"_s,  e.value->left(bar),
                                   u"/d"_s,  e.value->mid(bar + 1),
                                   u"/f"_s};
            }

            const ToolResult r = co_await reg(args);
            // A value that was not there cannot be deleted; the read below tells.
            if (r.exitCode != 0 && e.value && why.isEmpty())
                why = toolWords(r, u"reg"_s);
        }
    }
    if (!why.isEmpty())
        co_return why;
    // The tool passes over a line it cannot take without failing: what counts is what
    // the key holds now.
    const Values now = co_await read();
    for (const Entry& e : entries)
        if (now.value(valueNames.indexOf(e.name)) != e.value)
            co_return e.name + u" не записалось"_s;
    co_return QString();
}

QCoro::Task<> RegProxySettings::switchOn(quint16 port) {
    // The proxy goes on last, once it has somewhere to point.
    QList<Entry> entries;
    entries << Entry{u"ProxyServer"_s, u"REG_SZ|127.0.0.1:"_s + QString::number(port)}
            << Entry{u"ProxyOverride"_s, u"REG_SZ|"_s + bypassList()}
            << Entry{u"ProxyEnable"_s, u"REG_DWORD|0x1"_s};
    const QString why = co_await write(entries);
    if (!why.isEmpty())
        throw AppError(u"Не получилось включить системный прокси: "_s + why);
}

QCoro::Task<bool> RegProxySettings::putBack(Values saved) {
    QList<Entry> entries;
    for (qsizetype i = 0; i < valueNames.size(); ++i)
        entries << Entry{valueNames[i], saved.value(i)};
    const QString why = co_await write(entries);
    co_return why.isEmpty();
}

bool RegProxySettings::pointsAt(const Values& current, quint16 port) const {
    return current.value(0) == u"REG_DWORD|0x1"_s &&
           current.value(1) == u"REG_SZ|127.0.0.1:"_s + QString::number(port);
}

bool RegProxySettings::isOwn(const Values& current) const {
    static const QRegularExpression ownServer(u"^REG_SZ\\|127\\.0\\.0\\.1:\\d{1,5}$"_s);
    const auto& server = current.value(1);
    const auto& bypass = current.value(2);
    return server && bypass && ownServer.match(*server).hasMatch() &&
           *bypass == u"REG_SZ|"_s + bypassList();
}

ProxySettings::Values RegProxySettings::off() const {
    return {u"REG_DWORD|0x0"_s, std::nullopt, std::nullopt};
}

void RegProxySettings::notify() {
#ifdef Q_OS_WIN
    // WINAPI: the calling convention that counts on 32-bit x86, whichever compiler builds
    // this; ignored on x64.
    using SetOption = int(__stdcall*)(void*, quint32, void*, quint32);
#else
    using SetOption = int (*)(void*, quint32, void*, quint32);
#endif
    // Opened at every call: it is a system library, and a missing one must not matter.
    QLibrary wininet(u"wininet.dll"_s);
    if (const auto fn = reinterpret_cast<SetOption>(wininet.resolve("InternetSetOptionW"))) {
        fn(nullptr, 39, nullptr, 0); // INTERNET_OPTION_SETTINGS_CHANGED
        fn(nullptr, 37, nullptr, 0); // INTERNET_OPTION_REFRESH
    }
    wininet.unload();
}

} // namespace tamrik
