#pragma once

#include "home/home_state.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace tamrik {

// The secondary screens' controllers, built from what the home controller holds: its
// service client, its access link and, for the devices screen, its account record. The
// root view reaches it as the QML singleton PageMap (module Tamrik.Main) and pushes each
// screen, a typed component, with its controller:
//     stack.push(devicesPage, {controller: PageMap.devices(homeState)})
// Each gives null without what its screen needs (signed out; the devices screen before
// the record came). The screen that receives a controller owns it (the QML engine frees
// it).
class PageMap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE tamrik::DevicesState* devices(tamrik::HomeState* home) const;
    Q_INVOKABLE tamrik::ChatState* support(tamrik::HomeState* home) const;
    Q_INVOKABLE tamrik::LogState* log(tamrik::HomeState* home) const;
};

// Makes the root's QML module (Tamrik.Main: TamrikApp and PageMap) and the modules it
// builds on known in a program that links tamrik_main as a plain static library; the
// module takes the library whole and needs no call.
void initMainModule();

} // namespace tamrik
