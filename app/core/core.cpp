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
    static DesktopCore* core = [] {
#ifdef TAMRIK_TEST_PROXY_MODE
        // A build of the product for tests that expect proxy mode and run as root.
        DesktopCore::Options options;
        options.system = System::native;
        options.mode = TunnelMode::proxy;
        return new DesktopCore(options);
#else
        return new DesktopCore();
#endif
    }();
    return *core;
}

} // namespace tamrik
