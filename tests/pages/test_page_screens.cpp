// The secondary screens in a real window on the offscreen platform, each with its
// controller against the in-process HTTPS service: what they show in each state, that taps
// reach the controller, that busy buttons refuse presses, the code and add dialogs, and
// that leaving a screen stops its controller. Every state is saved as a picture under
// pages-shots/ in the build folder, to be looked at.
#include "access.h"
#include "await.h"
#include "base/launcher.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/line_height.h"
#include "pages/log_state.h"
#include "pages/pages_module.h"
#include "pages_fixture.h"
#include "ui/ui_module.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

using namespace pagestest;

namespace {

// Toasts stay long enough to be in the pictures.
PageTiming onScreen() {
    PageTiming t = quick();
    t.toastMs = 800;
    return t;
}

const char* rootQml = R"qml(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 460; height: 820; visible: true
    Material.theme: Material.Light
    Material.primary: "#23854F"
    Material.accent: "#23854F"
    Material.foreground: "#1B2430"
    Material.background: "#F4F6F5"
    color: "#F4F6F5"
    property alias stack: stack
    StackView { id: stack; anchors.fill: parent; initialItem: Item {} }
    function open(url, controller) { return stack.push(url, {controller: controller}) }
    function home() { stack.pop(null, StackView.Immediate) }
}
)qml";

int colourCount(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

QObject* findIn(QObject* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems())
            if (QObject* hit = findIn(child, name))
                return hit;
    for (QObject* child : root->children())
        if (QObject* hit = findIn(child, name))
            return hit;
    return nullptr;
}

} // namespace

