#pragma once

#include <QColor>

// The app's colours, one place for every screen: the display code takes them from here,
// the screens through the QML singleton Colors (module Tamrik.Ui).
namespace tamrik::palette {
inline constexpr QRgb green = 0xFF23854F;      // brand: seed, outlined labels, "protected"
inline constexpr QRgb background = 0xFFF4F6F5; // screen and top bar
inline constexpr QRgb card = 0xFFFFFFFF;       // cards, the other party's bubbles, fields
inline constexpr QRgb text = 0xFF1B2430;       // main text
inline constexpr QRgb secondary = 0xFF6B7684;  // hints, explanations, empty states, "off"
inline constexpr QRgb note = 0xFFE8F3EC;       // Note background
inline constexpr QRgb ownBubble = 0xFFDCF1E3;  // the user's own chat bubbles
inline constexpr QRgb red = 0xFFC0392B;        // errors, blocked, destructive actions
inline constexpr QRgb amber = 0xFFD08A1E;      // waiting, warnings, few days left
inline constexpr QRgb onDark = 0xFFFFFFFF;     // text on a filled button or the toast bar
inline constexpr QRgb outline = 0xFF79747E;    // an outlined button's edge
inline constexpr QRgb switchOff = 0xFFE3E7EA;  // the track of a switch that is off
inline constexpr QRgb switchEdge = 0xFF8A94A0; // its edge and handle
// The keyboard focus ring: dark, so it stands out from the green of a filled button as
// well as from the light backgrounds.
inline constexpr QRgb focus = 0xFF1B2430;
// Selected text: white on deep green, plain on white, the bubbles, the notes and the
// screen background alike.
inline constexpr QRgb selection = 0xFF1D6E42;
inline constexpr QRgb selectedText = 0xFFFFFFFF;
} // namespace tamrik::palette
