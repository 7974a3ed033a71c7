// The tunnel core's shared defaults, for a build without the tunnel core.
#include "core/core.h"

namespace tamrik {
QCoro::Task<bool> Core::batteryFree() {
    co_return true;
}
QCoro::Task<> Core::requestBatteryFree() {
    co_return;
}
} // namespace tamrik
