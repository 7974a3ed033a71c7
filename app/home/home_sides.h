#pragma once

#include "api/access.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace tamrik {

// The few calls between the home controller's two sides; HomeState, which owns both,
// wires them. Each task-returning call is a routine of the side that answers it.

// What the tunnel side asks of the account side.
struct AccountForTunnel {
    // The signed-in access link: none while signed out or before the store is open.
    std::function<std::optional<Access>()> access;
    // Whether an account record is in.
    std::function<bool()> hasRecord;
    // The stored ad blocking flag, and its change (false when the store is not open).
    std::function<bool()> ads;
    std::function<QCoro::Task<bool>(bool on)> saveAds;
    // The configuration kept from the last fetch ("" when none), and keeping a new one.
    std::function<QString()> keptConfig;
    std::function<QCoro::Task<>(QString config)> keepConfig;
    // Loads the account record again.
    std::function<QCoro::Task<>()> reloadRecord;
};

// What the account side asks of the tunnel side.
struct TunnelForAccount {
    // Connects (the free trial, once registered).
    std::function<QCoro::Task<>()> connect;
    // Sign-out begins: a connect under way stops at its next step, and the tunnel stops.
    std::function<QCoro::Task<>()> stopForSignOut;
    // Sign-out is done: the link check of the account before is forgotten.
    std::function<void()> signedOut;
};

} // namespace tamrik
