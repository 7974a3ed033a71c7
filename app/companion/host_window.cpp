/*
 * Keeps one window callback and the hidden-start flag for the whole process, without locking;
 * callHostWindow returns false until a non-empty callback is installed.
 */
#include "host_window.h"

namespace tamrik {

namespace {
WindowCall& windowCall() {
    static WindowCall call;
    return call;
}
bool hiddenStart = false;
} // namespace

void setHostWindow(WindowCall call) {
    windowCall() = std::move(call);
}

bool callHostWindow(const char* method) {
    return windowCall() && windowCall()(method);
}

void setStartedHidden(bool hidden) {
    hiddenStart = hidden;
}

bool startedHidden() {
    return hiddenStart;
}

} // namespace tamrik
