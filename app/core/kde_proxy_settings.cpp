#include "kde_proxy_settings.h"

#include "base/error.h"

#include <QCoroTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <chrono>

namespace tamrik {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString fileName = u"kioslaverc"_s;
const QString group = u"Proxy Settings"_s;

// KDE's escapes in a value: \s (a space, written at either end), \t, \n, \r, \\ and \xHH;
// any other pair is kept as it stands, as KDE reads it.
QString unescaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 't': out += u'\t'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        case 'x': {
            bool ok = false;
            const uint code = text.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok && i + 2 < text.size()) {
                // The byte stands in the file's UTF-8 text.
                out += QString::fromUtf8(QByteArray(1, char(code)));
                i += 2;
            } else {
                out += u'\\';
                out += next;
            }
            break;
        }
        default:
            out += u'\\';
            out += next;
        }
    }
    return out;
}

// A value as KDE writes it: blanks at either end as \s, line ends, tabs, backslashes and
// other control characters escaped.
QString escaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u' ' && (i == 0 || i == value.size() - 1))
            out += u"\\s"_s;
        else if (c == u'\\')
            out += u"\\\\"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else if (c == u'\t')
            out += u"\\t"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c.unicode() < 0x20)
            out += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

// One line of the file as KDE reads it.
struct Line {
    enum Kind { other, header, entry } kind = other;
    QString groupName;     // header: the group it opens
    bool locked = false;   // header or entry marked [$i]
    QString key;           // entry: the key without its options
    bool plain = false;    // entry: no locale or other option beside [$i]
    QString value;         // entry: the value, unescaped
};

Line parse(const QString& raw) {
    const QString line = raw.trimmed();
    Line out;
    if (line.isEmpty() || line.startsWith(u'#'))
        return out;
    if (line.startsWith(u'[')) {
        // "[Group]", "[Group][$i]", "[Group][Inner]"; "[$i]" alone locks the whole file.
        out.kind = Line::header;
        QString name = line;
        if (name.endsWith(u"[$i]"_s) && name.size() > 4) {
            out.locked = true;
            name.chop(4);
        }
        if (!name.endsWith(u']'))
            return Line{};
        name = name.mid(1, name.size() - 2);
        // An inner group is another group: its name keeps its brackets.
        out.groupName = name.contains(u"]["_s) ? u'[' + name + u']' : unescaped(name);
        return out;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return out;
    out.kind = Line::entry;
    QString key = line.left(eq).trimmed();
    const qsizetype options = key.indexOf(u'[');
    if (options >= 0) {
        const QString flags = key.mid(options);
        out.locked = flags.contains(u"$i"_s);
        out.plain = flags == u"[$i]"_s;
        key = key.left(options);
    } else {
        out.plain = true;
    }
    out.key = key.trimmed();
    out.value = unescaped(line.mid(eq + 1).trimmed());
    return out;
}

// What one kioslaverc says of the group.
struct Reading {
    QMap<QString, QString> values;
    QSet<QString> lockedKeys;
    bool groupLocked = false;
};

Reading readFile(const QString& path) {
    Reading r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    bool inGroup = false;
    bool first = true;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const Line line = parse(raw);
        if (line.kind == Line::header) {
            if (first && line.groupName == u"$i"_s) {
                r.groupLocked = true; // the whole file
                first = false;
                continue;
            }
            inGroup = line.groupName == group;
            if (inGroup && line.locked)
                r.groupLocked = true;
        } else if (line.kind == Line::entry && inGroup && line.plain) {
            r.values.insert(line.key, line.value);
            if (line.locked)
                r.lockedKeys.insert(line.key);
        }
        if (line.kind != Line::other)
            first = false;
    }
    return r;
}

// The user's own file, which the app writes.
QString userFile() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return dir.isEmpty() ? QString() : dir + u'/' + fileName;
}

// The system's files under the user's, the lowest first: their values stand where the
// user's file has none, and what they lock the user's file cannot change.
QStringList systemFiles() {
    QString dirs = QProcessEnvironment::systemEnvironment().value(u"XDG_CONFIG_DIRS"_s);
    if (dirs.isEmpty())
        dirs = u"/etc/xdg"_s;
    QStringList files;
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
        files.prepend(dir + u'/' + fileName);
    return files;
}

// The values as KDE's programs see them, and which of them the user's file cannot change.
struct Merged {
    QMap<QString, QString> values;
    QSet<QString> locked;
    bool allLocked = false;
};

Merged merged() {
    Merged m;
    QStringList files = systemFiles();
    files << userFile();
    for (const QString& path : files) {
        const Reading r = readFile(path);
        for (auto it = r.values.cbegin(); it != r.values.cend(); ++it)
            if (!m.allLocked && !m.locked.contains(it.key()))
                m.values.insert(it.key(), it.value());
        if (r.groupLocked)
            m.allLocked = true;
        m.locked.unite(r.lockedKeys);
    }
    return m;
}

