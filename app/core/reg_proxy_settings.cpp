#include "reg_proxy_settings.h"

#include "base/error.h"
#include "base/tool.h"

#include <QLibrary>
#include <QRegularExpression>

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
} // namespace

QCoro::Task<std::optional<QString>> RegProxySettings::regGet(QString name) {
    const QStringList args{u"query"_s, key, u"/v"_s, name};

    const ToolResult r = co_await reg(args);
    if (r.exitCode != 0)
        co_return std::nullopt;
    const QRegularExpression line(u"^\\s+"_s + name + u"\\s+(REG_\\w+)(?:\\s+(.*))?$"_s);
    for (QString l : text(r.out).split(QLatin1Char('\n'))) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
        if (const auto m = line.match(l); m.hasMatch())
            co_return m.captured(1) + QLatin1Char('|') + m.captured(2);
    }
    co_return std::nullopt;
}

QCoro::Task<> RegProxySettings::regSet(QString name, QString type, QString data) {
    const QStringList args{u"add"_s, key, u"/v"_s, name, u"/t"_s, type, u"/d"_s, data, u"/f"_s};

    const ToolResult r = co_await reg(args);
    if (r.exitCode != 0) {
        QString why = text(r.err).trimmed();
        if (why.isEmpty())
            why = text(r.out).trimmed();
        throw AppError(u"Не получилось включить системный прокси: "_s + why);
    }
}

QCoro::Task<ProxySettings::Values> RegProxySettings::read() {
    Values values;
    for (const QString& name : valueNames)
        values << co_await regGet(name);
    co_return values;
}

bool RegProxySettings::wellFormed(const QString& saved) const {
    return saved.contains(QLatin1Char('|'));
}

QCoro::Task<> RegProxySettings::switchOn(quint16 port) {
    co_await regSet(u"ProxyServer"_s, u"REG_SZ"_s, u"127.0.0.1:"_s + QString::number(port));
    co_await regSet(u"ProxyOverride"_s, u"REG_SZ"_s, bypassList());
    co_await regSet(u"ProxyEnable"_s, u"REG_DWORD"_s, u"1"_s);
}

QCoro::Task<bool> RegProxySettings::putBack(Values saved) {
    bool allRestored = true;
    for (qsizetype i = 0; i < saved.size() && i < valueNames.size(); ++i) {
        const QString& name = valueNames[i];
        if (!saved[i]) {
            const QStringList args{u"delete"_s, key, u"/v"_s, name, u"/f"_s};

            co_await reg(args);
            // Once something failed the file stays anyway: no need to look again.
            if (allRestored && co_await regGet(name))
                allRestored = false;
            continue;
        }
        const QString& value = *saved[i];
        const qsizetype bar = value.indexOf(QLatin1Char('|'));
        const QStringList args{u"add"_s,           key,    u"/v"_s, name, u"/t"_s, value.left(bar),
                               u"/d"_s,            value.mid(bar + 1), u"/f"_s};

        const ToolResult r = co_await reg(args);
        if (r.exitCode != 0)
            allRestored = false;
    }
    co_return allRestored;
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
