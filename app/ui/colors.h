/*
 * Turns the packed constants of palette.h into QColor values that QML can bind to. A binding such
 * as Colors.card reads a property, whose getter builds a new QColor from the palette constant of
 * the same name. The getters are static and keep no state, so C++ code can call them without an
 * instance. Each property is CONSTANT and has no change signal, so a value that varied at run time
 * would leave bindings stale.
 */
#pragma once

#include "palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqml.h>

namespace tamrik {

// The palette as the screens see it: Colors.green, Colors.text, ... (the name Palette is
// taken by a built-in type).
class Colors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor note READ note CONSTANT)
    Q_PROPERTY(QColor ownBubble READ ownBubble CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor onDark READ onDark CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor switchOff READ switchOff CONSTANT)
    Q_PROPERTY(QColor switchEdge READ switchEdge CONSTANT)
    Q_PROPERTY(QColor focus READ focus CONSTANT)
    Q_PROPERTY(QColor selection READ selection CONSTANT)
    Q_PROPERTY(QColor selectedText READ selectedText CONSTANT)

public:
    using QObject::QObject;

    // fromRgba keeps the alpha byte, which QColor's own QRgb constructor ignores: 0xFF23854F gives
    // alpha 255, red 35, green 133, blue 79.
    static QColor green() { return QColor::fromRgba(palette::green); }
    static QColor background() { return QColor::fromRgba(palette::background); }
    static QColor card() { return QColor::fromRgba(palette::card); }
    static QColor text() { return QColor::fromRgba(palette::text); }
    static QColor secondary() { return QColor::fromRgba(palette::secondary); }
    static QColor note() { return QColor::fromRgba(palette::note); }
    static QColor ownBubble() { return QColor::fromRgba(palette::ownBubble); }
    static QColor red() { return QColor::fromRgba(palette::red); }
    static QColor amber() { return QColor::fromRgba(palette::amber); }
    static QColor onDark() { return QColor::fromRgba(palette::onDark); }
    static QColor outline() { return QColor::fromRgba(palette::outline); }
    static QColor switchOff() { return QColor::fromRgba(palette::switchOff); }
    static QColor switchEdge() { return QColor::fromRgba(palette::switchEdge); }
    // Equal to text() in value, 0xFF1B2430, but read from its own constant, so changing one leaves
    // the other alone.
    static QColor focus() { return QColor::fromRgba(palette::focus); }
    static QColor selection() { return QColor::fromRgba(palette::selection); }
    static QColor selectedText() { return QColor::fromRgba(palette::selectedText); }
};

} // namespace tamrik
