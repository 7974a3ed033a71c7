/*
 * Turns the account record, the tunnel's state and the traffic counters into the texts, colours
 * and rows of the screens, keeping no state between calls. An empty `info` means the record is not
 * in yet, and each function that takes one has an answer for that. Notices pass through in two
 * steps, unseenNotices() filtering by the dismissed mark and shownNotices() picking the texts,
 * while noticeMark() computes a mark from the same list. Both traffic lines get their figures from
 * fmtBytes(), which rounds through fixedHalfUp().
 */
#include "home_display.h"

#include "base/error.h"
#include "home_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tamrik {

namespace {

// A notice's time mark: a number; absent, null or of another kind counting as 0.
double noticeTs(const Json& notice) {
    const auto it = notice.find("ts");
    // The kind is tested before the read because get<double>() throws on a string; a mark sent as
    // "5" therefore counts as 0.
    if (it == notice.end() || !it->is_number())
        return 0;
    return it->get<double>();
}

QString noticeText(const Json& notice) {
    const auto it = notice.find("text");
    return it == notice.end() ? QString() : Info::text(*it);
}

// x with `digits` decimals, from the exact decimal expansion of the double, an exact tie
// rounding away from zero. The quotients of fmtBytes are dyadic with at most 30 binary
// places, so 40 printed places are exact.
QString fixedHalfUp(double x, int digits) {
    // Room enough for the largest double, which prints 309 digits, the point and 40 decimals.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.40f", std::fabs(x));
    std::string s(buf);
    const size_t point = s.find('.');
    std::string intPart = s.substr(0, point);
    std::string frac = s.substr(point + 1);
    std::string kept = intPart + frac.substr(0, digits);
    // The first dropped digit alone decides: 1.25 with one decimal keeps "12", sees 5 and gives
    // 1.3. `digits` must stay below 40 for that digit to exist.
    if (frac[digits] >= '5') {
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        // The carry ran through every digit: 9.96 with one decimal keeps "99", turns it into "00"
        // and needs the leading 1 to become 10.0.
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    std::string out = kept.substr(0, kept.size() - digits);
    if (digits > 0)
        out += "." + kept.substr(kept.size() - digits);
    // The digits were made from the absolute value, so the sign returns here, except on a result
    // of all zeros: -0.2 without decimals is "0", not "-0".
    if (x < 0 && out.find_first_not_of("0.") != std::string::npos)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

} // namespace

ButtonLook buttonLook(TunnelState state, quint16 unroutedPort) {
    switch (state) {
    case TunnelState::Fetching:
    case TunnelState::Launching:
    case TunnelState::Starting:
    case TunnelState::Checking:
    case TunnelState::Stopping:
        return {HomeState::Working, homeText::working, QColor::fromRgba(palette::amber),
                homeText::connectWait};
    case TunnelState::NoLink:
        return {HomeState::NoLink, homeText::noLink, QColor::fromRgba(palette::red),
                homeText::connectOff};
    case TunnelState::Up:
    case TunnelState::On:
        if (unroutedPort)
            return {HomeState::Protected, homeText::coreRuns.arg(unroutedPort),
                    QColor::fromRgba(palette::green), homeText::connectOff};
        return {HomeState::Protected, homeText::isProtected, QColor::fromRgba(palette::green),
                homeText::connectOff};
    // Off shares the final return, which also gives a value outside the enumeration a defined
    // look.
    case TunnelState::Off:
        break;
    }
    return {HomeState::Off, homeText::off, QColor::fromRgba(palette::secondary), homeText::connectOn};
}

QString homeTitle(const std::optional<Info>& info) {
    return info ? info->brand() : homeText::appName;
}

QString deviceLine(const std::optional<Info>& info) {
    if (!info || info->device().isEmpty())
        return {};
    return homeText::device.arg(info->device());
}

QString trafficLine(bool running, const Traffic& traffic) {
    if (!running || !traffic)
        return {};
    // Counter 0 is what was received and counter 1 what was sent, the order trafficSpoken() puts
    // in words.
    return homeText::traffic.arg(fmtBytes((*traffic)[0]), fmtBytes((*traffic)[1]));
}

QString trafficSpoken(bool running, const Traffic& traffic) {
    if (!running || !traffic)
        return {};
    return homeText::trafficSpoken.arg(fmtBytes((*traffic)[0]), fmtBytes((*traffic)[1]));
}

QString coreNoteLine(bool running, const QString& note) {
    return running ? note : QString();
}

QString failureLine(const QString& error, bool running) {
    if (error.isEmpty() || running)
        return {};
    return homeText::failureLine.arg(error);
}

bool updateOffered(const std::optional<Info>& info, qint64 ownBuild) {
    // Strictly greater, so the running build is not offered to itself.
    return info && info->appBuild() > ownBuild;
}

std::vector<Json> unseenNotices(const std::optional<Info>& info, qint64 seen) {
    std::vector<Json> unseen;
    if (!info)
        return unseen;
    // A notice whose mark equals `seen` counts as dismissed, and one without a usable mark stays
    // hidden once `seen` is 0 or more.
    for (Json& n : info->notices())
        if (noticeTs(n) > double(seen))
            unseen.push_back(std::move(n));
    return unseen;
}

QStringList shownNotices(const std::vector<Json>& unseen) {
    QStringList texts;
    // Walks from the back without sorting by "ts": of A, B, C, D, E it gives E, D, C. A notice
    // without text still takes one of the three places.
    for (auto it = unseen.rbegin(); it != unseen.rend() && texts.size() < 3; ++it)
        texts << noticeText(*it);
    return texts;
}

qint64 noticeMark(const std::optional<Info>& info) {
    double mark = 0;
    if (info)
        for (const Json& n : info->notices())
            mark = std::max(mark, noticeTs(n));
    // A mark beyond what the store holds is kept at the largest it can hold.
    if (mark >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return qint64(mark);
}

AccessCard accessCard(const std::optional<Info>& info, const QString& infoError) {
    AccessCard card;
    if (!info) {
        card.status = infoError.isEmpty() ? homeText::loading : infoError;
        card.statusColor = QColor::fromRgba(palette::secondary);
        return card;
    }
    card.loading = false;
    const QColor red = QColor::fromRgba(palette::red);
    const QColor dark = QColor::fromRgba(palette::text);
    // The order matters: a manual block outranks an ended term, and both outrank free access. The
    // term's fields are looked at only after these, so unreadable ones do not disturb an account
    // that has no term to show.
    if (info->manualBlock()) {
        card.status = homeText::suspended;
        card.statusColor = red;
    } else if (info->blocked()) {
        card.status = homeText::ended;
        card.statusColor = red;
    } else if (info->free()) {
        card.status = homeText::unlimited;
        card.statusColor = dark;
    } else if (info->unreadable("days_left") || info->unreadable("until_text")) {
        card.status =
            homeText::termUnreadable.arg(info->trial() ? homeText::trialPeriod : homeText::accessPeriod);
        card.statusColor = QColor::fromRgba(palette::secondary);
    } else {
        // An absent count reads as 0 and shows the last-day text. With 4 days left the line is
        // dark, with 3 it turns amber.
        const qint64 d = info->daysLeft().value_or(0);
        // The three values go in with one arg() call, so a "%1" inside the service's own text is
        // not taken for a placeholder.
        card.status = homeText::period.arg(
            info->trial() ? homeText::trialPeriod : homeText::accessPeriod, info->untilText(),
            d > 0 ? homeText::daysLeft.arg(d) : homeText::lastDay);
        card.statusColor = d > 3 ? dark : QColor::fromRgba(palette::amber);
    }
    const qsizetype devices = info->devices().size();
    if (devices > 1)
        card.connections = homeText::connections.arg(devices);
    // Payment concerns the owner alone, and a payment already marked replaces the button with the
    // note.
    if (!info->free() && !info->manualBlock() && info->owner()) {
        if (info->paidReq()) {
            card.payment = HomeState::PaymentNote;
        } else {
            card.payment = HomeState::PayButton;
            // Filled once access is blocked or fewer than 4 days remain, the same step at which
            // the status turns amber. An absent count stands as 99 here and leaves the button
            // outlined.
            card.payPrimary = info->blocked() || (!info->unreadable("days_left") &&
                                                  info->daysLeft().value_or(99) < 4);
        }
    }
    return card;
}

std::vector<MenuRow> menuRows(const std::optional<Info>& info) {
    std::vector<MenuRow> rows;
    if (info)
        rows.push_back({homeText::rowDevices, HomeState::Devices});
    // Readability is asked before the count, so an unreadable count gets its own text instead of
    // passing for no new messages.
    const QString support = !info                        ? homeText::rowSupport
                            : info->unreadable("chat_unread") ? homeText::rowSupportUnknown
                            : info->chatUnread() >= 1         ? homeText::rowSupportNew
                                                              : homeText::rowSupport;
    rows.push_back({support, HomeState::Support});
    rows.push_back({homeText::rowSimplex, HomeState::Simplex});
    rows.push_back({homeText::rowInvite, HomeState::Invite});
    rows.push_back({homeText::rowLog, HomeState::Log});
    // Hidden only when the record says the user is not the owner; without a record the row stays.
    if (!info || info->owner())
        rows.push_back({homeText::rowDelete, HomeState::DeleteAccount});
    rows.push_back({homeText::rowLogout, HomeState::Logout});
    return rows;
}

QString codeDigits(const QString& typed) {
    QString digits;
    for (const QChar c : typed)
        if (c >= u'0' && c <= u'9' && digits.size() < 8)
            digits += c;
    return digits;
}

QString fmtBytes(qint64 n) {
    // The unit is chosen before rounding, so 1048575 bytes show as 1024 КБ; 512 bytes round up to
    // 1 КБ and 511 down to 0.
    if (n < 1048576)
        return fixedHalfUp(double(n) / 1024, 0) + QStringLiteral(" КБ");
    if (n < 1073741824)
        return fixedHalfUp(double(n) / 1024 / 1024, 1) + QStringLiteral(" МБ");
    return fixedHalfUp(double(n) / 1024 / 1024 / 1024, 2) + QStringLiteral(" ГБ");
}

} // namespace tamrik
