#pragma once

#include "api/info.h"

#include <QString>
#include <vector>

// What the secondary screens show, decided by small pure functions so that every text and
// row is settled without a window.
namespace tamrik {

// A login code for display: 8 characters as 4, a space and 4; any other code unchanged.
QString fmtCode(const QString& code);

// One login of the account on the devices screen.
struct DeviceRow {
    QString heading; // its name, with " · это устройство" for this very device
    QString login;   // what the service knows it by, for the code and Cisco requests
    QString name;    // the code dialog's title
    bool thisDevice = false; // the login of this computer ("current" exactly true)
    bool operator==(const DeviceRow&) const = default;
};

struct DevicesDisplay {
    std::vector<DeviceRow> rows; // in the reply's order
    bool cisco = false;          // each row has a "Cisco" button, and the hint shows
    bool canAdd = false;         // the add button shows
    QString addLabel;            // its label, with the monthly price of one more device
    QString priceLine;           // the add dialog's price line, "" when there is none
    // In place of the cards when the list the service sent could not be read, else "".
    QString listNote;
};
// Throws TypeError for a record whose values are of the wrong kind.
DevicesDisplay devicesDisplay(const Info& info);

// One chat message: its text as received, and whether this user wrote it (support did
// otherwise).
struct Bubble {
    QString text;
    bool fromUser = false;
    bool operator==(const Bubble&) const = default;
};
std::vector<Bubble> bubbles(const std::vector<Json>& messages);
// The first web address (http or https) a message holds, without the punctuation that
// ends the sentence around it; "" when it holds none. Only such an address is offered to
// open in the browser.
QString linkIn(const QString& text);

// The part of the engine log that goes to support: its last 15 lines that carry ERROR,
// WARN or FATAL (or its last 15 lines when none does), at most the last 950 characters.
QString logExcerpt(const QString& log);
// The log as it may leave the computer: the home folder written as "~" and every address
// cut to its scheme and host (no user, path or query); the rest of each line as it is.
QString forSupport(const QString& log, const QString& homeFolder);
// The chat message "Отправить в поддержку" sends: the prefix and the excerpt of the log
// made fit for support, or "" when nothing would go.
QString supportMessage(const QString& log, const QString& homeFolder);

} // namespace tamrik
