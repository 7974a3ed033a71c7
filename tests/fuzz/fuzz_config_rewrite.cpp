// The engine configuration the service sends, rewritten with our inbound: any JSON either
// is refused with TypeError and left as it was, or gains exactly our inbound at the end of
// "inbounds" with every other key unchanged and in its place.
#include "api/api_error.h"
#include "api/reply.h"
#include "base/error.h"
#include "core/config_rewrite.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

using Json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // The first bytes choose the mode and the port, the rest is the configuration.
    const bool proxyMode = data[0] & 1;
    const int port = 1 + ((data[1] << 8 | data[2]) % 65535);
    // Only a configuration the client reads reaches the rewrite: bounded, UTF-8.
    const QByteArray body(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    try {
        (void)tamrik::decodeConfig(body);
    } catch (const tamrik::NetworkError&) {
        return 0;
    }
    const Json original = Json::parse(body.begin(), body.end(), nullptr, false);
    if (original.is_discarded())
        return 0;

    Json config = original;
    try {
        tamrik::rewriteConfig(config, proxyMode, port);
    } catch (const tamrik::TypeError&) {
        FUZZ_CHECK(config == original);
        if (original.is_object()) {
            const auto it = original.find("inbounds");
            FUZZ_CHECK(it != original.end() && !it->is_null() && !it->is_array());
        }
        return 0;
    }
    FUZZ_CHECK(original.is_object());
    const Json ours = proxyMode ? tamrik::httpInbound(port) : tamrik::tunInbound();
    const Json& inbounds = config.at("inbounds");
    FUZZ_CHECK(inbounds.is_array() && !inbounds.empty());
    FUZZ_CHECK(inbounds.back() == ours);

    const auto was = original.find("inbounds");
    const bool hadList = was != original.end() && !was->is_null();
    FUZZ_CHECK(inbounds.size() == (hadList ? was->size() : 0) + 1);
    for (size_t i = 0; i + 1 < inbounds.size(); ++i)
        FUZZ_CHECK(inbounds[i] == (*was)[i]);

    // Every other key keeps its value and its order; a present "inbounds" keeps its
    // place, a new one comes last.
    FUZZ_CHECK(config.size() == original.size() + (was == original.end() ? 1 : 0));
    auto it = config.begin();
    for (auto o = original.begin(); o != original.end(); ++o, ++it) {
        FUZZ_CHECK(it.key() == o.key());
        if (o.key() != "inbounds")
            FUZZ_CHECK(it.value() == o.value());
    }
    if (was == original.end())
        FUZZ_CHECK(it.key() == "inbounds");
    return 0;
}
