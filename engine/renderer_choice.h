#pragma once

#include <QSGRendererInterface>
#include <QString>
#include <QStringList>

namespace tamrik::engine {

// The renderer that draws on this machine, and why each one before it was passed over.
struct Choice {
    QSGRendererInterface::GraphicsApi api = QSGRendererInterface::Software;
    QString name;
    QStringList passedOver;
};

// Tries Direct3D 11, then OpenGL, then takes the software renderer (Windows). Needs the
// application object.
Choice chooseRenderer();

} // namespace tamrik::engine
