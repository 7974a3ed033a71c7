#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace tamrik {

// The tunnel state; compared for equality only.
enum class CoreState { stopped, starting, started };

// The tunnel core: runs the engine, keeps its log, switches the system proxy.
// All operations run on the one UI event loop; failures are exceptions.
class Core {
public:
    virtual ~Core() = default;

    virtual QCoro::Task<> start(QString config) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<CoreState> state() = 0;
    // The state when state() would answer it without any work or wait of its own (no
    // check of its due); none otherwise, and then state() tells it. A core that never
    // knows at once leaves it none.
    virtual std::optional<CoreState> stateAtOnce() { return std::nullopt; }
    // Bytes received and sent, when known.
    virtual QCoro::Task<std::optional<std::array<qint64, 2>>> traffic() = 0;
    // Whether traffic() can ever answer counters; a core that never counts is not asked.
    virtual bool countsTraffic() const { return true; }
    virtual QCoro::Task<QString> lastError() = 0;
    virtual QCoro::Task<QString> log() = 0;
    virtual QString note() const = 0;
    // The engine's port while it runs but nothing on the computer is routed through it
    // (the session has no proxy setting the core can switch); 0 otherwise.
    virtual quint16 unroutedPort() const { return 0; }
    // What the core put right on its own since the last call (a damaged saved proxy set
    // aside), for the user to be told once; empty when nothing.
    virtual QString takeMended() { return {}; }

    // Battery saving never holds the desktop app back.
    virtual QCoro::Task<bool> batteryFree();
    virtual QCoro::Task<> requestBatteryFree();

    // The single core of the run, a DesktopCore created at first use and never destroyed.
    static Core& instance();
};

} // namespace tamrik
