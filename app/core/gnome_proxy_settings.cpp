#include "gnome_proxy_settings.h"

#include "base/error.h"
#include "base/tool.h"
#include "kde_proxy_settings.h"

#include <QProcessEnvironment>

namespace tamrik {

using namespace Qt::StringLiterals;

namespace {
const QString schema = u"org.gnome.system.proxy"_s;

// The arguments that name a value: "http.port" → "org.gnome.system.proxy.http", "port".
QStringList schemaAndKey(const QString& name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {schema, name};
    return {schema + QLatin1Char('.') + name.left(dot), name.mid(dot + 1)};
}

QCoro::Task<ToolResult> gsettings(QStringList args) {
    return runTool(u"gsettings"_s, std::move(args));
}

// gsettings answers 0 even when dconf could not store the change: its warning on
// standard error is the only sign.
bool succeeded(const ToolResult& r) {
    return r.exitCode == 0 && r.errorOutput.trimmed().isEmpty();
}

} // namespace

const QStringList GnomeProxySettings::valueNames = {u"mode"_s,       u"http.host"_s,
                                                    u"http.port"_s,  u"https.host"_s,
                                                    u"https.port"_s, u"ignore-hosts"_s};

QString GnomeProxySettings::ignoreHosts() {
    return u"['localhost', '127.0.0.0/8', '::1', '10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16']"_s;
}

QMap<QString, QString> GnomeProxySettings::parseList(const QString& listed) {
    QMap<QString, QString> values;
    for (const QString& line : listed.split(QLatin1Char('\n'))) {
        // "<schema> <key> <value>": the schema and the key hold no blanks.
        const qsizetype first = line.indexOf(QLatin1Char(' '));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
        if (second < 0)
            continue;
        const QString lineSchema = line.left(first);
        const QString key = line.mid(first + 1, second - first - 1);
        QString name;
        if (lineSchema == schema)
            name = key;
        else if (lineSchema.startsWith(schema + QLatin1Char('.')))
            name = lineSchema.mid(schema.size() + 1) + QLatin1Char('.') + key;
        else
            continue;
        QString value = line.mid(second + 1);
        while (!value.isEmpty() && value.back().isSpace())
            value.chop(1);
        values.insert(name, value);
    }
    return values;
}

QCoro::Task<bool> GnomeProxySettings::present() {
    // Without a session bus dconf cannot store anything, though gsettings still reads.
    const QString bus =
        QProcessEnvironment::systemEnvironment().value(u"DBUS_SESSION_BUS_ADDRESS"_s);
    if (bus.isEmpty() || bus.startsWith(u"disabled:"_s))
        co_return false;
    try {
        const QStringList args{u"get"_s, schema, u"mode"_s};

        const ToolResult r = co_await gsettings(args);
        // GLib's stand-in when no real settings store is there keeps changes in memory.
        co_return r.exitCode == 0 && !r.errorOutput.contains("memory");
    } catch (const AppError&) {
        co_return false; // no gsettings at all
    }
}

QCoro::Task<ProxySettings::Values> GnomeProxySettings::read() {
    const QStringList args{u"list-recursively"_s, schema};

    const ToolResult r = co_await gsettings(args);
    const QMap<QString, QString> listed =
        r.exitCode == 0 ? parseList(QString::fromUtf8(r.output)) : QMap<QString, QString>{};
    Values values;
    for (const QString& name : valueNames)
        values << (listed.contains(name) ? std::optional(listed[name]) : std::nullopt);
    co_return values;
}

bool GnomeProxySettings::wellFormed(const QString& saved) const {
    return !saved.trimmed().isEmpty();
}

QCoro::Task<> GnomeProxySettings::switchOn(quint16 port) {
    const QString host = u"'127.0.0.1'"_s;
    const QString portText = QString::number(port);
    const QList<std::pair<QString, QString>> writes = {
        {u"http.host"_s, host},        {u"http.port"_s, portText}, {u"https.host"_s, host},
        {u"https.port"_s, portText},   {u"ignore-hosts"_s, ignoreHosts()},
        {u"mode"_s, u"'manual'"_s},
    };
    for (const auto& write : writes) {
        const QStringList args = QStringList{u"set"_s} + schemaAndKey(write.first) +
                                 QStringList{write.second};

        const ToolResult r = co_await gsettings(args);
        if (!succeeded(r))
            throw AppError(u"Не получилось включить системный прокси: "_s + toolWords(r, u"gsettings"_s));
    }
}

QCoro::Task<bool> GnomeProxySettings::putBack(Values saved) {
    bool allRestored = true;
    for (qsizetype i = 0; i < saved.size() && i < valueNames.size(); ++i) {
        QStringList args{saved[i] ? u"set"_s : u"reset"_s};
        args << schemaAndKey(valueNames[i]);
        if (saved[i])
            args << *saved[i];

        const ToolResult r = co_await gsettings(args);
        if (!succeeded(r))
            allRestored = false;
    }
    if (!allRestored)
        co_return false;
    // Read back: what was written must be what is there now.
    const Values now = co_await read();
    for (qsizetype i = 0; i < saved.size() && i < now.size(); ++i)
        if (saved[i] && now[i] != saved[i])
            co_return false;
    co_return true;
}

bool GnomeProxySettings::isOwn(const Values& current) const {
    const auto& host = current.value(1);
    const auto& ignore = current.value(5);
    return host && ignore && *host == u"'127.0.0.1'"_s && *ignore == ignoreHosts();
}

bool GnomeProxySettings::pointsAt(const Values& current, quint16 port) const {
    return current.value(0) == u"'manual'"_s && current.value(1) == u"'127.0.0.1'"_s &&
           current.value(2) == QString::number(port);
}

ProxySettings::Values GnomeProxySettings::off() const {
    return {u"'none'"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// A Plasma session names itself "KDE" in XDG_CURRENT_DESKTOP; any other has GNOME's.
std::unique_ptr<ProxySettings> desktopProxySettings() {
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(u"KDE"_s, Qt::CaseInsensitive))
        return std::make_unique<KdeProxySettings>();
    return std::make_unique<GnomeProxySettings>();
}

} // namespace tamrik
