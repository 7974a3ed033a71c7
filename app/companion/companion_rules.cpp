#include "companion_rules.h"

#include "companion_texts.h"

#include <QRegularExpression>

namespace tamrik {

TrayLook trayLook(HomeState::ButtonState button, const QString& stateText, bool busy,
                  bool signedIn) {
    TrayLook look;
    switch (button) {
    case HomeState::Working:
        look.picture = TrayPicture::Working;
        break;
    case HomeState::NoLink:
        look.picture = TrayPicture::NoLink;
        break;
    case HomeState::Protected:
        look.picture = TrayPicture::Protected;
        break;
    case HomeState::Off:
        look.picture = TrayPicture::Off;
        break;
    }
    look.tooltip = companion_texts::appName + QStringLiteral(": ") + stateText;
    look.toggleText = button == HomeState::Off ? companion_texts::connect : companion_texts::disconnect;
    // The button's own rule: nothing while a connect or disconnect is under way, and no
    // connect without a sign-in.
    look.toggleEnabled = !busy && signedIn;
    return look;
}

Unasked unaskedChange(const TunnelMoment& before, const TunnelMoment& after) {
    if (before.busy || after.busy || before.signOuts != after.signOuts || !before.signedIn ||
        !after.signedIn)
        return Unasked::None;
    const bool wasRunning = before.button != HomeState::Off;
    if (wasRunning && after.button == HomeState::Off)
        return Unasked::EngineEnded;
    if (before.button == HomeState::Protected && after.button == HomeState::NoLink)
        return Unasked::LinkLost;
    if (before.button == HomeState::NoLink && after.button == HomeState::Protected)
        return Unasked::LinkBack;
    return Unasked::None;
}

bool sleptBetween(qint64 previousMs, qint64 nowMs, int periodMs) {
    // A busy machine may fire a tick late by a few seconds; a sleep takes far longer.
    return nowMs - previousMs > qint64(periodMs) + 20000;
}

QString engineVersionFrom(const QString& output) {
    // The first line: the engine's name, then its version.
    static const QRegularExpression version(QStringLiteral("^(\\w+) v?(\\d+(?:\\.\\d+)+)\\b"));
    const auto m = version.match(output.trimmed());
    return m.hasMatch() ? m.captured(1) + u' ' + m.captured(2) : QString();
}

} // namespace tamrik
