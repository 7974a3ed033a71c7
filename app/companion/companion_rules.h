#pragma once

#include "home/home_state.h"

#include <QString>
#include <QtGlobal>

namespace tamrik {

// The tray's picture, one per look of the connect button.
enum class TrayPicture { Off, Working, Protected, NoLink };

// What the tray shows for the tunnel: its picture, the tooltip in the home screen's own
// words, and the menu's connect line with whether it may be chosen now.
struct TrayLook {
    TrayPicture picture = TrayPicture::Off;
    QString tooltip;
    QString toggleText;
    bool toggleEnabled = false;
};

TrayLook trayLook(HomeState::ButtonState button, const QString& stateText, bool busy,
                  bool signedIn);

// One reading of the tunnel as the companion follows it.
struct TunnelMoment {
    HomeState::ButtonState button = HomeState::Off;
    bool busy = false;
    quint64 signOuts = 0;
    bool signedIn = false;
};

// A change of protection the user did not ask for, worth a notice.
enum class Unasked { None, EngineEnded, LinkLost, LinkBack };

// Between two readings: a change while a tap of the user is under way (busy), around a
// sign-out, or while signed out is the user's own and gets no notice.
Unasked unaskedChange(const TunnelMoment& before, const TunnelMoment& after);

// Whether the gap between two ticks of a timer of periodMs means the computer slept:
// timers stand still while it does, the wall clock does not.
bool sleptBetween(qint64 previousMs, qint64 nowMs, int periodMs);

// The engine's name and version from what "xray version" printed first ("Xray 25.1.30
// (...)" → "Xray 25.1.30"), "" when it names none.
QString engineVersionFrom(const QString& output);

} // namespace tamrik