class TestPageScreens : public QObject {
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    // Pushes a page with its controller and waits for it to settle.
    QQuickItem* open(const char* page, QObject* controller) {
        QVariant pushed;
        QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, pushed),
                                  Q_ARG(QVariant, QString("qrc:/qt/qml/Tamrik/Pages/") + page),
                                  Q_ARG(QVariant, QVariant::fromValue(controller)));
        auto* item = pushed.value<QQuickItem*>();
        if (item)
            QTest::qWait(400); // the push transition
        return item;
    }
    template <class T = QQuickItem> T* find(const QString& name) {
        return qobject_cast<T*>(findIn(window->contentItem(), name));
    }
    void click(QQuickItem* item) {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void click(const QString& name) {
        auto* item = find(name);
        QVERIFY2(item, qPrintable("no item " + name));
        click(item);
    }
    // Types text into the focused field, one key event per character.
    void type(const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QGuiApplication::sendEvent(window.get(), &press);
            QGuiApplication::sendEvent(window.get(), &release);
        }
    }
    // Waits for the window to draw, saves what it shows and checks it is not blank.
    void shoot(const QString& name) {
        QTest::qWait(300);
        const QImage image = window->grabWindow();
        QVERIFY2(!image.isNull() && colourCount(image) >= 8, qPrintable("blank picture: " + name));
        const QString dir = QStringLiteral(TAMRIK_PAGES_SHOTS);
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + '/' + name + ".png"));
    }
    // The texts shown by the visible text items of the window.
    QStringList shownTexts() {
        QStringList out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            const QVariant text = item->property("text");
            if (text.isValid() && !text.toString().isEmpty() &&
                (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")))
                out << text.toString();
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return out;
    }

private slots:
    void initTestCase() {
        a11y::activate();
        QQuickStyle::setStyle("Material");
        initPagesModule();
        engine.addImportPath(qmlImportPath);
        QQmlComponent component(&engine);
        component.setData(rootQml, QUrl("qrc:/test-root.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        QMetaObject::invokeMethod(window.get(), "home");
        window->resize(460, 820);
        QTest::qWait(100);
    }
    // How many screens the stack holds (1: only the stand-in for Home).
    int depth() {
        return window->property("stack").value<QObject*>()->property("depth").toInt();
    }
    void cleanupTestCase() { window.reset(); }

    void devicesListCodeDialogAndBusyButtons() {
        HttpsService svc;
        Reply slow = Reply::json(200, R"({"ok":true,"code":"48213907"})");
        slow.delayMs = 700;
        svc.server.on("POST", "/app/devcode/tok", slow);
        auto* state = new DevicesState(
            svc.client(), svc.access(), Info(Json::parse(R"({"ok":true,"cisco":true,"extra_price":150,"logins":[
                {"name":"Ноутбук","login":"L1","current":true},
                {"name":"Телефон мамы","login":"L2"},
                {"name":"<b>Планшет</b>","login":"L3"}]})")),
            quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("DevicesPage.qml", state));
        const QStringList texts = shownTexts();
        for (const char* t :
             {"Устройства", "Ноутбук · это устройство", "Телефон мамы", "<b>Планшет</b>",
              "Код для входа", "Cisco", "Добавить устройство (+150 ₽/мес)"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QVERIFY(find("ciscoHint")->isVisible());
        QVERIFY(find("add")->isEnabled());
        shoot("devices-list");

        click("code1");
        QTRY_VERIFY(state->busy());
        for (const char* name : {"code0", "code1", "code2", "cisco0", "add"})
            QVERIFY2(!find(name)->isEnabled(), name);
        shoot("devices-busy");
        click("code0"); // refused while busy

        QTRY_VERIFY(!state->busy());
        QCOMPARE(svc.texts("/app/devcode/tok", "login"), QStringList{"L2"});
        auto* dialog = find<QObject>("codeDialog");
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), QString("Телефон мамы"));
        QCOMPARE(find("code")->property("text").toString(), QString("4821 3907"));
        QVERIFY(find("code0")->isEnabled());
        shoot("devices-code");

        QGuiApplication::clipboard()->setText("");
        click("copy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("48213907"));
        QTest::qWait(100);
        QVERIFY(dialog->property("visible").toBool()); // copying leaves it open
        click("done");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void addDeviceFlow() {
        HttpsService svc;
        svc.server.on("POST", "/app/device/tok",
                      Reply::json(200, R"({"ok":true,"code":"77001234"})"));
        svc.server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"extra_price":150,"logins":[
                          {"name":"Ноутбук","login":"L1","current":true},
                          {"name":"Ноутбук мамы","login":"L2"}]})"));
        auto* state = new DevicesState(svc.client(), svc.access(),
                                       Info(Json::parse(R"({"ok":true,"extra_price":150,"logins":[
                {"name":"Ноутбук","login":"L1","current":true}]})")),
                                       quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("DevicesPage.qml", state));
        QVERIFY(!find("ciscoHint")->isVisible());
        QVERIFY(!find("cisco0")->isVisible());
        QPointer<QQuickItem> firstCard = find("code0");

        click("add");
        auto* dialog = find<QObject>("addDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto* name = find("name");
        QTRY_VERIFY(name->hasActiveFocus());
        QCOMPARE(find("price")->property("text").toString(),
                 QString("+150 ₽ в месяц, срок общий."));
        type("  Ноутбук мамы ");
        QCOMPARE(name->property("text").toString(), QString("  Ноутбук мамы "));
        shoot("devices-add");

        click("confirm");
        QTRY_COMPARE(svc.texts("/app/device/tok", "name"), QStringList{"Ноутбук мамы"});
        auto* code = find<QObject>("codeDialog");
        QTRY_VERIFY(code->property("visible").toBool());
        QCOMPARE(code->property("title").toString(), QString("Устройство добавлено"));
        QCOMPARE(find("code")->property("text").toString(), QString("7700 1234"));
        QTRY_VERIFY(shownTexts().contains("Ноутбук мамы"));
        // The reload added a card; the one already there is the same, not made again.
        QVERIFY(firstCard);
        QCOMPARE(find("code0"), firstCard.data());
        QVERIFY(find("code1"));
        shoot("devices-added");
        click("done");
        QTRY_VERIFY(!code->property("visible").toBool());

        // Cancelling adds nothing.
        click("add");
        QTRY_VERIFY(dialog->property("opened").toBool());
        click("cancel");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTest::qWait(100);
        QCOMPARE(svc.to("/app/device/tok").size(), 1);
    }

    void chatBothWaysAndLeaving() {
        // Declared before the service, so a request answered while it shuts down finds it.
        QStringList said{"Здравствуйте! Не открываются сайты после обновления, хотя кнопка "
                         "показывает «Интернет защищён»."};
        HttpsService svc;
        svc.server.setHandler([&](const tamrik::test::Request& r) {
            if (r.method == "POST") {
                said << QString::fromStdString(Json::parse(r.body.constData())["text"]);
                return Reply::json(200, R"({"ok":true})");
            }
            Json messages = Json::array();
            messages.push_back({{"from", "me"}, {"text", said[0].toStdString()}});
            messages.push_back({{"from", "support"},
                                {"text", "Добрый день! Нажмите кнопку ещё раз, пожалуйста."}});
            messages.push_back({{"text", "<i>Без отправителя</i>"}});
            for (int i = 1; i < said.size(); ++i)
                messages.push_back({{"from", "me"}, {"text", said[i].toStdString()}});
            return Reply::json(
                200, QByteArray::fromStdString(Json{{"ok", true}, {"messages", messages}}.dump()));
        });
        auto* state = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QPointer<ChatState> alive(state);
        QVERIFY(open("ChatPage.qml", state));
        // The page keeps its controller: a collection while it is shown frees nothing.
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        QTRY_VERIFY(!state->empty());
        QVERIFY(!find("emptyHint")->isVisible());
        QTRY_VERIFY(shownTexts().contains("<i>Без отправителя</i>"));
        auto* doc = find("bubbleText")->property("textDocument").value<QQuickTextDocument*>();
        QVERIFY(doc);
        QCOMPARE(LineHeight::heightOf(doc->textDocument()), 135.0);
        shoot("chat-messages");

        click("input");
        // The hint shows in the empty field, focused too, and goes with the first letter.
        QVERIFY(find("hint")->isVisible());
        QCOMPARE(find("hint")->property("text").toString(), QString("Сообщение"));
        type("Помогло");
        QVERIFY(!find("hint")->isVisible());
        QTest::keyClick(window.get(), Qt::Key_Return); // a line break, not a send
        type("спасибо");
        QCOMPARE(state->input(), QString("Помогло\nспасибо"));
        QCOMPARE(svc.texts("/app/chat/tok"), QStringList{});
        shoot("chat-typing");
        click("send");
        QTRY_COMPARE(svc.texts("/app/chat/tok"), QStringList{"Помогло\nспасибо"});
        QTRY_COMPARE(find("input")->property("text").toString(), QString());
        QVERIFY(find("hint")->isVisible());
        QTRY_VERIFY(shownTexts().contains("Помогло\nспасибо"));
        shoot("chat-sent");

        // The field grows with its lines up to four, then scrolls.
        auto* field = find("inputScroll");
        const qreal oneLine = field->height();
        click("input");
        auto lines = [&](int n) {
            for (int i = 0; i < n; ++i) {
                QTest::keyClick(window.get(), Qt::Key_Return);
                type("ещё строка");
            }
        };
        // Each line's growth is waited for: the field is laid out a frame later, and on
        // a busy machine later still. Four lines measured are the height it keeps.
        auto grown = [&](qreal before) {
            lines(1);
            return QTest::qWaitFor([&] { return field->height() > before + 10; }, 5000)
                       ? field->height() : before;
        };
        const qreal two = grown(oneLine), three = grown(two), four = grown(three);
        QVERIFY2(oneLine < two && two < three && three < four,
                 qPrintable(QString("%1 %2 %3 %4").arg(oneLine).arg(two).arg(three).arg(four)));
        const qreal line = four - three;
        lines(3);
        QTest::qWait(200);
        QVERIFY2(qAbs(field->height() - four) < 2,
                 qPrintable(QString("%1, four lines %2").arg(field->height()).arg(four)));
        QVERIFY(find("input")->height() > field->height() + 2 * line);
        state->setInput("");

        click("back");
        QTest::qWait(500);
        QVERIFY(alive);             // the engine frees it later,
        QVERIFY(!alive->shown());   // but the screen is gone:
        QVERIFY(!alive->polling()); // no more polls
    }

    // A poll that brings a new message while the user is at the newest one shows it at once,
    // lowest, and keeps every bubble already there; while the user reads further up, the
    // view stays where it is.
    void chatFollowsNewMessagesAtTheBottom() {
        QStringList said; // before the service, so a request answered while it shuts down finds it
        for (int i = 1; i <= 30; ++i)
            said << QString("Сообщение %1").arg(i);
        HttpsService svc;
        svc.server.setHandler([&](const tamrik::test::Request&) {
            Json messages = Json::array();
            for (int i = 0; i < said.size(); ++i)
                messages.push_back(
                    {{"from", i % 2 ? "me" : "support"}, {"text", said[i].toStdString()}});
            return Reply::json(
                200, QByteArray::fromStdString(Json{{"ok", true}, {"messages", messages}}.dump()));
        });
        auto* state = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("ChatPage.qml", state));
        auto* list = find("messages");
        // Whether the bubble with this text lies wholly inside the message area.
        auto inView = [&](const QString& text) {
            const QRectF area = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            std::function<QQuickItem*(QQuickItem*)> look = [&](QQuickItem* item) -> QQuickItem* {
                if (item->objectName() == "bubbleText" && item->property("text") == text)
                    return item;
                for (QQuickItem* child : item->childItems())
                    if (QQuickItem* hit = look(child))
                        return hit;
                return nullptr;
            };
            QQuickItem* bubble = look(list);
            return bubble && bubble->isVisible() &&
                   area.contains(
                       bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height())));
        };
        QTRY_COMPARE(state->messages()->rowCount(), 30);
        QTRY_VERIFY(inView("Сообщение 30"));
        QVERIFY(!inView("Сообщение 1"));
        QPointer<QQuickItem> before = find("bubbleText"); // some bubble on screen

        said << "Новый ответ";
        QTRY_COMPARE(state->messages()->rowCount(), 31);
        QTRY_VERIFY(inView("Новый ответ"));
        QVERIFY(inView("Сообщение 30"));
        QVERIFY(before); // the bubbles already shown stay, none is made again
        shoot("chat-new-message");

        // The user scrolls up to the older messages; a new one does not pull the view down.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 25),
                                  Q_ARG(int, 0 /* ListView.Beginning */));
        QTRY_VERIFY(inView("Сообщение 6"));
        QVERIFY(!inView("Новый ответ"));
        said << "Ещё ответ";
        QTRY_COMPARE(state->messages()->rowCount(), 32);
        QTest::qWait(300);
        QVERIFY(inView("Сообщение 6"));
        QVERIFY(!inView("Ещё ответ"));
    }

    void emptyChat() {
        HttpsService svc;
        svc.server.on("GET", "/app/chat/tok", Reply::json(200, R"({"ok":true,"messages":[]})"));
        auto* state = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("ChatPage.qml", state));
        QVERIFY(svc.server.waitForRequests(1));
        QTRY_VERIFY(find("emptyHint")->isVisible());
        QCOMPARE(find("emptyHint")->property("text").toString(),
                 QString("Напишите вопрос — ответим здесь же."));
        shoot("chat-empty");
    }

    void logLinesAndSend() {
        HttpsService svc;
        svc.server.on("POST", "/app/chat/tok", Reply::json(200, R"({"ok":true})"));
        LogCore core;
        QStringList lines;
        for (int i = 0; i < 70; ++i)
            lines << QString("2026/12/20 05:%1:07 [Info] [%2] proxy/http: request to Method "
                             "[CONNECT] Host [example.org:443]")
                         .arg(i % 60, 2, 10, QChar('0'))
                         .arg(1000 + i);
        lines << "2026/12/20 06:10:07 [Warning] WARN dns: failed to lookup example.net";
        for (int i = 0; i < 12; ++i)
            lines << QString("2026/12/20 06:10:%1 [Warning] WARN dns: cache "
                             "%2/.cache/tamrik/dns.log: request "
                             "https://news.example.net/world/2026/12/story-%1.html?utm=x failed")
                         .arg(10 + i)
                         .arg(QDir::homePath());
        lines << "2026/12/20 06:10:09 [Error] app/proxyman/outbound: ERROR failed to dial <b>x</b>";
        core.text = lines.join('\n') + '\n';
        auto* state = new LogState(svc.client(), svc.access(), core, onScreen());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("LogPage.qml", state));
        QTRY_COMPARE(state->text(), core.text);
        auto* log = find("log");
        QTRY_VERIFY(log->property("contentY").toReal() > 0); // opened at the end
        shoot("log-lines");

        // What would go shows first, selectable and scrolling, and goes only on "Отправить".
        click("sendLog");
        auto* preview = find<QObject>("previewDialog");
        QTRY_VERIFY(preview && preview->property("opened").toBool());
        QCOMPARE(find("previewText")->property("text").toString(), state->preview());
        QVERIFY(!state->preview().contains(QDir::homePath() + "/.cache"));
        QVERIFY(state->preview().contains("~/.cache/tamrik/dns.log"));
        QVERIFY(state->preview().contains("https://news.example.net failed"));
        QVERIFY(find("previewText")->property("selectByMouse").toBool());
        shoot("log-preview");
        click("previewCancel");
        QTRY_VERIFY(!preview->property("visible").toBool());
        QTest::qWait(100);
        QCOMPARE(svc.texts("/app/chat/tok").size(), 0);

        click("sendLog");
        QTRY_VERIFY(preview->property("opened").toBool());
        click("previewSend");
        QTRY_COMPARE(svc.texts("/app/chat/tok").size(), 1);
        QCOMPARE(svc.texts("/app/chat/tok")[0], state->preview());
        QVERIFY(svc.texts("/app/chat/tok")[0].endsWith("failed to dial <b>x</b>"));
        QTRY_VERIFY(shownTexts().contains("Отправлено в поддержку"));
        shoot("log-sent");

        QGuiApplication::clipboard()->setText("");
        click("copy");
        QCOMPARE(QGuiApplication::clipboard()->text(), core.text);

        core.text.clear();
        click("refresh");
        QTRY_VERIFY(state->empty());
        QTRY_VERIFY(shownTexts().contains("Журнал пуст. Включите подключение и откройте снова."));
        QTRY_VERIFY(state->toasts()->text().isEmpty()); // the earlier toasts run out
        click("sendLog");
        QTRY_VERIFY(shownTexts().contains("Журнал пуст — включите подключение и повторите"));
        shoot("log-empty");
        QCOMPARE(svc.texts("/app/chat/tok").size(), 1);
    }

    // The devices screen by keyboard alone: Tab walks back, the buttons (each named with its
    // device) and the add button with a visible ring; Enter asks for a code, whose dialog
    // opens on the code, and Escape closes it with the focus back on the button; Enter in
    // the add dialog's field adds, and the new device's code dialog gives the focus back to
    // the add button; Escape on the screen goes back.
    void devicesByKeyboard() {
        HttpsService svc;
        svc.server.on("POST", "/app/devcode/tok",
                      Reply::json(200, R"({"ok":true,"code":"48213907"})"));
        svc.server.on("POST", "/app/device/tok",
                      Reply::json(200, R"({"ok":true,"code":"77001234"})"));
        auto* state = new DevicesState(
            svc.client(), svc.access(), Info(Json::parse(R"({"ok":true,"cisco":true,"extra_price":150,"logins":[
                {"name":"Ноутбук","login":"L1","current":true},
                {"name":"Телефон мамы","login":"L2"}]})")),
            quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("DevicesPage.qml", state));
        QQuickWindow* w = window.get();
        a11y::checkNames(window->contentItem());
        const QStringList order{"Назад", "Код для входа — Ноутбук · это устройство",
                                "Cisco — Ноутбук · это устройство",
                                "Код для входа — Телефон мамы", "Cisco — Телефон мамы",
                                "Добавить устройство (+150 ₽/мес)"};
        QCOMPARE(a11y::tabNames(w, order.size()), order);
        QVERIFY(a11y::focusShown(w));
        shoot("focus-devices-add");
        QCOMPARE(a11y::tabNames(w, 3, true), (QStringList{order[4], order[3], order[2]}));

        a11y::backTab(w); // the first card's "Код для входа"
        a11y::press(w, Qt::Key_Return);
        auto* code = find<QObject>("codeDialog");
        QTRY_VERIFY(code->property("opened").toBool());
        QCOMPARE(svc.texts("/app/devcode/tok", "login"), QStringList{"L1"});
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), QString("4821 3907"));
        QCOMPARE(a11y::tabNames(w, 2), (QStringList{"Скопировать", "Готово"}));
        shoot("focus-code-dialog");
        a11y::press(w, Qt::Key_Escape);
        QTRY_VERIFY(!code->property("visible").toBool());
        QCOMPARE(depth(), 2); // Escape closed the dialog, not the screen
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), order[1]);
        QVERIFY(a11y::focusShown(w));

        find("add")->findChild<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
        a11y::press(w, Qt::Key_Space);
        auto* add = find<QObject>("addDialog");
        QTRY_VERIFY(add->property("opened").toBool());
        QTRY_VERIFY(find("name")->hasActiveFocus());
        QCOMPARE(a11y::name(find("name")), QString("Новое устройство"));
        type("Планшет");
        a11y::press(w, Qt::Key_Return);
        QTRY_COMPARE(svc.texts("/app/device/tok", "name"), QStringList{"Планшет"});
        QTRY_VERIFY(code->property("opened").toBool());
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), QString("7700 1234"));
        a11y::press(w, Qt::Key_Escape);
        QTRY_VERIFY(!code->property("visible").toBool());
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), order.last());
        QVERIFY(a11y::focusShown(w));

        a11y::press(w, Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
    }

    // The log screen by keyboard: back, refresh, copy, the log itself and send in order,
    // each with a name; on the log the keys scroll it; F5 reloads it; Backspace outside a
    // text field goes back.
    void logByKeyboard() {
        HttpsService svc;
        svc.server.on("POST", "/app/chat/tok", Reply::json(200, R"({"ok":true})"));
        LogCore core;
        core.text = "2026/12/20 06:10:09 [Error] ERROR failed to dial\n";
        auto* state = new LogState(svc.client(), svc.access(), core, quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("LogPage.qml", state));
        QQuickWindow* w = window.get();
        a11y::checkNames(window->contentItem(), {core.text});
        QCOMPARE(a11y::tabNames(w, 5), (QStringList{"Назад", "Обновить", "Скопировать журнал",
                                                     core.text, "Отправить в поддержку"}));
        // The preview takes the keyboard: its text and both buttons by Tab; Escape sends
        // nothing and gives the focus back; "Отправить" by keyboard sends.
        a11y::press(w, Qt::Key_Return);
        auto* preview = find<QObject>("previewDialog");
        QTRY_VERIFY(preview->property("opened").toBool());
        a11y::press(w, Qt::Key_Escape);
        QTRY_VERIFY(!preview->property("visible").toBool());
        QCOMPARE(a11y::name(w->activeFocusItem()), QString("Отправить в поддержку"));
        a11y::press(w, Qt::Key_Return);
        QTRY_VERIFY(preview->property("opened").toBool());
        const QStringList inPreview = a11y::tabNames(w, 3);
        QVERIFY2(inPreview.contains(state->preview()) && inPreview.contains("Отмена") &&
                     inPreview.contains("Отправить"),
                 qPrintable(inPreview.join(" | ")));
        for (int i = 0; i < 3 && a11y::name(w->activeFocusItem()) != "Отправить"; ++i)
            a11y::tab(w);
        a11y::press(w, Qt::Key_Return);
        QTRY_COMPARE(svc.texts("/app/chat/tok").size(), 1);
        QTRY_VERIFY(!preview->property("visible").toBool());
        QCOMPARE(a11y::tabNames(w, 3, true),
                 (QStringList{core.text, "Скопировать журнал", "Обновить"}));
        QGuiApplication::clipboard()->setText("");
        QTest::qWait(100);
        a11y::tab(w);
        a11y::press(w, Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), core.text);

        // F5 loads the log again; a long one opens at its end, and on the focused log the
        // keys scroll it.
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("2026/12/20 06:10:%1 [Info] line %2").arg(i % 60).arg(i);
        core.text = lines.join('\n');
        a11y::press(w, Qt::Key_F5);
        QTRY_COMPARE(find("logText")->property("text").toString(), core.text);
        auto* log = find("log");
        const auto y = [&] { return log->property("contentY").toReal(); };
        const qreal bottom = log->property("contentHeight").toReal() - log->height();
        QTRY_COMPARE(y(), bottom);
        a11y::tab(w);
        QCOMPARE(a11y::name(w->activeFocusItem()), core.text);
        // Its ring shows (the text is taller than the window, so only the ring is checked).
        QVERIFY(w->activeFocusItem()->property("visualFocus").toBool());
        a11y::press(w, Qt::Key_PageUp);
        QVERIFY2(y() < bottom - log->height() / 2, qPrintable(QString::number(y())));
        const qreal paged = y();
        a11y::press(w, Qt::Key_Up);
        QVERIFY(y() < paged);
        a11y::press(w, Qt::Key_Home);
        QCOMPARE(y(), 0.0);
        a11y::press(w, Qt::Key_Down);
        QVERIFY(y() > 0);
        a11y::press(w, Qt::Key_End);
        QCOMPARE(y(), bottom);
        a11y::tab(w);
        a11y::press(w, Qt::Key_Backspace);
        QTRY_COMPARE(depth(), 1);
    }

    // The chat by keyboard: back, the message field and send; in the field Backspace
    // deletes a letter rather than leaving; Alt+Left goes back.
    void chatByKeyboard() {
        HttpsService svc;
        svc.server.on("GET", "/app/chat/tok", Reply::json(200, R"({"ok":true,"messages":[]})"));
        svc.server.on("POST", "/app/chat/tok", Reply::json(200, R"({"ok":true})"));
        auto* state = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("ChatPage.qml", state));
        QQuickWindow* w = window.get();
        a11y::checkNames(window->contentItem());
        QCOMPARE(a11y::tabNames(w, 2), (QStringList{"Назад", "Сообщение"}));
        type("Привет!");
        a11y::press(w, Qt::Key_Backspace);
        QCOMPARE(state->input(), QString("Привет"));
        QCOMPARE(depth(), 2);
        QCOMPARE(a11y::tabNames(w, 1), QStringList{"Отправить"});
        QVERIFY(a11y::focusShown(w));
        shoot("focus-chat-send");
        a11y::press(w, Qt::Key_Space);
        QTRY_COMPARE(svc.texts("/app/chat/tok"), QStringList{"Привет"});
        a11y::press(w, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(depth(), 1);
    }

    // A support message with an address shows it under the text as a link of its own:
    // Tab reaches it, it is named for a screen reader, and Enter hands exactly that
    // address to the browser through the one hand-over; a bubble says who wrote it.
    void chatLinkOpensInTheBrowser() {
        HttpsService svc;
        svc.server.on("GET", "/app/chat/tok",
                      Reply::json(200, "{\"ok\":true,\"messages\":[{\"from\":\"support\","
                                       "\"text\":\"Настройка: https://tamrik.example/help/linux.\"}]}"));
        QList<QUrl> opened;
        tamrik::setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        auto* state = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("ChatPage.qml", state));
        QTRY_VERIFY(!state->empty());
        QQuickWindow* w = window.get();
        QCOMPARE(a11y::tabNames(w, 3),
                 (QStringList{"Назад", "Поддержка: Настройка: https://tamrik.example/help/linux.",
                              "Открыть ссылку: https://tamrik.example/help/linux"}));
        QVERIFY(a11y::focusShown(w));
        shoot("focus-chat-link");
        a11y::press(w, Qt::Key_Return);
        QCOMPARE(opened, QList<QUrl>{QUrl("https://tamrik.example/help/linux")});
        tamrik::setUrlOpener({});
    }

    // Selected text stands out in both kinds of bubble, in the log and in the code; the
    // log sent to support shows its 🛠 in colour in the chat.
    void selectionAndEmoji() {
        HttpsService svc;
        svc.server.on("GET", "/app/chat/tok",
                      Reply::json(200, R"({"ok":true,"messages":[
            {"from":"me","text":"🛠 Журнал подключения:\n[Error] ERROR failed to dial"},
            {"from":"support","text":"Спасибо, посмотрим журнал и ответим здесь."}]})"));
        auto* chat = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(chat, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("ChatPage.qml", chat));
        QTRY_VERIFY(!chat->empty());
        QTest::qWait(300);
        QList<QQuickItem*> bubbles;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == "bubbleText")
                bubbles << item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        QCOMPARE(bubbles.size(), 2);
        QQuickItem* mine = bubbles[0]->property("text").toString().startsWith("🛠") ? bubbles[0]
                                                                                      : bubbles[1];
        const QImage image = window->grabWindow();
        const QRect part =
            mine->mapRectToScene(QRectF(0, 0, mine->width(), mine->height())).toAlignedRect();
        QVERIFY2(a11y::colourfulPixels(image, part) >= 12, "the 🛠 is not drawn in colour");
        for (QQuickItem* bubble : bubbles)
            a11y::checkSelection(window.get(), bubble);
        shoot("selection-chat");
        QMetaObject::invokeMethod(window.get(), "home");
        QTest::qWait(100);

        LogCore core;
        core.text = "2026/12/20 06:10:09 [Error] app/proxyman/outbound: ERROR failed to dial\n";
        auto* log = new LogState(svc.client(), svc.access(), core, quick());
        QQmlEngine::setObjectOwnership(log, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("LogPage.qml", log));
        QTRY_COMPARE(log->text(), core.text);
        a11y::checkSelection(window.get(), find("logText"));
        shoot("selection-log");
        QMetaObject::invokeMethod(window.get(), "home");
        QTest::qWait(100);

        svc.server.on("POST", "/app/devcode/tok",
                      Reply::json(200, R"({"ok":true,"code":"48213907"})"));
        auto* devices = new DevicesState(
            svc.client(), svc.access(),
            Info(Json::parse(R"({"ok":true,"logins":[{"name":"Ноутбук","login":"L1"}]})")),
            quick());
        QQmlEngine::setObjectOwnership(devices, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("DevicesPage.qml", devices));
        click("code0");
        QTRY_VERIFY(find<QObject>("codeDialog")->property("opened").toBool());
        a11y::checkSelection(window.get(), find("code"));
        shoot("selection-code");
    }

    // The log breaks its lines between words where a line has room for them.
    void logWrapsAtWords() {
        HttpsService svc;
        LogCore core;
        core.text = "2026/12/20 05:41:07 [Info] [1042] proxy/http: request to Method [CONNECT] "
                    "Host [example.org:443] with user agent Mozilla compatible client and a long "
                    "tail of words that needs several lines\n";
        auto* state = new LogState(svc.client(), svc.access(), core, quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("LogPage.qml", state));
        QTRY_COMPARE(state->text(), core.text);
        QTest::qWait(100);
        auto* doc = find("logText")->property("textDocument").value<QQuickTextDocument*>();
        QVERIFY(doc);
        const QTextBlock block = doc->textDocument()->firstBlock();
        const QString text = block.text();
        QTextLayout* layout = block.layout();
        QVERIFY(layout->lineCount() >= 2);
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            QVERIFY2(text.at(end - 1).isSpace() || text.at(end).isSpace(),
                     qPrintable("a word cut at line " + QString::number(i) + ": " +
                                text.mid(line.textStart(), line.textLength())));
        }
        shoot("log-wrapped");
    }

    // In a wide window the devices screen keeps Home's column: 20 px margin, at most
    // 480 px wide, centred.
    void devicesColumnIsCentred_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("columnWidth");
        QTest::newRow("narrow") << 460 << 20.0 << 420.0;
        QTest::newRow("wide") << 900 << 210.0 << 480.0;
    }
    void devicesColumnIsCentred() {
        QFETCH(int, width);
        QFETCH(qreal, x);
        QFETCH(qreal, columnWidth);
        HttpsService svc;
        window->resize(width, 820);
        auto* state = new DevicesState(
            svc.client(), svc.access(),
            Info(Json::parse(R"({"ok":true,"logins":[{"name":"Ноутбук","login":"L1"}]})")),
            quick());
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("DevicesPage.qml", state));
        QQuickItem* column = find("devicesColumn");
        QTRY_COMPARE(column->mapToScene(QPointF()).x(), x);
        QCOMPARE(column->width(), columnWidth);
        if (width > 460)
            shoot("devices-wide");
    }

    // At the smallest window the app allows (360 x 560) nothing is cut on the secondary
    // screens and their dialogs.
    void smallestWindow() {
        HttpsService svc;
        svc.server.on("POST", "/app/devcode/tok",
                      Reply::json(200, R"({"ok":true,"code":"48213907"})"));
        svc.server.on("GET", "/app/chat/tok", Reply::json(200, R"({"ok":true,"messages":[
            {"from":"me","text":"Здравствуйте! Не открываются сайты после обновления."},
            {"from":"support","text":"Добрый день! Нажмите кнопку ещё раз, пожалуйста."}]})"));
        window->resize(360, 560);
        auto* devices = new DevicesState(
            svc.client(), svc.access(), Info(Json::parse(R"({"ok":true,"cisco":true,"extra_price":150,"logins":[
                {"name":"Ноутбук","login":"L1","current":true}]})")),
            quick());
        QQmlEngine::setObjectOwnership(devices, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("DevicesPage.qml", devices));
        a11y::checkNotClipped(window.get());
        shoot("smallest-devices");
        click("code0");
        QTRY_VERIFY(find<QObject>("codeDialog")->property("opened").toBool());
        a11y::checkNotClipped(window.get());
        shoot("smallest-code");
        QMetaObject::invokeMethod(find<QObject>("codeDialog"), "close");
        QTRY_VERIFY(!find<QObject>("codeDialog")->property("visible").toBool());
        click("add");
        QTRY_VERIFY(find<QObject>("addDialog")->property("opened").toBool());
        a11y::checkNotClipped(window.get());
        QMetaObject::invokeMethod(find<QObject>("addDialog"), "close");
        QMetaObject::invokeMethod(window.get(), "home");
        QTest::qWait(100);

        auto* chat = new ChatState(svc.client(), svc.access(), quick());
        QQmlEngine::setObjectOwnership(chat, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("ChatPage.qml", chat));
        QTRY_VERIFY(!chat->empty());
        QTest::qWait(200);
        a11y::checkNotClipped(window.get());
        shoot("smallest-chat");
        QMetaObject::invokeMethod(window.get(), "home");
        QTest::qWait(100);

        LogCore core;
        core.text = "2026/12/20 06:10:09 [Error] app/proxyman/outbound: ERROR failed to dial\n";
        auto* log = new LogState(svc.client(), svc.access(), core, quick());
        QQmlEngine::setObjectOwnership(log, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("LogPage.qml", log));
        QTRY_COMPARE(log->text(), core.text);
        a11y::checkNotClipped(window.get());
        shoot("smallest-log");
    }

    // The log's toast sits above the send button, never over it; a click on the toast
    // dismisses it and sends nothing; the button then sends again.
    void toastKeepsClearOfTheButtons() {
        HttpsService svc;
        svc.server.on("POST", "/app/chat/tok", Reply::json(200, R"({"ok":true})"));
        LogCore core;
        core.text = "2026/12/20 06:10:09 [Error] ERROR failed to dial\n";
        PageTiming timing = quick();
        timing.toastMs = 60000;
        auto* state = new LogState(svc.client(), svc.access(), core, timing);
        QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
        QVERIFY(open("LogPage.qml", state));
        const auto sendLog = [this] {
            click("sendLog");
            QTRY_VERIFY(find<QObject>("previewDialog")->property("opened").toBool());
            click("previewSend");
        };
        sendLog();
        QTRY_COMPARE(state->toasts()->text(), QString("Отправлено в поддержку"));
        auto* bar = find("toastBar");
        auto* send = find("sendLog");
        const QRectF barAt = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const QRectF sendAt = send->mapRectToScene(QRectF(0, 0, send->width(), send->height()));
        QVERIFY2(!barAt.intersects(sendAt), "the toast covers the send button");
        shoot("toast-above-button");
        click(bar);
        QTRY_COMPARE(state->toasts()->text(), QString());
        QTest::qWait(200);
        QCOMPARE(svc.texts("/app/chat/tok").size(), 1);
        sendLog();
        QTRY_COMPARE(svc.texts("/app/chat/tok").size(), 2);
    }
};

QTEST_MAIN(TestPageScreens)
#include "test_page_screens.moc"
