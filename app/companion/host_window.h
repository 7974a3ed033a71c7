#pragma once

#include <functional>

namespace tamrik {

// The host's main window, as the module reaches it through the engine's window plug-in
// ("show", "hide", "minimize", "quit"): true when the host did it. The module entry
// installs the real one; tests install a recording one.
using WindowCall = std::function<bool(const char* method)>;
void setHostWindow(WindowCall call);
bool callHostWindow(const char* method);

// Whether this run was started hidden (as the start with the system does).
void setStartedHidden(bool hidden);
bool startedHidden();

} // namespace tamrik
