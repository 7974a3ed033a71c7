/*
 * Edits the decoded engine configuration in place before DesktopCore::start writes it to disk.
 * rewriteConfig adds the inbound of the chosen mode, then markOutbounds runs for TUN mode on
 * Linux. Later runs read the written file back to learn the mode and port, so the inbound's last
 * place and its tag are part of a contract with DesktopCore.
 */
#include "config_rewrite.h"

#include "base/error.h"

namespace tamrik {

using json = nlohmann::ordered_json;

namespace {
json sniffing(json destOverride) {
    // With routeOnly the sniffed name serves only to choose a route; the connection keeps its
    // original destination.
    return json{{"enabled", true}, {"routeOnly", true}, {"destOverride", std::move(destOverride)}};
}
} // namespace

json httpInbound(int port) {
    return json{{"protocol", "http"},
                {"tag", "proxy-in"},
                {"listen", "127.0.0.1"},
                {"port", port},
                {"sniffing", sniffing({"http", "tls"})},
                {"settings", json::object()}};
}

// DesktopCore also reads the adapter name and the gateway addresses from this object when it sets
// up Linux routes, so a change here reaches both sides.
json tunInbound() {
    return json{{"protocol", "tun"},
                {"tag", "tun"},
                {"sniffing", sniffing({"http", "tls", "quic"})},
                {"settings",
                 {{"name", "Tamrik"},
                  {"mtu", 1500},
                  {"gateway", {"172.19.0.1/30", "fdfe:dcba:9876::1/126"}},
                  {"dns", {"1.1.1.1"}},
                  {"autoSystemRoutingTable", {"0.0.0.0/0", "::/0"}},
                  {"autoSystemWfpBlockLeak", {"dns"}}}}};
}

void rewriteConfig(json& config, bool proxyMode, int port) {
    if (!config.is_object())
        throw TypeError(QStringLiteral("Настройки ядра — не объект JSON"));
    json inbounds = json::array();
    if (const auto it = config.find("inbounds"); it != config.end() && !it->is_null()) {
        if (!it->is_array())
            throw TypeError(QStringLiteral("Поле inbounds в настройках ядра — не список"));
        inbounds = *it; // a copy: the decoded list is not shared
    }
    // Has to stay last: ourInbound in DesktopCore takes the final element as the app's own. The
    // port is unused in TUN mode.
    inbounds.push_back(proxyMode ? httpInbound(port) : tunInbound());
    config["inbounds"] = std::move(inbounds);
}

void markOutbounds(json& config, int mark) {
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return;
    for (json& outbound : *outbounds) {
        if (!outbound.is_object())
            continue;
        // operator[] adds a missing key as null, so an absent and a null "streamSettings" take the
        // same path and become an empty object.
        json& stream = outbound["streamSettings"];
        if (stream.is_null())
            stream = json::object();
        if (!stream.is_object())
            continue;
        json& sockopt = stream["sockopt"];
        if (sockopt.is_null())
            sockopt = json::object();
        // Tests for the key and not its value, so a mark of 0 given by the service is kept as
        // well.
        if (sockopt.is_object() && !sockopt.contains("mark"))
            sockopt["mark"] = mark;
    }
}

} // namespace tamrik
