// The home screen drawn by Qt Quick's software renderer (the one used where there is no
// GPU, and under Wine) at the scale the suite runs it with (QT_SCALE_FACTOR 1, 1.5 or 2):
// a focused control leaves no mark anywhere but on itself (the style's ripple layer drew a
// grey disc at the window's corner), the focus ring on a filled green button stands out
// from its fill and the toast keeps clear of the focused control. Each state is saved as a
// picture named with the scale, to be looked at.
#include "access.h"
#include "screen_fixture.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

using namespace uitest;

namespace {

tamrik::Json account(int daysLeft) {
    return {{"ok", true},      {"brand", "Тамрик"}, {"device", "Linux · ноутбук"},
            {"owner", true},   {"until_text", "12 мая"}, {"days_left", daysLeft},
            {"amount", 290},   {"id", "A-1042"},    {"pay_text", "Карта 2200 1234 5678 9012"}};
}

QString scaleName() {
    return QStringLiteral("x") + qEnvironmentVariable("QT_SCALE_FACTOR", "1");
}

// Physical pixels of the picture per scene unit (the grab does not carry the scale).
qreal ratioOf(const QImage&) {
    return qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
}

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The window's top-left corner shows what its top-right corner shows (the background, or
// the dimmed background under a dialog): nothing is drawn there.
void checkCornerClear(const QImage& image, const QString& what) {
    const qreal r = ratioOf(image);
    const QColor plain = image.pixelColor(image.width() - 3, 2);
    const int side = int(16 * r);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (image.pixelColor(x, y) != plain)
                QFAIL(qPrintable(QStringLiteral("%1: a mark at the window's corner, %2 at %3,%4 "
                                                "instead of %5")
                                     .arg(what, image.pixelColor(x, y).name())
                                     .arg(x)
                                     .arg(y)
                                     .arg(plain.name())));
}

} // namespace

class TestSharp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qgetenv("QT_QUICK_BACKEND") == "software", "run with the software renderer");
        loadResources();
        a11y::activate();
    }

    // Each control that takes the focus by keyboard on Home and its sheet: the picture
    // shows nothing at the window's corner.
    void focusLeavesNoMarkElsewhere_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("connect button") << "connectButton";
        QTest::newRow("menu row") << "row_support";
        QTest::newRow("round copy button") << "payCopy";
        QTest::newRow("copy menu item") << "payTextCopy";
    }
    void focusLeavesNoMarkElsewhere() {
        QFETCH(QString, control);
        Screen s(true, account(9));
        SHOW(s);
        QTRY_VERIFY(s.shows("row_support"));
        QQuickWindow* w = s.view.get();
        if (control == "payCopy" || control == "payTextCopy") {
            QVERIFY(s.tap("payButton"));
            QTRY_VERIFY(s.opened("paySheet"));
        }
        if (control == "payTextCopy") {
            s.find("payText")->forceActiveFocus(Qt::TabFocusReason);
            a11y::press(w, Qt::Key_F10, Qt::ShiftModifier);
            QTRY_VERIFY(s.opened("payTextMenu"));
            a11y::press(w, Qt::Key_Down);
        } else {
            s.find(control)->forceActiveFocus(Qt::TabFocusReason);
        }
        QTRY_VERIFY(w->activeFocusItem() && w->activeFocusItem()->isVisible());
        const QImage image = s.shot("sharp-" + scaleName() + "-focus-" + control);
        checkCornerClear(image, control);
    }

    // On the filled green "Оплатить" the ring differs from the fill and from the card.
    void focusRingStandsOutOnAFilledButton() {
        Screen s(true, account(2));
        SHOW(s);
        QTRY_VERIFY(s.shows("payButton"));
        QQuickItem* button = s.find("payButton");
        button->findChild<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(a11y::focusShown(s.view.get()));
        const QImage image = s.shot("sharp-" + scaleName() + "-focus-filled-button");
        const QRectF at = sceneRect(button);
        const qreal r = ratioOf(image);
        // The ring lies 3 px outside the button and is 2 px wide: above the button's
        // middle; the fill just inside the top edge; the card above the ring.
        const QColor ring = image.pixelColor(QPointF(at.center().x() * r, (at.top() - 2) * r).toPoint());
        const QColor fill = image.pixelColor(QPointF(at.center().x() * r, (at.top() + 6) * r).toPoint());
        const QColor card = image.pixelColor(QPointF(at.center().x() * r, (at.top() - 8) * r).toPoint());
        QVERIFY2(a11y::contrast(ring, fill) >= 3.0,
                 qPrintable(QStringLiteral("ring %1 on fill %2: %3").arg(ring.name(), fill.name())
                                .arg(a11y::contrast(ring, fill))));
        QVERIFY2(a11y::contrast(ring, card) >= 3.0,
                 qPrintable(QStringLiteral("ring %1 on card %2: %3").arg(ring.name(), card.name())
                                .arg(a11y::contrast(ring, card))));
    }

    // A toast while the last row has the focus at the bottom of the window: the bar moves
    // above it rather than covering it.
    void toastKeepsClearOfTheFocus() {
        Screen s(true, account(9));
        SHOW(s, 820, 460, 60000);
        QTRY_VERIFY(s.shows("row_logout"));
        QQuickWindow* w = s.view.get();
        s.find("row_logout")->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(300); // the list scrolls the row into view
        const QRectF row = sceneRect(s.find("row_logout"));
        QVERIFY2(row.bottom() > w->height() - 100, "the row is not at the bottom");
        s.home->toasts()->show(QStringLiteral("Ссылка скопирована — отправьте её другу"));
        QTRY_VERIFY(s.shows("toastBar"));
        s.shot("sharp-" + scaleName() + "-toast-over-focus");
        const QRectF bar = sceneRect(s.find("toastBar"));
        QVERIFY2(!bar.intersects(sceneRect(w->activeFocusItem())),
                 qPrintable(QStringLiteral("the toast %1..%2 covers the focused row %3..%4")
                                .arg(bar.top()).arg(bar.bottom()).arg(row.top()).arg(row.bottom())));
        QVERIFY(bar.top() >= 0);
    }
};

QTEST_MAIN(TestSharp)
#include "test_sharp.moc"
