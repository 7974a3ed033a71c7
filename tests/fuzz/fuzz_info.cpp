// The service's information reply: a body is decoded as the client decodes it (bounded in
// size, nesting and members, or refused as unreadable), and every getter of the account
// record answers, whatever kind of value it finds.
#include "api/api_error.h"
#include "api/info.h"
#include "api/reply.h"
#include "base/error.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>

using tamrik::Info;
using tamrik::Json;

namespace {

template <typename F> void answers(F&& getter) {
    (void)getter(); // a failure escapes and ends the run as a fault
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    Json value;
    try {
        value = tamrik::decodeReply(body, 200);
    } catch (const tamrik::ApiError& e) {
        FUZZ_CHECK(e.status() == 200 && e.message() == "Сервер ответил непонятно (код 200)");
        return 0;
    }
    FUZZ_CHECK(value.is_object());
    const Info info(value);
    FUZZ_CHECK(info.data() == value); // whole and unchanged
    answers([&] { return info.owner(); });
    answers([&] { return info.trial(); });
    answers([&] { return info.free(); });
    answers([&] { return info.blocked(); });
    answers([&] { return info.manualBlock(); });
    answers([&] { return info.paidReq(); });
    answers([&] { return info.cisco(); });
    answers([&] { return info.daysLeft(); });
    answers([&] { return info.untilText(); });
    answers([&] { return info.chatUnread(); });
    answers([&] { return info.amount(); });
    answers([&] { return info.payText(); });
    answers([&] { return info.id(); });
    answers([&] { return info.device(); });
    answers([&] { return info.brand(); });
    answers([&] { return info.site(QString()); });
    answers([&] { return info.appBuild(); });
    answers([&] { return info.maxDevices(); });
    answers([&] { return info.extraPrice(); });
    answers([&] { return info.canAdd(); });
    answers([&] { return info.devices(); });
    answers([&] { return info.logins(); });
    answers([&] { return info.notices(); });
    for (const QString& key : info.illTyped())
        FUZZ_CHECK(value.contains(key.toStdString()) && !value.at(key.toStdString()).is_null());
    for (const auto& [key, v] : value.items()) {
        (void)key;
        const QString shown = Info::text(v);
        if (v.is_null())
            FUZZ_CHECK(shown.isEmpty());
    }
    return 0;
}
