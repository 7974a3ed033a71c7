#include "core.h"

#include "desktop_core.h"

namespace tamrik {

QCoro::Task<bool> Core::batteryFree() {
    co_return true;
}

QCoro::Task<> Core::requestBatteryFree() {
    co_return;
}

Core& Core::instance() {
    // Created at first use and kept for the whole run; never destroyed, so the engine
    // it runs is never stopped by the app's exit.
    static DesktopCore* core = new DesktopCore();
    return *core;
}

} // namespace tamrik
