// The service's information reply: a body is decoded as the client decodes it, and every
// getter of the account record either answers or refuses with TypeError.
#include "fuzz_check.h"

#include "api/info.h"
#include "base/error.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using tamrik::Info;
using tamrik::Json;

namespace {

template <typename F> void answersOrRefuses(F&& getter) {
    try {
        (void)getter();
    } catch (const tamrik::TypeError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
    }
    // Anything else escapes and ends the run as a fault.
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    Json value = Json::parse(text, text + size, nullptr, false);
    if (value.is_discarded())
        return 0;
    if (!value.is_object()) {
        bool refused = false;
        try {
            Info info(value);
        } catch (const tamrik::TypeError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        return 0;
    }
    const Info info(value);
    FUZZ_CHECK(info.data() == value); // whole and unchanged
    answersOrRefuses([&] { return info.owner(); });
    answersOrRefuses([&] { return info.trial(); });
    answersOrRefuses([&] { return info.free(); });
    answersOrRefuses([&] { return info.blocked(); });
    answersOrRefuses([&] { return info.manualBlock(); });
    answersOrRefuses([&] { return info.paidReq(); });
    answersOrRefuses([&] { return info.cisco(); });
    answersOrRefuses([&] { return info.daysLeft(); });
    answersOrRefuses([&] { return info.untilText(); });
    answersOrRefuses([&] { return info.chatUnread(); });
    answersOrRefuses([&] { return info.amount(); });
    answersOrRefuses([&] { return info.payText(); });
    answersOrRefuses([&] { return info.id(); });
    answersOrRefuses([&] { return info.device(); });
    answersOrRefuses([&] { return info.brand(); });
    answersOrRefuses([&] { return info.site(); });
    answersOrRefuses([&] { return info.appBuild(); });
    answersOrRefuses([&] { return info.maxDevices(); });
    answersOrRefuses([&] { return info.extraPrice(); });
    answersOrRefuses([&] { return info.canAdd(); });
    answersOrRefuses([&] { return info.devices(); });
    answersOrRefuses([&] { return info.logins(); });
    answersOrRefuses([&] { return info.notices(); });
    for (const auto& [key, v] : value.items()) {
        (void)key;
        const QString shown = Info::text(v);
        if (v.is_null())
            FUZZ_CHECK(shown.isEmpty());
    }
    return 0;
}
