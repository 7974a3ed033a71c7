#pragma once
// TUN mode's network on Linux. The engine makes the adapter and brings it up, nothing
// more: the core gives the adapter its addresses and sends the computer's traffic into it
// by policy routing, while the engine's own connections, whose sockets carry our mark,
// go around it (else they would loop back into the adapter). The adapter's routes go
// with the adapter; the two rules stay until tearDown takes them back, and lead nowhere
// once the adapter is gone, so an engine that dies never leaves traffic steered away.
// `ip` is run by name with an argument list.
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace tamrik::tun {

// The socket mark of the engine's own connections, which is also the number of the
// adapter's routing table and the priority of the rule that leads into it.
inline constexpr int mark = 0x746d;

// Why TUN mode cannot start on this computer, in the user's words, or empty: no
// /dev/net/tun, no CAP_NET_ADMIN for this process, or the adapter's name already taken.
QString obstacle(const QString& adapter);

// Whether a network interface of that name exists.
bool adapterExists(const QString& name);

// Gives the adapter the addresses (IPv4 and IPv6 ones with their prefix) and routes all
// traffic into it except the engine's own and that of the networks routed more precisely
// than by the default route (the local network). IPv6 only where the system has it.
// Answers empty, or what `ip` said of its failure in its own words.
QCoro::Task<QString> setUp(QString adapter, QStringList addresses);

// Takes back the rules and the routes of the adapter's table; each part is tried and
// nothing is reported.
QCoro::Task<> tearDown();

} // namespace tamrik::tun
