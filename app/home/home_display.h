#pragma once

#include "api/info.h"
#include "core/core.h"
#include "home_state.h"
#include "tunnel_controller.h"
#include "ui/palette.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// What the welcome and home screens show, decided from the controller's state by small
// pure functions, so every text, colour and row is settled without a window.
namespace tamrik {

// The connect button: which of its four looks the tunnel's state shows, with its text and
// colour, and what a press does (its name for a screen reader).
struct ButtonLook {
    HomeState::ButtonState kind;
    QString text;
    QColor color;
    QString action;
};
// An engine that runs with nothing routed through it (unroutedPort: no proxy setting to
// switch) is said to run, with its port, rather than to protect.
ButtonLook buttonLook(TunnelState state, quint16 unroutedPort = 0);

// The title: the service's brand, the app's own name until the record is in.
QString homeTitle(const std::optional<Info>& info);
// "Устройство: …", or "" when it is not shown.
QString deviceLine(const std::optional<Info>& info);
// The lines under the button take `running`: whether the tunnel runs
// (TunnelController::running()).
// "↓ … ↑ …" while the tunnel is up and counters are known, else "".
QString trafficLine(bool running, const Traffic& traffic);
// The same counts in words, "Получено …, отправлено …", or "" when the line is hidden.
QString trafficSpoken(bool running, const Traffic& traffic);
// The core's note while the tunnel is up, else "".
QString coreNoteLine(bool running, const QString& note);
// "Не подключилось: …" while there is an error and the tunnel is not up, else "".
QString failureLine(const QString& error, bool running);
// Whether the service offers a newer build than this one.
bool updateOffered(const std::optional<Info>& info, qint64 ownBuild);

// The notices newer than the dismissed mark, in the service's order.
std::vector<Json> unseenNotices(const std::optional<Info>& info, qint64 seen);
// The texts shown of them: the last three, newest first.
QStringList shownNotices(const std::vector<Json>& unseen);
// The mark that dismisses every listed notice: the largest "ts", whole, at least 0.
qint64 noticeMark(const std::optional<Info>& info);

// The access card.
struct AccessCard {
    bool loading = true; // no record yet: only the status line, in grey
    QString status;      // the status line (or the loading / failure line)
    QColor statusColor;
    QString connections; // "Подключений: N", or "" when hidden
    // The note "Оплата отмечена…" or the "Оплатить" button.
    HomeState::CardPayment payment = HomeState::NoPayment;
    bool payPrimary = false; // the button is filled rather than outlined
};
AccessCard accessCard(const std::optional<Info>& info, const QString& infoError);

// One menu row: its text and what a tap does.
struct MenuRow {
    QString text;
    HomeState::MenuAction action;
    bool operator==(const MenuRow&) const = default;
};
std::vector<MenuRow> menuRows(const std::optional<Info>& info);

// What the code field keeps of the typed or pasted text: digits only, at most 8.
QString codeDigits(const QString& typed);

// A byte count for display: КБ below 2^20, МБ below 2^30, else ГБ; exact ties round up.
QString fmtBytes(qint64 bytes);

} // namespace tamrik