// The user's file with the group's given keys set (none: removed), everything else as it
// was: other groups, other keys, comments and the order of the lines.
QByteArray rewritten(const QByteArray& old, const QList<std::pair<QString, std::optional<QString>>>& values) {
    QStringList lines = old.isEmpty() ? QStringList{} : QString::fromUtf8(old).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QMap<QString, std::optional<QString>> wanted;
    for (const auto& [key, value] : values)
        wanted.insert(key, value);
    QSet<QString> done;
    QStringList out;
    qsizetype groupEnd = -1; // where the group's last line went
    bool inGroup = false;
    for (const QString& raw : lines) {
        const Line line = parse(raw);
        if (line.kind == Line::header)
            inGroup = line.groupName == group;
        if (inGroup && line.kind == Line::entry && line.plain && wanted.contains(line.key)) {
            const std::optional<QString>& value = wanted[line.key];
            // A line that already holds the value stays as it was written.
            if (value && !done.contains(line.key))
                out << (line.value == *value && !line.locked ? raw
                                                             : line.key + u'=' + escaped(*value));
            done.insert(line.key);
            groupEnd = out.size();
            continue;
        }
        out << raw;
        if (inGroup && line.kind != Line::other)
            groupEnd = out.size();
    }
    QStringList missing;
    for (const auto& [key, value] : values)
        if (value && !done.contains(key))
            missing << key + u'=' + escaped(*value);
    if (!missing.isEmpty()) {
        if (groupEnd < 0) {
            if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                out << QString();
            out << u'[' + group + u']';
            groupEnd = out.size();
        }
        for (qsizetype i = 0; i < missing.size(); ++i)
            out.insert(groupEnd + i, missing[i]);
    }
    return out.isEmpty() ? QByteArray() : (out.join(u'\n') + u'\n').toUtf8();
}

// Writes the keys into the user's file in one whole-file replacement under KDE's own lock,
// then reads them back. The empty text when all read back as written, else why not.
QCoro::Task<QString> writeValues(QList<std::pair<QString, std::optional<QString>>> values) {
    const Merged before = merged();
    const auto now = [](const Merged& m, const QString& key) {
        return m.values.contains(key) ? std::optional(m.values[key]) : std::nullopt;
    };
    bool needed = false;
    for (const auto& [key, value] : values) {
        if (now(before, key) == value)
            continue;
        if (before.allLocked || before.locked.contains(key))
            co_return u"настройки прокси KDE закрыты администратором ("_s + key + u")"_s;
        needed = true;
    }
    if (!needed)
        co_return QString();
    const QString path = userFile();
    if (path.isEmpty())
        co_return u"нет папки настроек"_s;
    QString why;
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // KDE's programs take this lock while they write the file; it is held for moments.
        QLockFile lock(path + u".lock"_s);
        bool locked = lock.tryLock(0);
        for (int i = 0; !locked && i < 100; ++i) {
            co_await QCoro::sleepFor(20ms);
            locked = lock.tryLock(0);
        }
        QFile current(path);
        QByteArray old;
        if (current.exists() && current.open(QIODevice::ReadOnly))
            old = current.readAll();
        QSaveFile file(path);
        if (!locked || !file.open(QIODevice::WriteOnly) ||
            file.write(rewritten(old, values)) < 0 || !file.commit())
            why = values.first().first + u" не записалось"_s;
    }
    const Merged after = merged();
    for (const auto& [key, value] : values)
        if (now(after, key) != value)
            co_return why.isEmpty() ? key + u" не записалось"_s : why;
    co_return QString();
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
    // The file needs no session bus, only a folder of settings to keep it in.
    const QString path = userFile();
    if (path.isEmpty())
        co_return false;
    const QFileInfo dir(QFileInfo(path).absolutePath());
    co_return dir.isDir() || !dir.exists();
}

QCoro::Task<ProxySettings::Values> KdeProxySettings::read() {
    const Merged m = merged();
    Values values;
    for (const QString& name : valueNames)
        values << (m.values.contains(name) ? std::optional(m.values[name]) : std::nullopt);
    co_return values;
}

bool KdeProxySettings::wellFormed(const QString&) const {
    return true; // any text, the empty one too, is a value KDE may hold
}

QCoro::Task<> KdeProxySettings::switchOn(quint16 port) {
    // One replacement of the file: the type and the addresses change together.
    QList<std::pair<QString, std::optional<QString>>> values;
    values.append({u"httpProxy"_s, address(port)});
    values.append({u"httpsProxy"_s, address(port)});
    values.append({u"NoProxyFor"_s, noProxyFor()});
    values.append({u"ReversedException"_s, u"false"_s});
    values.append({u"ProxyType"_s, u"1"_s});
    const QString why = co_await writeValues(values);
    if (!why.isEmpty())
        throw AppError(u"Не получилось включить системный прокси: "_s + why);
}

QCoro::Task<bool> KdeProxySettings::putBack(Values saved) {
    QList<std::pair<QString, std::optional<QString>>> values;
    for (qsizetype i = 0; i < valueNames.size(); ++i)
        values.append({valueNames[i], saved.value(i)});
    co_return (co_await writeValues(values)).isEmpty();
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
    // Sent on the session bus and not waited for: its answer changes nothing. Without a
    // bus KDE's programs read the file again at their next start.
    const QString bus =
        QProcessEnvironment::systemEnvironment().value(u"DBUS_SESSION_BUS_ADDRESS"_s);
    if (bus.isEmpty() || bus.startsWith(u"disabled:"_s))
        return;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        u"/KIO/Scheduler"_s, u"org.kde.KIO.Scheduler"_s, u"reparseSlaveConfiguration"_s);
    signal << QString();
    session.send(signal);
}

} // namespace tamrik
