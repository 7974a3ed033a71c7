#pragma once

#include <nlohmann/json.hpp>

namespace tamrik {

// The engine's HTTP proxy inbound on 127.0.0.1 and the given port (proxy mode).
nlohmann::ordered_json httpInbound(int port);
// The engine's TUN inbound that makes the virtual adapter "Tamrik" (TUN mode).
nlohmann::ordered_json tunInbound();

// Appends the mode's inbound to the service's configuration, which is otherwise passed
// through untouched: an absent or null "inbounds" starts empty, a present key keeps its
// place. Throws TypeError for a configuration that is not an object or an "inbounds"
// that is not a list.
void rewriteConfig(nlohmann::ordered_json& config, bool proxyMode, int port);

// Gives each of the service's outbounds the socket mark, unless it names one of its own
// (TUN mode on Linux: marked connections go around the adapter, so the engine's own
// traffic never loops back into it). Outbounds that are not objects, and a "streamSettings"
// or "sockopt" that is not an object, stay as they are.
void markOutbounds(nlohmann::ordered_json& config, int mark);

} // namespace tamrik
