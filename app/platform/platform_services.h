#pragma once

#include <functional>

namespace tamrik {

// Reaches a plug-in of the engine by name: true when the method ran and succeeded.
using PluginCall = std::function<bool(const char* plugin, const char* method, const char* arg)>;

// Registers the module's platform services in order: the application directories, the
// preferences store, the URL launcher. Each is guarded on its own: a failure is one line
// on the debug output and the others still run.
void registerPlatformServices(PluginCall callPlugin);

} // namespace tamrik
