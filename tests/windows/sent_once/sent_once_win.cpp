// One service operation of the Windows build, over Windows' own TLS (Schannel): the
// program the Windows test of "sent once" runs under Wine. Arguments: the service's
// origin, a CA file to trust beside the system's, the operation's name. Prints the
// outcome ("network <text>" for a failure, else the answer) and ends with 0.
#include "api/access.h"
#include "api/api.h"
#include "api/api_error.h"
#include "api/info.h"
#include "base/error.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>

using namespace tamrik;

namespace {

template <typename T> QCoro::Task<QString> asText(QCoro::Task<T> task) {
    co_await std::move(task);
    co_return QStringLiteral("ok");
}
QCoro::Task<QString> asText(QCoro::Task<bool> task) {
    co_return (co_await std::move(task)) ? QStringLiteral("true") : QStringLiteral("false");
}

using Op = std::function<QCoro::Task<QString>(Api&, Access)>;
const std::map<QString, Op>& ops() {
    static const std::map<QString, Op> table = {
        {"register", [](Api& api, Access) { return asText(api.registerDevice("d1", "Ноутбук")); }},
        {"info", [](Api& api, Access a) { return asText(api.info(a)); }},
        {"chatSend", [](Api& api, Access a) { return asText(api.chatSend(a, "Привет")); }},
        {"addDevice", [](Api& api, Access a) { return api.addDevice(a, "Ноутбук"); }},
        {"online", [](Api& api, Access) { return asText(api.online()); }},
    };
    return table;
}

QCoro::Task<> runOne(QString origin, QString ca, QString name) {
    QString out;
    try {
        Api api(origin, origin + QStringLiteral("/generate_204"), ca);
        out = co_await ops().at(name)(api, Access{origin, QStringLiteral("tok"), QStringLiteral("dev1")});
    } catch (const ApiError& e) {
        out = QStringLiteral("api ") + e.message();
    } catch (...) {
        out = QStringLiteral("network ") + failureText(std::current_exception());
    }
    std::printf("%s\n", out.toUtf8().constData());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || !ops().count(args[3])) {
        std::fprintf(stderr, "usage: sent_once ORIGIN CA OPERATION\n");
        return 2;
    }
    auto task = runOne(args[1], args[2], args[3]);
    return app.exec();
}
