#include "reg_proxy_settings.h"

#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "base/tool.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QtEndian>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QScopeGuard>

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
// A quoted text of a registry file at pos (its opening quote), the escapes undone; pos
// moves past the closing quote. None when it does not close.
std::optional<QString> unquoted(const QString& line, qsizetype& pos) {
    QString s;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar next = line[++i];
            s += next == u'n' ? QChar(u'\n') : next;
        } else if (c == u'"') {
            pos = i + 1;
            return s;
        } else {
            s += c;
        }
    }
    return std::nullopt;
}

// "hex(N):aa,bb,…" as its bytes; none when a byte does not read.
std::optional<QByteArray> hexBytes(QStringView list) {
    QByteArray bytes;
    if (list.trimmed().isEmpty())
        return bytes;
    for (const QStringView b : list.split(u',')) {
        bool ok = false;
        const uint v = b.trimmed().toUInt(&ok, 16);
        if (!ok || v > 0xff)
            return std::nullopt;
        bytes.append(char(v));
    }
    return bytes;
}

// UTF-16 text as the registry keeps it, up to its terminator.
QString utf16Text(const QByteArray& bytes) {
    QString s = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    if (const qsizetype end = s.indexOf(QChar(0)); end >= 0)
        s.truncate(end);
    return s;
}

// One value of an exported key in the saved form, data as "reg query" prints it: the type
// names and the data text stay those of the tool, only read without loss. None for a
// form of data this reading does not know.
std::optional<QString> savedForm(const QString& data) {
    if (data.startsWith(u'"')) {
        qsizetype at = 0;
        const auto text = unquoted(data, at);
        if (!text || at != data.size())
            return std::nullopt;
        return u"REG_SZ|"_s + *text;
    }
    if (data.startsWith(u"dword:"_s)) {
        bool ok = false;
        const uint n = data.mid(6).toUInt(&ok, 16);
        return ok ? std::optional(u"REG_DWORD|0x"_s + QString::number(n, 16)) : std::nullopt;
    }
    static const QRegularExpression hex(u"^hex(?:\\(([0-9a-fA-F]+)\\))?:(.*)$"_s);
    const auto m = hex.match(data);
    if (!m.hasMatch())
        return std::nullopt;
    const auto bytes = hexBytes(m.capturedView(2));
    if (!bytes)
        return std::nullopt;
    const int kind = m.captured(1).isEmpty() ? 3 : m.captured(1).toInt(nullptr, 16);
    switch (kind) {
    case 0: // REG_NONE
        return u"REG_NONE|"_s + QString::fromLatin1(bytes->toHex().toUpper());
    case 2: // REG_EXPAND_SZ
        return u"REG_EXPAND_SZ|"_s + utf16Text(*bytes);
    case 3: // REG_BINARY
        return u"REG_BINARY|"_s + QString::fromLatin1(bytes->toHex().toUpper());
    case 4: // REG_DWORD kept as bytes
        if (bytes->size() != 4)
            return std::nullopt;
        return u"REG_DWORD|0x"_s + QString::number(qFromLittleEndian<quint32>(bytes->constData()), 16);
    case 7: { // REG_MULTI_SZ: reg query joins the texts with "\0"
        QStringList texts =
            QString(QStringDecoder(QStringDecoder::Utf16LE).decode(*bytes)).split(QChar(0));
        while (!texts.isEmpty() && texts.back().isEmpty())
            texts.removeLast();
        return u"REG_MULTI_SZ|"_s + texts.join(u"\\0"_s);
    }
    case 0xb: // REG_QWORD
        if (bytes->size() != 8)
            return std::nullopt;
        return u"REG_QWORD|0x"_s + QString::number(qFromLittleEndian<quint64>(bytes->constData()), 16);
    default:
        return std::nullopt;
    }
}

} // namespace

// The three values in an exported registry file (UTF-16 with its mark, as "reg export"
// writes it): the lines of the key's own section; a value that is not there is none.
// None at all when the file does not read as an export or one of the values has data
// of a form the reading does not know.
std::optional<ProxySettings::Values> RegProxySettings::valuesInExport(const QByteArray& file) {
    const bool utf16 = file.startsWith("\xff\xfe");
    const QString text = utf16 ? QStringDecoder(QStringDecoder::Utf16LE).decode(file.mid(2))
                               : QString::fromUtf8(file);
    QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.front().trimmed() != u"Windows Registry Editor Version 5.00")
        return std::nullopt;
    const QString section = u"[HKEY_CURRENT_USER"_s + key.mid(4) + u']';
    Values values(valueNames.size());
    bool inKey = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A long list of bytes goes on over the next lines, each of them after a "\".
        while (line.endsWith(u'\\') && !line.startsWith(u'[') && i + 1 < lines.size()) {
            line.chop(1);
            QString next = lines[++i];
            if (next.endsWith(u'\r'))
                next.chop(1);
            line += next.trimmed();
        }
        if (line.startsWith(u'[')) {
            inKey = line.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inKey || !line.startsWith(u'"'))
            continue;
        qsizetype at = 0;
        const auto name = unquoted(line, at);
        if (!name || at >= line.size() || line[at] != u'=')
            continue;
        const qsizetype index = valueNames.indexOf(*name);
        if (index < 0)
            continue;
        const auto saved = savedForm(line.mid(at + 1));
        if (!saved)
            return std::nullopt;
        values[index] = saved;
    }
    return values;
}

namespace {
} // namespace

QCoro::Task<ProxySettings::Values> RegProxySettings::read() {
    // "reg export" writes the key to a UTF-16 file: every character of the user's values
    // comes back as it is. What "reg query" prints through a pipe is in the console's code
    // page, which has no letters of most scripts; it is asked only when the export cannot
    // be had at all.
    // A name of its own for each read, made by the tool itself: a QTemporaryFile would keep
    // its handle open on Windows, and the tool could not write to it.
    const QString file = joinPath(
        supportDir(), u"proxy-read-%1-%2.reg"_s.arg(QCoreApplication::applicationPid())
                          .arg(QRandomGenerator::global()->generate64(), 0, 36));
    {
        const auto removed = qScopeGuard([&] { QFile::remove(file); });
        const QStringList args{u"export"_s, key, QDir::toNativeSeparators(file), u"/y"_s};
        const ToolResult r = co_await reg(args);
        if (r.exitCode != 0)
            co_return Values(valueNames.size()); // no such key: none of the values exists
        QFile exported(file);
        if (exported.open(QIODevice::ReadOnly)) {
            if (const auto values = valuesInExport(exported.readAll()))
                co_return *values;
        }
    }
    const QStringList queryArgs{u"query"_s, key};
    const ToolResult queried = co_await reg(queryArgs);
    const QString out = queried.exitCode == 0 ? text(queried.output) : QString();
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
