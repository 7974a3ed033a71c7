#include "tun_network.h"

#include "base/error.h"
#include "base/tool.h"

#include <QFile>
#include <QRegularExpression>

#include <linux/capability.h>
#include <net/if.h>

namespace tamrik::tun {

using namespace Qt::StringLiterals;

namespace {
// Just above it: the main table without its default route, so the local network keeps
// its own routes.
constexpr int mainFirst = mark - 1;
// Rules are taken back one by one; a crash between two runs may have left a few.
constexpr int mostLeftBehind = 8;

QString number(int n) {
    return QString::number(n);
}

// Whether this process has the capability in its effective set.
bool hasCapability(int cap) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(status.readAll());
    const auto m = QRegularExpression(u"^CapEff:\\s*([0-9a-fA-F]+)$"_s,
                                      QRegularExpression::MultilineOption)
                       .match(text);
    bool ok = false;
    const qulonglong caps = m.hasMatch() ? m.captured(1).toULongLong(&ok, 16) : 0;
    return ok && (caps >> cap) & 1;
}

// Runs `ip`; what it said of its failure, or empty.
QCoro::Task<QString> ip(QStringList args) {
    QString failed;
    try {
        const ToolResult r = co_await runTool(u"ip"_s, args);
        if (r.exitCode != 0)
            failed = toolWords(r, u"ip"_s);
    } catch (const AppError& e) {
        failed = e.message(); // no `ip` on this computer
    }
    co_return failed;
}
} // namespace

bool adapterExists(const QString& name) {
    return ::if_nametoindex(name.toLocal8Bit().constData()) != 0;
}

QString obstacle(const QString& adapter) {
    if (!QFile::exists(u"/dev/net/tun"_s))
        return u"В системе нет устройства /dev/net/tun, без него сетевой адаптер %1 не "
               u"создать. Включите модуль ядра tun (modprobe tun) или запустите Тамрик без "
               u"прав root: он подключится через системный прокси."_s.arg(adapter);
    if (!hasCapability(CAP_NET_ADMIN))
        return u"У Тамрика нет права CAP_NET_ADMIN, без которого сетевой адаптер %1 не "
               u"создать (так бывает в контейнере). Дайте процессу это право или запустите "
               u"Тамрик без прав root: он подключится через системный прокси."_s.arg(adapter);
    if (adapterExists(adapter))
        return u"Сетевой адаптер с именем %1 уже есть в системе: его заняла другая программа. "
               u"Закройте её или удалите адаптер (ip link delete %1) и подключитесь снова."_s
            .arg(adapter);
    return {};
}

QCoro::Task<QString> setUp(QString adapter, QStringList addresses) {
    co_await tearDown(); // what a run that ended abruptly may have left
    QStringList families;
    for (const QString& address : addresses) {
        const QString family = address.contains(u':') ? u"-6"_s : u"-4"_s;
        // Argument lists are named first: GCC 12 cannot take a braced list in a co_await.
        const QStringList add{family, u"address"_s, u"add"_s, address, u"dev"_s, adapter};
        const QString failed = co_await ip(add);
        if (failed.isEmpty()) {
            if (!families.contains(family))
                families << family;
        } else if (family == u"-4"_s) {
            co_return failed;
        }
        // A system without IPv6 refuses the address; its traffic is IPv4 alone then.
    }
    for (const QString& family : std::as_const(families)) {
        const QStringList route{family,  u"route"_s, u"replace"_s, u"default"_s,
                                u"dev"_s, adapter,    u"table"_s,   number(mark)};
        const QStringList localFirst{family,    u"rule"_s,
                                     u"add"_s,  u"table"_s,
                                     u"main"_s, u"suppress_prefixlength"_s,
                                     u"0"_s,    u"priority"_s,
                                     number(mainFirst)};
        const QStringList intoAdapter{family,     u"rule"_s,    u"add"_s,
                                      u"not"_s,   u"fwmark"_s,  number(mark),
                                      u"table"_s, number(mark), u"priority"_s,
                                      number(mark)};
        for (const QStringList* step : {&route, &localFirst, &intoAdapter}) {
            const QString failed = co_await ip(*step);
            if (!failed.isEmpty())
                co_return failed;
        }
    }
    co_return QString();
}

QCoro::Task<> tearDown() {
    const QStringList families{u"-4"_s, u"-6"_s};
    const QList<int> priorities{mark, mainFirst};
    for (const QString& family : families) {
        for (const int priority : priorities) {
            for (int i = 0; i < mostLeftBehind; ++i) {
                const QStringList del{family, u"rule"_s, u"delete"_s, u"priority"_s,
                                      number(priority)};
                const QString failed = co_await ip(del);
                if (!failed.isEmpty())
                    break;
            }
        }
        const QStringList flush{family, u"route"_s, u"flush"_s, u"table"_s, number(mark)};
        co_await ip(flush);
    }
}

} // namespace tamrik::tun
