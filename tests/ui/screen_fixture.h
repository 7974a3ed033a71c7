#pragma once

// The product's root with its home screen in a real window on the offscreen platform,
// bound to a controller made with the scripted core and service of the home tests.

#include "await.h"
#include "home_fixture.h"
#include "main/page_map.h"
#include "render.h"
#include "ui/ui_module.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

// Shows the screen and leaves the test function when that failed.
#define SHOW(screen, ...)                                                                          \
    do {                                                                                           \
        (screen).show(__VA_ARGS__);                                                                \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

namespace uitest {

using namespace hometest;

inline void loadResources() {
    tamrik::initMainModule();
}

// Every object in the window, the dialogs and sheets included (their items live in the
// overlay).
inline void collect(QObject* node, QList<QObject*>& out) {
    if (out.contains(node))
        return;
    out << node;
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (QQuickItem* child : item->childItems())
            collect(child, out);
    for (QObject* child : node->children())
        collect(child, out);
}

struct Screen {
    Store store;
    ScriptedCore core;
    ScriptedService service;
    std::unique_ptr<HomeState> home;
    std::unique_ptr<QQuickView> view;

    // A signed-in account unless `signedIn` is false; `info` is the record the service
    // hands out.
    explicit Screen(bool signedIn = true, tamrik::Json info = {{"ok", true}}) {
        if (signedIn)
            tamrik::test::await(store.prefs().setString("access", someAccess().url()));
        service.infoData = std::move(info);
        service.registered = someAccess();
        service.byCode = someAccess();
    }
    // The window and the controller go first; what they left waiting on a stand-in ends
    // while the stand-ins still live.
    ~Screen() {
        view.reset();
        home.reset();
        endPauses();
    }

    // Makes the controller and the window (`width` x `height`) and waits until the
    // controller's start-up has settled on a screen.
    void show(int height = 820, int width = 460, int toastMs = 4000) {
        load(height, width, toastMs);
        if (QTest::currentTestFailed())
            return;
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(home->screen() != HomeState::Loading);
    }
    // Makes the controller and the window's scene, the window not shown yet.
    void load(int height = 820, int width = 460, int toastMs = 4000) {
        HomeTiming timing = quickTiming();
        timing.toastMs = toastMs;
        home = std::make_unique<HomeState>(core, service, service.device(), timing);
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({{"homeState", QVariant::fromValue<QObject*>(home.get())}});
        view->resize(width, height);
        view->engine()->addImportPath(tamrik::qmlImportPath);
        view->setSource(QUrl("qrc:/qt/qml/Tamrik/Main/TamrikApp.qml"));
        QVERIFY2(
            view->status() == QQuickView::Ready,
            qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
    }

    QObject* object(const QString& name) {
        QList<QObject*> all;
        collect(view->contentItem(), all);
        for (QObject* o : all)
            if (o->objectName() == name)
                return o;
        return nullptr;
    }
    QQuickItem* find(const QString& name) { return qobject_cast<QQuickItem*>(object(name)); }
    // A dialog or sheet is open (its opening transition done).
    bool opened(const QString& name) {
        QObject* popup = object(name);
        return popup && popup->property("opened").toBool();
    }
    bool closed(const QString& name) {
        QObject* popup = object(name);
        return popup && !popup->property("visible").toBool();
    }
    // Shown: visible in the window (a hidden parent hides it too).
    bool shows(const QString& name) {
        QQuickItem* item = find(name);
        return item && item->isVisible() && item->width() > 0 && item->height() > 0;
    }
    QString text(const QString& name) {
        QObject* o = object(name);
        return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // Brings an item of the home list into view and clicks its middle.
    bool tap(const QString& name) {
        QQuickItem* item = find(name);
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (p->inherits("QQuickFlickable")) {
                const qreal y =
                    item->mapToItem(p->property("contentItem").value<QQuickItem*>(), QPointF()).y();
                const qreal most =
                    std::max(0.0, p->property("contentHeight").toReal() - p->height());
                p->setProperty("contentY", std::clamp(y - p->height() / 3, 0.0, most));
                break;
            }
        }
        QTest::qWait(20);
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at);
        return true;
    }
    void scrollTop() {
        if (QQuickItem* list = find("homeList"))
            list->setProperty("contentY", 0);
    }

    QImage shot(const QString& name) { return shoot(*view, name); }
};

} // namespace uitest
