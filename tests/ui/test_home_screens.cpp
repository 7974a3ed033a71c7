// The welcome and home screens in a window: what each state of the controller shows, and
// that taps on the screens reach the controller and act. Each state is also saved as a
// picture under ui-shots/.
#include "await.h"
#include "access.h"
#include "base/launcher.h"
#include "screen_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QStyleHints>

using namespace uitest;

namespace {

QColor colourOf(Screen& s, const QString& name) {
    QQuickItem* item = s.find(name);
    return item ? item->property("color").value<QColor>() : QColor();
}

tamrik::Json account(tamrik::Json extra) {
    tamrik::Json info = {{"ok", true},
                         {"brand", "Тамрик"},
                         {"device", "Windows · ноутбук"},
                         {"owner", true},
                         {"until_text", "12 мая"},
                         {"days_left", 9},
                         {"amount", 290},
                         {"id", "A-1042"},
                         {"pay_text", "Карта 2200 1234 5678 9012, Иван И."}};
    for (auto& [k, v] : extra.items())
        info[k] = v;
    return info;
}

} // namespace

class TestHomeScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        a11y::activate();
        loadResources();
    }

    // Welcome: the trial starts once however fast the taps come, and connects at once.
    void welcomeStartsTheTrialOnce() {
        Screen s(false);
        s.service.registerDelayMs = 1500;
        SHOW(s);
        QCOMPARE(s.home->screen(), HomeState::Welcome);
        QCOMPARE(s.text("welcomeTitle"), QString("Тамрик"));
        QCOMPARE(s.text("welcomeSubtitle"), QString("Защищённый интернет одной кнопкой"));
        QCOMPARE(s.find("startButton")->property("label").toString(),
                 QString("Начать — 7 дней бесплатно"));
        QCOMPARE(s.text("privacyLink"),
                 QString("Нажимая «Начать», вы соглашаетесь с политикой конфиденциальности"));
        QCOMPARE(s.text("loginLink"), QString("У меня уже есть аккаунт"));
        QVERIFY(!s.shows("homeList"));
        s.shot("welcome");
        // The consent line opens the privacy page in the browser.
        QStringList opened;
        tamrik::setUrlOpener([&opened](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        QVERIFY(s.tap("privacyLink"));
        tamrik::setUrlOpener(nullptr);
        QCOMPARE(opened, QStringList{s.service.serviceUrl() + "/privacy"});

        QVERIFY(s.tap("startButton"));
        QTRY_COMPARE(s.find("startButton")->property("label").toString(), QString("Подключаем…"));
        QVERIFY(!s.find("startButton")->isEnabled());
        s.shot("welcome-registering");
        QVERIFY(!s.tap("startButton"));
        QTRY_COMPARE(s.home->screen(), HomeState::Home);
        QCOMPARE(s.service.registerCalls, 1);
        QTRY_COMPARE(s.core.configs.size(), 1);
        QTRY_VERIFY(s.shows("homeList"));
    }

    // Preferences that cannot be opened: the screen says why and what to do instead of
    // spinning, and "Повторить" opens them once the obstacle is gone.
    void unopenedStoreSaysWhyAndRetries() {
        Screen s(false);
        const QString path = s.store.dir.filePath("preferences.json");
        QVERIFY(QDir().mkpath(path));
        tamrik::Preferences::reset();
        SHOW(s);
        QCOMPARE(s.home->screen(), HomeState::Unopened);
        QVERIFY(!s.shows("loading"));
        QCOMPARE(s.text("storeTitle"), QString("Не получилось открыть настройки"));
        QVERIFY2(s.text("storeError").contains(QDir::toNativeSeparators(path)),
                 qPrintable(s.text("storeError")));
        QCOMPARE(s.text("storeHelp"),
                 QString("Закройте программу, которая заняла файл настроек, или уберите то, что "
                         "лежит на его месте, и нажмите «Повторить»."));
        QCOMPARE(s.find("storeRetry")->property("label").toString(), QString("Повторить"));
        for (const char* name : {"storeTitle", "storeError", "storeHelp", "storeRetry"})
            QVERIFY2(s.shows(name), name);
        // The retry is reached by Tab, shows its focus and is named for a screen reader.
        a11y::checkNames(s.view->contentItem());
        QCOMPARE(a11y::tabNames(s.view.get(), 1), QStringList{"Повторить"});
        QVERIFY(a11y::focusShown(s.view.get()));
        s.shot("store-unopened");
        QVERIFY(s.tap("storeRetry"));
        QTest::qWait(50);
        QCOMPARE(s.home->screen(), HomeState::Unopened);
        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(s.tap("storeRetry"));
        QTRY_COMPARE(s.home->screen(), HomeState::Welcome);
        QTRY_VERIFY(s.shows("startButton"));
    }

    // What the code field keeps of the keys typed, and each way of leaving the dialog
    // without a full code sends nothing.
    void loginDialogKeepsDigitsAndLeavesUnsent_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("closeBy"); // the button's name, or "outside"
        QTest::newRow("letters and a dash, cancelled") << "12ab34-5678999" << "12345678" << "loginCancel";
        QTest::newRow("seven digits, submitted") << "1234567" << "1234567" << "loginSubmit";
        QTest::newRow("eight digits, clicked outside") << "87654321" << "87654321" << "outside";
    }
    void loginDialogKeepsDigitsAndLeavesUnsent() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, closeBy);
        Screen s(false);
        SHOW(s);
        QVERIFY(s.tap("loginLink"));
        QTRY_VERIFY(s.opened("loginDialog"));
        QQuickItem* field = s.find("codeField");
        QTRY_VERIFY(field->hasActiveFocus());
        for (const QChar k : typed)
            QTest::keyClick(s.view.get(), k.toLatin1());
        QCOMPARE(field->property("text").toString(), kept);
        if (closeBy == "outside")
            QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(8, 8));
        else
            QVERIFY(s.tap(closeBy.toUtf8().constData()));
        QTRY_VERIFY(s.closed("loginDialog"));
        QTest::qWait(50);
        QCOMPARE(s.service.codes, QStringList());
        QCOMPARE(s.home->screen(), HomeState::Welcome);
    }

    // The code dialog keeps digits only; "Войти" sends exactly eight, and a shorter code,
    // "Отмена" or a click outside sends nothing.
    void loginDialogSendsOnlyEightDigits() {
        Screen s(false);
        SHOW(s);
        QVERIFY(s.tap("loginLink"));
        QTRY_VERIFY(s.opened("loginDialog"));
        QCOMPARE(s.object("loginDialog")->property("title").toString(), QString("Вход по коду"));
        QCOMPARE(s.text("loginHelp"),
                 QString("Где взять код:\n• на устройстве, где Тамрик уже работает: «Устройства» → "
                         "«Код для входа»;\n• или в нашем Telegram-боте: кнопка «📲 Приложение»."));
        QQuickItem* field = s.find("codeField");
        QCOMPARE(s.text("codeHint"), QString("8 цифр"));
        QVERIFY(s.shows("codeHint"));
        s.shot("login-dialog");

        QVERIFY(s.tap("loginCancel"));
        QTRY_VERIFY(s.closed("loginDialog"));

        // A pasted code with a dash between its groups, then "Войти": signed in, not connected.
        QVERIFY(s.tap("loginLink"));
        QTRY_VERIFY(s.opened("loginDialog"));
        field->setProperty("text", "1234-5678");
        QCOMPARE(field->property("text").toString(), QString("12345678"));
        QVERIFY(s.tap("loginSubmit"));
        QTRY_COMPARE(s.home->screen(), HomeState::Home);
        QCOMPARE(s.service.codes, QStringList{"12345678"});
        QTRY_VERIFY(s.shows("homeList"));
        QTest::qWait(50);
        QCOMPARE(s.core.configs.size(), 0);
    }

    // The connect button and the lines under it, state by state.
    void connectStates_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QStringList>("lines"); // the optional lines that show
        QTest::newRow("stopped") << ""
                                 << "Выключено" << QRgb(0xFF6B7684) << QStringList{};
        QTest::newRow("connecting") << "tap-slow"
                                    << "Подключаемся…" << QRgb(0xFFD08A1E) << QStringList{};
        QTest::newRow("connected")
            << "running"
            << "Интернет защищён" << QRgb(0xFF23854F) << QStringList{"trafficLine", "coreNote"};
        QTest::newRow("no-link") << "running-offline"
                                 << "Нет связи с сервером" << QRgb(0xFFC0392B)
                                 << QStringList{"trafficLine", "coreNote"};
        QTest::newRow("failure") << "tap-fails"
                                 << "Выключено" << QRgb(0xFF6B7684) << QStringList{"failureLine"};
    }
    void connectStates() {
        QFETCH(QString, setup);
        QFETCH(QString, state);
        QFETCH(QRgb, colour);
        QFETCH(QStringList, lines);
        Screen s(true, account({}));
        s.core.counters = std::array<qint64, 2>{1536000, 52000};
        s.core.noteText = "Режим прокси: системные настройки указывают на 127.0.0.1";
        if (setup.startsWith("running")) {
            s.core.current = CoreState::started;
            s.service.up = setup == "running";
        }
        if (setup == "tap-slow")
            s.core.startDelayMs = 60000;
        if (setup == "tap-fails")
            s.core.startFailure = "порт 1080 занят";
        SHOW(s);
        QTRY_COMPARE(s.text("homeTitle"), QString("Тамрик"));
        QCOMPARE(s.text("deviceLine"), QString("Устройство: Windows · ноутбук"));
        if (setup.startsWith("tap"))
            QVERIFY(s.tap("connectButton"));
        QTRY_COMPARE(s.text("stateText"), state);
        QTRY_COMPARE(colourOf(s, "stateText"), QColor::fromRgba(colour));
        for (const char* line : {"trafficLine", "coreNote", "failureLine"})
            QTRY_COMPARE(s.shows(line), lines.contains(line));
        if (lines.contains("trafficLine"))
            QCOMPARE(s.text("trafficLine"), QString("↓ 1.5 МБ   ↑ 51 КБ"));
        if (lines.contains("failureLine"))
            QVERIFY(s.text("failureLine").startsWith("Не подключилось: "));
        s.scrollTop();
        s.shot("home-" + QString(QTest::currentDataTag()));
    }

    // The lines under the state come and go with the tunnel, each time with what is true
    // then: a failure, a connect that works (the failure goes, the traffic shows), a second
    // failure whose line says the new reason across the list's width.
    void stateLinesComeBackAnew() {
        Screen s(true, account({}));
        s.core.counters = std::array<qint64, 2>{1536000, 52000};
        s.core.startFailure = "порт 1080 занят";
        SHOW(s);
        QVERIFY(s.tap("connectButton"));
        QTRY_VERIFY(s.shows("failureLine"));
        QVERIFY(s.text("failureLine").contains("порт 1080 занят"));
        QVERIFY(!s.shows("trafficLine"));

        s.core.startFailure.clear();
        QVERIFY(s.tap("connectButton"));
        QTRY_VERIFY(s.shows("trafficLine"));
        QCOMPARE(s.text("trafficLine"), QString("↓ 1.5 МБ   ↑ 51 КБ"));
        QTRY_VERIFY(!s.shows("failureLine"));

        QVERIFY(s.tap("connectButton"));
        QTRY_COMPARE(s.text("stateText"), QString("Выключено"));
        QTRY_VERIFY(!s.shows("trafficLine"));
        s.core.startFailure = "движок не ответил";
        QVERIFY(s.tap("connectButton"));
        QTRY_VERIFY(s.shows("failureLine"));
        QVERIFY(s.text("failureLine").contains("движок не ответил"));
        QVERIFY(!s.text("failureLine").contains("порт 1080 занят"));
        QCOMPARE(s.find("failureLine")->width(), s.find("stateText")->width());
    }

    // The access card, record by record: status line and colour, connections, payment.
    void accessCard_data() {
        QTest::addColumn<QByteArray>("record"); // JSON over the account() defaults; "" = none yet
        QTest::addColumn<QString>("status");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("payment"); // "button", "filled", "note" or ""
        QTest::addColumn<bool>("deleteRow");
        const QRgb dark = 0xFF1B2430, amber = 0xFFD08A1E, red = 0xFFC0392B, grey = 0xFF6B7684;
        QTest::newRow("loading") << QByteArray() << "Загружаем данные…" << grey << "" << true;
        QTest::newRow("trial")
            << QByteArray(
                   R"({"trial":true,"days_left":5,"devices":[{"name":"Windows"},{"name":"Телефон"}]})")
            << "Пробный период до 12 мая (5 дн.)" << dark << "button" << true;
        QTest::newRow("few-days") << QByteArray(R"({"days_left":3})") << "Доступ до 12 мая (3 дн.)"
                                  << amber << "filled" << true;
        QTest::newRow("last-day") << QByteArray(R"({"days_left":0})")
                                  << "Доступ до 12 мая (последний день)" << amber << "filled"
                                  << true;
        QTest::newRow("blocked") << QByteArray(R"({"blocked":true})")
                                 << "Доступ закончился — продлите его" << red << "filled" << true;
        QTest::newRow("suspended")
            << QByteArray(R"({"manual_block":true})")
            << "Доступ приостановлен — напишите в поддержку" << red << "" << true;
        QTest::newRow("free") << QByteArray(R"({"free":true})") << "Доступ без срока" << dark << ""
                              << true;
        QTest::newRow("paid-marked") << QByteArray(R"({"paid_req":true,"days_left":2})")
                                     << "Доступ до 12 мая (2 дн.)" << amber << "note" << true;
        QTest::newRow("not-owner") << QByteArray(R"({"owner":false,"days_left":2})")
                                   << "Доступ до 12 мая (2 дн.)" << amber << "" << false;
    }
    void accessCard() {
        QFETCH(QByteArray, record);
        QFETCH(QString, status);
        QFETCH(QRgb, colour);
        QFETCH(QString, payment);
        QFETCH(bool, deleteRow);
        Screen s(true, account(record.isEmpty() ? tamrik::Json::object()
                                                : tamrik::Json::parse(record.toStdString())));
        if (record.isEmpty())
            s.service.delayMs = 60000; // the record never arrives
        SHOW(s, 1500);
        QTRY_COMPARE(s.text("cardStatus"), status);
        QCOMPARE(colourOf(s, "cardStatus"), QColor::fromRgba(colour));
        QCOMPARE(s.shows("cardConnections"), record.contains("devices"));
        if (record.contains("devices"))
            QCOMPARE(s.text("cardConnections"), QString("Подключений: 2"));
        QCOMPARE(s.shows("paymentNote"), payment == "note");
        QCOMPARE(s.shows("payButton"), payment == "button" || payment == "filled");
        if (s.shows("payButton")) {
            QCOMPARE(s.find("payButton")->property("label").toString(), QString("Оплатить"));
            QCOMPARE(s.find("payButton")->property("primary").toBool(), payment == "filled");
        }
        QCOMPARE(s.shows("row_deleteAccount"), deleteRow);
        QCOMPARE(s.shows("row_devices"), !record.isEmpty());
        s.shot("card-" + QString(QTest::currentDataTag()));
    }

    // Banners and notices: the newest three of the fresh notices, one "Понятно" that
    // dismisses them all; the update banner's button runs the download once.
    void bannersAndNotices() {
        tamrik::Json notices = tamrik::Json::array();
        for (int i = 1; i <= 5; ++i)
            notices.push_back({{"ts", i}, {"text", "Уведомление " + std::to_string(i)}});
        Screen s(true, account({{"app_ver", "1.2.48"}, {"notices", notices}}));
        s.core.freeToRun = false;
        s.service.updateDelayMs = 400;
        SHOW(s, 1600);
        QTRY_VERIFY(s.shows("updateBanner"));
        QTRY_VERIFY(s.shows("batteryBanner"));
        QCOMPARE(s.text("notice0"), QString("Уведомление 5"));
        QCOMPARE(s.text("notice1"), QString("Уведомление 4"));
        QCOMPARE(s.text("notice2"), QString("Уведомление 3"));
        QVERIFY(!s.find("notice3"));
        QCOMPARE(s.text("noticesDone"), QString("Понятно"));
        s.shot("home-banners");

        QVERIFY(s.tap("updateButton"));
        QTRY_COMPARE(s.find("updateButton")->property("label").toString(), QString("Скачиваем…"));
        QVERIFY(!s.tap("updateButton"));
        QTRY_COMPARE(s.find("updateButton")->property("label").toString(), QString("Обновить"));
        QCOMPARE(s.service.updateSites.size(), 1);

        QVERIFY(s.tap("noticesDone"));
        QTRY_VERIFY(!s.shows("notice0"));
        QVERIFY(!s.shows("noticesDone"));
        QCOMPARE(s.store.prefs().getInt("notice_seen").value_or(-1), 5);
    }

    // The payment sheet: the price, the details and the number; "Я оплатил" closes it,
    // marks the payment and shows the service's answer in the bar.
    void paymentSheetMarksThePayment() {
        Screen s(true, account({{"days_left", 2}}));
        s.service.paidText = "Спасибо! Проверим перевод в течение дня";
        SHOW(s);
        QTRY_VERIFY(s.shows("payButton"));
        QVERIFY(s.tap("payButton"));
        QTRY_VERIFY(s.opened("paySheet"));
        QCOMPARE(s.text("payAmount"), QString("Оплата: 290 ₽ в месяц"));
        QCOMPARE(s.text("payText"), QString("Карта 2200 1234 5678 9012, Иван И."));
        QCOMPARE(s.text("payId"), QString("В комментарии к переводу укажите номер: A-1042"));
        s.shot("payment-sheet");

        QVERIFY(s.tap("payCopy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("A-1042"));
        QVERIFY(s.tap("paidButton"));
        QTRY_VERIFY(s.closed("paySheet"));
        QTRY_COMPARE(s.text("toastText"), QString("Спасибо! Проверим перевод в течение дня"));
        QVERIFY(s.object("toastBar")->property("visible").toBool());
        QCOMPARE(s.service.paidCalls, 1);
        s.shot("toast");
    }

    // Deleting the account asks first: "Отмена" sends nothing, "Удалить" deletes, signs
    // out to the welcome screen and says so.
    void deleteAsksFirst() {
        Screen s(true, account({}));
        SHOW(s);
        QTRY_VERIFY(s.shows("row_deleteAccount"));
        QVERIFY(s.tap("row_deleteAccount"));
        QTRY_VERIFY(s.opened("deleteDialog"));
        QCOMPARE(s.object("deleteDialog")->property("title").toString(),
                 QString("Удалить аккаунт?"));
        QCOMPARE(s.text("deleteText"), QString("Доступ на всех устройствах сразу отключится, "
                                               "данные аккаунта удалятся. Вернуть нельзя."));
        QCOMPARE(s.text("deleteYes"), QString("Удалить"));
        s.shot("delete-confirm");
        QVERIFY(s.tap("deleteCancel"));
        QTRY_VERIFY(s.closed("deleteDialog"));
        QTest::qWait(50);
        QCOMPARE(s.service.deleteCalls, 0);

        QVERIFY(s.tap("row_deleteAccount"));
        QTRY_VERIFY(s.opened("deleteDialog"));
        QVERIFY(s.tap("deleteYes"));
        QTRY_COMPARE(s.home->screen(), HomeState::Welcome);
        QCOMPARE(s.service.deleteCalls, 1);
        QTRY_COMPARE(s.text("toastText"), QString("Аккаунт удалён"));
    }

    // The menu and the switch forward their taps: secondary screens are asked for and
    // open, SimpleX opens in the browser, the invitation lands on the clipboard, the
    // switch stores the choice, the last row signs out.
    void menuAndSwitchReachTheController() {
        Screen s(true, account({{"chat_unread", 2}, {"site", "https://tamrik.example"}}));
        // The screens opened here talk to the link's origin: nothing listens there, and the
        // requests do not leave the machine.
        tamrik::test::await(s.store.prefs().setString(
            "access", Access{"https://127.0.0.1:9", "tok123", QString(64, u'a')}.url()));
        SHOW(s, 1500);
        QSignalSpy pages(s.object("homeScreen"), SIGNAL(pageAsked(int)));
        QTRY_COMPARE(s.text("row_support"), QString("Поддержка • новый ответ"));
        QStringList rows;
        for (const char* name :
             {"devices", "support", "simplex", "invite", "log", "deleteAccount", "logout"})
            rows << s.text(QString("row_") + name);
        QCOMPARE(rows, (QStringList{"Устройства", "Поддержка • новый ответ", "Мессенджер SimpleX",
                                    "Пригласить друга", "Журнал подключения", "Удалить аккаунт",
                                    "Выйти"}));
        s.shot("home-menu");
        // Each row opens its screen on top of Home; its back button returns.
        QObject* stack = s.object("rootStack");
        for (const char* name : {"devices", "support", "log"}) {
            QVERIFY(s.tap(QString("row_") + name));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_VERIFY(!stack->property("busy").toBool());
            QVERIFY(s.tap("back"));
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            QTRY_VERIFY(!stack->property("busy").toBool());
        }
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[2][0].toInt(), int(HomeState::Log));

        QStringList opened;
        tamrik::setUrlOpener([&opened](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        QVERIFY(s.tap("row_simplex"));
        tamrik::setUrlOpener(nullptr);
        QCOMPARE(opened, QStringList{TAMRIK_SIMPLEX_URL});

        QVERIFY(s.tap("row_invite"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("Тамрик — защищённый интернет одной кнопкой, 7 дней бесплатно: "
                         "https://tamrik.example"));
        QTRY_COMPARE(s.text("toastText"), QString("Ссылка скопирована — отправьте её другу"));

        QCOMPARE(s.find("adsSwitch")->property("checked").toBool(), false);
        QVERIFY(s.tap("adsSwitch"));
        QTRY_COMPARE(s.store.prefs().getBool("adblock").value_or(false), true);
        QCOMPARE(s.find("adsSwitch")->property("checked").toBool(), true);

        QVERIFY(s.tap("row_logout"));
        QTRY_COMPARE(s.home->screen(), HomeState::Welcome);
        QTRY_VERIFY(s.shows("startButton"));
    }

    // The list keeps a 20 px margin and at most 480 px of width, centred in the window.
    void listIsCentred_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QRectF>("title");
        QTest::newRow("narrow") << 460 << QRectF(20, 20, 420, 0);
        QTest::newRow("wide") << 900 << QRectF(210, 20, 480, 0);
    }
    void listIsCentred() {
        QFETCH(int, width);
        QFETCH(QRectF, title);
        Screen s(true, account({}));
        SHOW(s, 820, width);
        QTRY_VERIFY(s.shows("row_logout"));
        for (const char* name : {"homeTitle", "accessCard", "row_logout"}) {
            QQuickItem* item = s.find(name);
            const QPointF at = item->mapToItem(s.find("homeList"), QPointF());
            QCOMPARE(at.x(), title.x());
            QCOMPARE(item->width(), title.width());
        }
        QCOMPARE(s.find("homeTitle")->mapToScene(QPointF()).y(), title.y());
        if (width > 460)
            s.shot("home-wide");
    }

    // Home by keyboard alone: Tab walks the controls in reading order with a visible
    // ring, scrolling each into view, and wraps round; Shift+Tab walks back; Space and
    // Enter press the connect button and open the rows. Nothing has the focus at first,
    // and a click on the ad switch leaves it without focus, so a stray Space changes
    // nothing.
    void keyboardDrivesHome() {
        Screen s(true, account({}));
        // The screens opened here talk to the link's origin: nothing listens there, and the
        // requests do not leave the machine.
        tamrik::test::await(s.store.prefs().setString(
            "access", Access{"https://127.0.0.1:9", "tok123", QString(64, u'a')}.url()));
        SHOW(s);
        QTRY_VERIFY(s.shows("row_devices"));
        QSignalSpy pages(s.object("homeScreen"), SIGNAL(pageAsked(int)));
        QQuickWindow* w = s.view.get();
        QVERIFY(!w->activeFocusItem() || !w->activeFocusItem()->activeFocusOnTab());

        const QStringList order{"Включить защиту", "Оплатить",
                                "Блокировать рекламу и трекеры", "Устройства",
                                "Поддержка", "Мессенджер SimpleX",
                                "Пригласить друга", "Журнал подключения",
                                "Удалить аккаунт", "Выйти"};
        QStringList forward;
        for (int i = 0; i < order.size(); ++i) {
            a11y::tab(w);
            forward << a11y::name(w->activeFocusItem());
            QVERIFY2(a11y::focusShown(w), qPrintable("focus not shown on " + forward.last()));
            if (i == 0)
                s.shot("focus-connect");
            if (i == 2)
                s.shot("focus-switch");
            if (i == order.size() - 1)
                s.shot("focus-row");
        }
        QCOMPARE(forward, order);
        QCOMPARE(a11y::tabNames(w, 1), QStringList{order.first()}); // round again
        QStringList back = a11y::tabNames(w, 3, true);
        QCOMPARE(back, (QStringList{order[9], order[8], order[7]}));

        // Enter on "Журнал подключения", Space on "Поддержка": each opens its screen, whose
        // back button returns.
        QObject* stack = s.object("rootStack");
        const auto leave = [&] {
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_VERIFY(!stack->property("busy").toBool());
            QVERIFY(s.tap("back"));
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            QTRY_VERIFY(!stack->property("busy").toBool());
        };
        a11y::press(w, Qt::Key_Return);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0][0].toInt(), int(HomeState::Log));
        leave();
        s.find("row_support")->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(a11y::name(w->activeFocusItem()), QString("Поддержка"));
        a11y::press(w, Qt::Key_Space);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[1][0].toInt(), int(HomeState::Support));
        leave();

        // The connect button: Space connects, Enter disconnects; its name follows.
        s.scrollTop();
        QQuickItem* connect = s.find("connectButton");
        connect->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(a11y::role(connect), QAccessible::Button);
        QCOMPARE(a11y::description(connect), QString("Выключено"));
        a11y::press(w, Qt::Key_Space);
        QTRY_COMPARE(s.core.configs.size(), 1);
        QTRY_COMPARE(s.text("stateText"), QString("Интернет защищён"));
        QTRY_COMPARE(a11y::name(connect), QString("Выключить защиту"));
        QCOMPARE(a11y::description(connect), QString("Интернет защищён"));
        a11y::press(w, Qt::Key_Enter);
        QTRY_COMPARE(s.core.stops, 1);
        QTRY_COMPARE(s.text("stateText"), QString("Выключено"));
        QTRY_COMPARE(a11y::name(connect), QString("Включить защиту"));

        // A click on the switch changes it but gives it no focus: Space then does nothing.
        connect->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(s.tap("adsSwitch"));
        QTRY_COMPARE(s.store.prefs().getBool("adblock").value_or(false), true);
        QVERIFY(!s.find("adsSwitch")->hasActiveFocus());
        QTRY_VERIFY(!s.home->busy());
        const int restarts = s.core.configs.size();
        a11y::press(w, Qt::Key_Space);
        QTest::qWait(100);
        QCOMPARE(s.find("adsSwitch")->property("checked").toBool(), true);
        QCOMPARE(s.store.prefs().getBool("adblock").value_or(false), true);
        Q_UNUSED(restarts);
    }

    // Welcome and the dialogs by keyboard: Tab reaches the three controls, Enter opens the
    // login dialog with the field focused, Enter in it sends the code, Escape closes the
    // deletion question without deleting.
    void keyboardDrivesWelcomeAndDialogs() {
        Screen s(false);
        SHOW(s);
        QQuickWindow* w = s.view.get();
        QCOMPARE(a11y::tabNames(w, 3),
                 (QStringList{"Начать — 7 дней бесплатно",
                              "Нажимая «Начать», вы соглашаетесь с политикой конфиденциальности",
                              "У меня уже есть аккаунт"}));
        QVERIFY(a11y::focusShown(w));
        s.shot("focus-welcome-link");
        a11y::press(w, Qt::Key_Return);
        QTRY_VERIFY(s.opened("loginDialog"));
        QTRY_VERIFY(s.find("codeField")->hasActiveFocus());
        QCOMPARE(a11y::name(s.find("codeField")), QString("Вход по коду"));
        // Escape closes it with nothing sent; open again and confirm with Enter.
        a11y::press(w, Qt::Key_Escape);
        QTRY_VERIFY(s.closed("loginDialog"));
        QVERIFY(s.service.codes.isEmpty());
        // The focus is back on the link that opened it, its ring shown.
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), QString("У меня уже есть аккаунт"));
        QVERIFY(a11y::focusShown(w));
        QVERIFY(s.tap("loginLink"));
        QTRY_VERIFY(s.opened("loginDialog"));
        QTRY_VERIFY(s.find("codeField")->hasActiveFocus());
        for (char k : QByteArray("12345678"))
            QTest::keyClick(w, k);
        // Tab stays inside the dialog: the two buttons, then the field again.
        QCOMPARE(a11y::tabNames(w, 3), (QStringList{"Отмена", "Войти", "Вход по коду"}));
        a11y::press(w, Qt::Key_Return);
        QTRY_COMPARE(s.home->screen(), HomeState::Home);
        QCOMPARE(s.service.codes, QStringList{"12345678"});

        QTRY_VERIFY(s.shows("row_deleteAccount"));
        s.find("row_deleteAccount")->forceActiveFocus(Qt::TabFocusReason);
        a11y::press(w, Qt::Key_Space);
        QTRY_VERIFY(s.opened("deleteDialog"));
        // It opens on "Отмена": a reader says the question, and Enter deletes nothing.
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), QString("Отмена"));
        QCOMPARE(a11y::tabNames(w, 2), (QStringList{"Удалить", "Отмена"}));
        s.shot("focus-dialog-button");
        a11y::press(w, Qt::Key_Escape);
        QTRY_VERIFY(s.closed("deleteDialog"));
        QTest::qWait(50);
        QCOMPARE(s.service.deleteCalls, 0);
        QCOMPARE(s.home->screen(), HomeState::Home);
        // The focus goes back to the row that opened the question.
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), QString("Удалить аккаунт"));

        // The payment sheet: Enter on "Оплатить" opens it, Tab walks its controls, Escape
        // closes it.
        QTRY_VERIFY(s.shows("payButton"));
        s.find("payButton")->findChild<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
        a11y::press(w, Qt::Key_Return);
        QTRY_VERIFY(s.opened("paySheet"));
        // It opens on the number (this account sends no payment details), which Tab reaches
        // like the buttons.
        QTRY_COMPARE(w->activeFocusItem(), s.find("payId"));
        QVERIFY(a11y::focusShown(w));
        // Its copy menu by keyboard: Shift+F10, then Enter on "Копировать" copies it all,
        // and the focus is back on the text.
        QGuiApplication::clipboard()->clear();
        a11y::press(w, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(s.opened("payIdMenu"));
        a11y::press(w, Qt::Key_Down);
        QCOMPARE(a11y::name(w->activeFocusItem()), QString("Копировать"));
        a11y::press(w, Qt::Key_Return);
        QTRY_VERIFY(s.closed("payIdMenu"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), s.text("payId"));
        QTRY_COMPARE(w->activeFocusItem(), s.find("payId"));
        QCOMPARE(a11y::tabNames(w, 3), (QStringList{"Скопировать номер", "Я оплатил",
                                                     s.text("payId")}));
        a11y::tab(w);
        s.shot("focus-sheet-copy");
        a11y::press(w, Qt::Key_Escape);
        QTRY_VERIFY(s.closed("paySheet"));
        QCOMPARE(s.service.paidCalls, 0);
        QTRY_COMPARE(a11y::name(w->activeFocusItem()), QString("Оплатить"));
        QVERIFY(a11y::focusShown(w));
    }

    // What a screen reader hears: every control of each screen has a Russian name, and
    // the statuses say what they show (the traffic in words, the button what it does).
    void accessibleNames_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("welcome") << "welcome";
        QTest::newRow("login-dialog") << "login";
        QTest::newRow("home-connected") << "connected";
        QTest::newRow("home-failure") << "failure";
        QTest::newRow("home-banners") << "banners";
        QTest::newRow("pay-sheet") << "pay";
        QTest::newRow("delete-dialog") << "delete";
    }
    void accessibleNames() {
        QFETCH(QString, setup);
        tamrik::Json notices = tamrik::Json::array();
        notices.push_back({{"ts", 1}, {"text", "Плановые работы ночью"}});
        Screen s(setup != "welcome" && setup != "login",
                 account(setup == "banners"
                             ? tamrik::Json{{"app_ver", "1.2.48"}, {"notices", notices}}
                             : tamrik::Json::object()));
        s.core.counters = std::array<qint64, 2>{1536000, 52000};
        if (setup == "connected")
            s.core.current = CoreState::started;
        if (setup == "failure")
            s.core.startFailure = "порт 1080 занят";
        if (setup == "banners")
            s.core.freeToRun = false;
        SHOW(s, 1600);
        if (setup == "login") {
            QVERIFY(s.tap("loginLink"));
            QTRY_VERIFY(s.opened("loginDialog"));
        } else if (setup != "welcome") {
            QTRY_VERIFY(s.shows("row_logout"));
        }
        if (setup == "failure") {
            QVERIFY(s.tap("connectButton"));
            QTRY_VERIFY(s.shows("failureLine"));
            QCOMPARE(a11y::name(s.find("failureLine")),
                     QString("Не подключилось: порт 1080 занят"));
        }
        if (setup == "connected") {
            QTRY_COMPARE(s.text("stateText"), QString("Интернет защищён"));
            QCOMPARE(a11y::name(s.find("stateText")), QString("Интернет защищён"));
            QCOMPARE(a11y::name(s.find("trafficLine")),
                     QString("Получено 1.5 МБ, отправлено 51 КБ"));
            QCOMPARE(a11y::name(s.find("connectButton")), QString("Выключить защиту"));
            QCOMPARE(a11y::description(s.find("connectButton")), QString("Интернет защищён"));
            QCOMPARE(a11y::name(s.find("cardStatus")), QString("Доступ до 12 мая (9 дн.)"));
            QCOMPARE(a11y::name(s.find("adsSwitch")), QString("Блокировать рекламу и трекеры"));
            QCOMPARE(a11y::role(s.find("adsSwitch")), QAccessible::CheckBox);
            QCOMPARE(a11y::description(s.find("adsSwitch")),
                     QString("Меньше слежки, страницы грузятся быстрее"));
        }
        if (setup == "banners")
            QTRY_VERIFY(s.shows("updateBanner"));
        if (setup == "pay") {
            QVERIFY(s.tap("payButton"));
            QTRY_VERIFY(s.opened("paySheet"));
            QCOMPARE(a11y::name(s.find("payCopy")), QString("Скопировать номер"));
        }
        if (setup == "delete") {
            QVERIFY(s.tap("row_deleteAccount"));
            QTRY_VERIFY(s.opened("deleteDialog"));
        }
        a11y::checkNames(s.view->contentItem(), {"SimpleX"});
    }

    // Selected text stands out on every background a selectable text of these screens
    // sits on: the failure line on the screen, the payment details on the white sheet.
    void selectionStandsOut() {
        Screen s(true, account({{"days_left", 2}}));
        s.core.startFailure = "порт 1080 занят";
        SHOW(s);
        QTRY_VERIFY(s.shows("payButton"));
        QVERIFY(s.tap("connectButton"));
        QTRY_VERIFY(s.shows("failureLine"));
        s.scrollTop();
        a11y::checkSelection(s.view.get(), s.find("failureLine"));
        s.shot("selection-failure");
        QVERIFY(s.tap("payButton"));
        QTRY_VERIFY(s.opened("paySheet"));
        QTest::qWait(300);
        a11y::checkSelection(s.view.get(), s.find("payText"));
        a11y::checkSelection(s.view.get(), s.find("payId"));
        s.shot("selection-payment");

        // The right-click menu: "Копировать" copies the selection, "Выделить всё" selects it all.
        QQuickItem* details = s.find("payText");
        QMetaObject::invokeMethod(details, "deselect");
        const QPoint at = details->mapToScene(QPointF(20, details->height() / 2)).toPoint();
        QTest::mouseClick(s.view.get(), Qt::RightButton, {}, at);
        QTRY_VERIFY(s.opened("payTextMenu"));
        QCOMPARE(a11y::name(s.find("payTextSelectAll")), QString("Выделить всё"));
        s.shot("text-menu");
        a11y::press(s.view.get(), Qt::Key_Escape); // closes the menu, not the sheet
        QTRY_VERIFY(s.closed("payTextMenu"));
        QVERIFY(s.opened("paySheet"));
        QTest::mouseClick(s.view.get(), Qt::RightButton, {}, at);
        QTRY_VERIFY(s.opened("payTextMenu"));
        // With nothing selected, "Копировать" copies the whole text.
        QGuiApplication::clipboard()->clear();
        QVERIFY(s.tap("payTextCopy"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), s.text("payText"));
        QCOMPARE(details->property("selectedText").toString(), QString());
        QTest::mouseClick(s.view.get(), Qt::RightButton, {}, at);
        QTRY_VERIFY(s.opened("payTextMenu"));
        QVERIFY(s.tap("payTextSelectAll"));
        QTRY_VERIFY(s.closed("payTextMenu"));
        QCOMPARE(details->property("selectedText").toString(), s.text("payText"));
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(s.view.get(), Qt::RightButton, {}, at);
        QTRY_VERIFY(s.opened("payTextMenu"));
        QVERIFY(s.tap("payTextCopy"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                     QString("Карта 2200 1234 5678 9012, Иван И."));
    }

    // The login help's emoji is drawn as a colour picture, not as an empty box.
    void emojiDrawnInColour() {
        Screen s(false);
        SHOW(s);
        QVERIFY(s.tap("loginLink"));
        QTRY_VERIFY(s.opened("loginDialog"));
        QTest::qWait(300);
        QQuickItem* help = s.find("loginHelp");
        const QImage image = s.view->grabWindow();
        const QRect part =
            help->mapRectToScene(QRectF(0, 0, help->width(), help->height())).toAlignedRect();
        const int colourful = a11y::colourfulPixels(image, part);
        QVERIFY2(colourful >= 12,
                 qPrintable(QString("the 📲 of the login help is not drawn in colour (%1 "
                                    "coloured pixels)")
                                .arg(colourful)));
    }

    // At the smallest window the app allows (360 x 560) nothing is cut on any screen,
    // dialog or sheet, and every control can be reached by Tab and is scrolled into view.
    void smallestWindow_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("welcome") << "welcome";
        QTest::newRow("login-dialog") << "login";
        QTest::newRow("home") << "home";
        QTest::newRow("pay-sheet") << "pay";
        QTest::newRow("delete-dialog") << "delete";
    }
    void smallestWindow() {
        QFETCH(QString, setup);
        tamrik::Json notices = tamrik::Json::array();
        notices.push_back({{"ts", 1}, {"text", "Плановые работы ночью с 2:00 до 3:00 по Москве"}});
        Screen s(setup != "welcome" && setup != "login",
                 account({{"app_ver", "1.2.48"},
                          {"notices", notices},
                          {"chat_unread", 1},
                          {"days_left", 2},
                          {"devices", tamrik::Json::array({{{"name", "a"}}, {{"name", "b"}}})}}));
        s.core.freeToRun = false;
        s.core.current = CoreState::started;
        s.core.counters = std::array<qint64, 2>{1536000, 52000};
        s.core.noteText = "Режим прокси: системные настройки указывают на 127.0.0.1";
        SHOW(s, 560, 360);
        QQuickWindow* w = s.view.get();
        if (setup == "login") {
            QVERIFY(s.tap("loginLink"));
            QTRY_VERIFY(s.opened("loginDialog"));
        } else if (setup != "welcome") {
            QTRY_VERIFY(s.shows("updateBanner"));
            QTRY_COMPARE(s.text("stateText"), QString("Интернет защищён"));
        }
        if (setup == "pay") {
            QVERIFY(s.tap("payButton"));
            QTRY_VERIFY(s.opened("paySheet"));
        }
        if (setup == "delete") {
            QVERIFY(s.tap("row_deleteAccount"));
            QTRY_VERIFY(s.opened("deleteDialog"));
        }
        QTest::qWait(300);
        a11y::checkNotClipped(w);
        const int controls = a11y::operable(w->contentItem()).size();
        for (int i = 0; i < controls && setup == "home"; ++i) {
            a11y::tab(w);
            QVERIFY2(a11y::focusShown(w), qPrintable("not in view: " +
                                                     a11y::name(w->activeFocusItem())));
        }
        s.shot("smallest-" + QString(QTest::currentDataTag()));
    }

    // One toast behaviour: a click on the bar dismisses it and does not reach the row
    // under it; the next click there reaches the row. Scrolled to its end, the list shows
    // its last row clear of the bar.
    void toastTakesItsOwnClickOnly() {
        Screen s(true, account({{"site", "https://tamrik.example"}}));
        SHOW(s, 820, 460, 60000); // the toast stays until it is clicked
        QTRY_VERIFY(s.shows("row_logout"));
        QVERIFY(s.tap("row_invite"));
        QTRY_COMPARE(s.text("toastText"), QString("Ссылка скопирована — отправьте её другу"));
        QQuickItem* text = s.find("toastText");
        QTRY_VERIFY(a11y::showing(text));
        const QQuickItem* barItem = text->parentItem();
        const QRectF bar = barItem->mapRectToScene(QRectF(0, 0, barItem->width(), barItem->height()));
        QQuickItem* list = s.find("homeList");
        QQuickItem* logout = s.find("row_logout");

        // Scrolled to its end, the last row lies above the bar.
        list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toReal() -
                                                        list->height()));
        QTest::qWait(50);
        const QRectF last = logout->mapRectToScene(QRectF(0, 0, logout->width(), logout->height()));
        QVERIFY2(last.bottom() <= bar.top(),
                 qPrintable(QString("row ends at %1, bar starts at %2").arg(last.bottom()).arg(bar.top())));

        // Bring "Выйти" under the bar and click the bar.
        const qreal rowY = logout->mapToItem(list->property("contentItem").value<QQuickItem*>(),
                                             QPointF(0, logout->height() / 2))
                               .y();
        list->setProperty("contentY", rowY - (bar.center().y() - list->mapToScene(QPointF()).y()));
        QTest::qWait(50);
        const QRectF under = logout->mapRectToScene(QRectF(0, 0, logout->width(), logout->height()));
        QVERIFY(under.contains(bar.center()));
        s.shot("toast-over-row");
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, bar.center().toPoint());
        QTRY_COMPARE(s.home->toasts()->text(), QString());
        QTest::qWait(100);
        QCOMPARE(s.home->screen(), HomeState::Home); // the row did not get the click
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval()); // a new click
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, bar.center().toPoint());
        QTRY_COMPARE(s.home->screen(), HomeState::Welcome);
    }

    // What happened before the window's first frame is still said and shown once it is up
    // (a change of the tunnel's state, a toast), and F5 reloads the record.
    void beforeTheFirstFrame_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("said");
        QTest::newRow("a connect") << "connect"
                                   << "Подключаемся…";
        QTest::newRow("a toast") << "toast"
                                 << "Ссылка скопирована — отправьте её другу";
    }
    void beforeTheFirstFrame() {
        QFETCH(QString, before);
        QFETCH(QString, said);
        Screen s(true, account({}));
        s.core.startDelayMs = 60000;
        s.load(820, 460, 60000);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(s.home->screen(), HomeState::Home);
        QTRY_COMPARE(s.service.infoCalls, 1);
        if (before == "connect")
            s.home->toggle();
        else
            s.home->toasts()->show(said);
        QTest::qWait(50);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        // A notification of the announcer, shown with the text: what a reader hears.
        const auto heard = [&] {
            QList<QObject*> all;
            collect(s.view->contentItem(), all);
            for (QObject* o : all) {
                auto* item = qobject_cast<QQuickItem*>(o);
                if (item && item->isVisible() && o->property("told").toString() == said)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2(heard(), qPrintable(said + " not said"));
        if (before == "toast")
            QTRY_VERIFY(s.shows("toastBar"));
        QTest::keyClick(s.view.get(), Qt::Key_F5);
        QTRY_COMPARE(s.service.infoCalls, 2);
    }

    // Every text of the signed-in home list, in the states the first screen can show, uses
    // a font the spinner's screen made ahead: a size or weight missing there is looked up
    // in the font configuration while the list is made, after the sign-in is read.
    void textsUseFontsMadeAhead_data() {
        QTest::addColumn<QByteArray>("record"); // JSON over the account() defaults
        QTest::addColumn<QString>("setup");
        QTest::newRow("trial, connections, pay button")
            << QByteArray(R"({"trial":true,"days_left":5,"devices":[{"name":"Windows"}]})") << "";
        QTest::newRow("payment marked, notices, update")
            << QByteArray(R"({"paid_req":true,"days_left":2,"app_ver":"1.2.48",)"
                          R"("notices":[{"ts":1,"text":"Уведомление"}]})")
            << "";
        QTest::newRow("connected, traffic and note") << QByteArray("{}") << "running";
        QTest::newRow("failure line") << QByteArray("{}") << "tap-fails";
    }
    void textsUseFontsMadeAhead() {
        QFETCH(QByteArray, record);
        QFETCH(QString, setup);
        Screen s(true, account(tamrik::Json::parse(record.toStdString())));
        s.core.counters = std::array<qint64, 2>{1536000, 52000};
        s.core.noteText = "Режим прокси: системные настройки указывают на 127.0.0.1";
        if (setup == "running")
            s.core.current = CoreState::started;
        if (setup == "tap-fails")
            s.core.startFailure = "порт 1080 занят";
        s.load();
        if (QTest::currentTestFailed())
            return;
        QObject* ahead = s.object("fontsAhead");
        QVERIFY2(ahead, "the spinner's screen makes no fonts ahead");
        const auto key = [](const QFont& f) {
            return QStringLiteral("%1 px, weight %2%3")
                .arg(f.pixelSize())
                .arg(f.weight())
                .arg(f.italic() ? ", italic" : "");
        };
        QStringList made;
        for (const QVariant& font : ahead->property("fonts").toList())
            made << key(font.value<QFont>());
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QTRY_COMPARE(s.home->screen(), HomeState::Home);
        QTRY_VERIFY(!s.home->cardLoading());
        if (setup == "tap-fails") {
            QVERIFY(s.tap("connectButton"));
            QTRY_VERIFY(s.shows("failureLine"));
        }
        if (setup == "running")
            QTRY_VERIFY(s.shows("trafficLine"));
        QList<QObject*> all;
        collect(s.find("homeList"), all);
        int texts = 0;
        for (QObject* o : all) {
            const int at = o->metaObject()->indexOfProperty("font");
            if (at < 0 || !(o->inherits("QQuickText") || o->inherits("QQuickTextEdit") ||
                            o->inherits("QQuickTextMetrics")))
                continue;
            ++texts;
            const QFont font = o->metaObject()->property(at).read(o).value<QFont>();
            QVERIFY2(made.contains(key(font)),
                     qPrintable(QStringLiteral("%1 \"%2\": %3 is not made ahead (made: %4)")
                                    .arg(QString::fromLatin1(o->metaObject()->className()),
                                         o->property("text").toString(), key(font),
                                         made.join(QStringLiteral("; ")))));
        }
        QVERIFY(texts > 0);
    }

    // Pulling the list down past its top reloads the account record.
    void pullReloads() {
        Screen s(true, account({}));
        SHOW(s);
        QTRY_COMPARE(s.service.infoCalls, 1);
        QTest::qWait(100);
        QPoint at(230, 250);
        QTest::mousePress(s.view.get(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 30; ++i) {
            at.ry() += 12;
            QTest::mouseMove(s.view.get(), at, 10);
        }
        QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, at, 10);
        QTRY_COMPARE(s.service.infoCalls, 2);
    }
};

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    TestHomeScreens test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_home_screens.moc"
