#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

namespace tamrik {

// The one map from a page name ("devices", "support", "log": the names Home's rows ask
// for) to its screen and its controller. The root view reaches it as the QML singleton
// PageMap (module Tamrik.Main) and pushes what it gives:
//     stack.push(PageMap.url("devices"), {controller: PageMap.create("devices", home)})
class PageMap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The page's screen (a qrc: URL), or "" for a name that is not a page.
    Q_INVOKABLE static QString url(const QString& name);
    // The page's controller, built from the home controller `home`'s access link (and, for
    // "devices", its account record); null without them or for anything else. The screen
    // that receives it owns it (the QML engine frees it).
    Q_INVOKABLE QObject* create(const QString& name, QObject* home) const;
};

// Makes the root's QML module (Tamrik.Main: TamrikApp and PageMap) and the modules it
// builds on known in a program that links tamrik_main as a plain static library; the
// module takes the library whole and needs no call.
void initMainModule();

} // namespace tamrik
